#include "tests/support/RecordingServices.h"

#include "foundation/SoundPlayer.h"
#include "foundation/WebAddress.h"

void TRecordingMessageBoxes::ShowInfo(QObject*, const std::string& text) {
  Infos.push_back(text);
  if (WhileShown) WhileShown(text);
}

bool TRecordingMessageBoxes::AskYesNo(QObject*, const std::string& text) {
  Questions.push_back(text);
  if (WhileShown) WhileShown(text);
  return Answer;
}

class TRecordingServices::TSoundPlayer : public ISoundPlayerService {
 public:
  explicit TSoundPlayer(TRecordingServices& owner) : m_Owner(owner) {}
  bool PlayFile(const std::string& path) override {
    m_Owner.Sounds.push_back(path);
    return m_Owner.SoundResult;
  }

 private:
  TRecordingServices& m_Owner;
};

class TRecordingServices::TUrlOpener : public IUrlOpenerService {
 public:
  explicit TUrlOpener(TRecordingServices& owner) : m_Owner(owner) {}
  bool OpenCheckedUrl(const std::string& url) override {
    m_Owner.Urls.push_back(url);
    return m_Owner.UrlResult;
  }

 private:
  TRecordingServices& m_Owner;
};

TRecordingServices::TRecordingServices()
    : m_Boxes(std::make_shared<TRecordingMessageBoxes>()),
      m_SoundPlayer(std::make_shared<TSoundPlayer>(*this)),
      m_UrlOpener(std::make_shared<TUrlOpener>(*this)) {
  SetMessageBoxService(m_Boxes);
  SetSoundPlayerService(m_SoundPlayer);
  SetUrlOpenerService(m_UrlOpener);
}

TRecordingServices::~TRecordingServices() {
  SetMessageBoxService(nullptr);
  SetSoundPlayerService(nullptr);
  SetUrlOpenerService(nullptr);
}
