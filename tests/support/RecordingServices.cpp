#include "tests/support/RecordingServices.h"

#include "foundation/SoundPlayer.h"
#include "foundation/WebAddress.h"

void TRecordingMessageBoxes::ShowInfo(QObject*, const std::string& text) {
  Infos.push_back(text);
  if (WhileShown) WhileShown(text);
}

bool TRecordingMessageBoxes::AskYesNo(QObject*, const std::string& text) {
  Questions.push_back(text);
  // The hook runs before Answer is read, so it may still change the reply to this very question.
  if (WhileShown) WhileShown(text);
  return Answer;
}

// The sound player and the address opener, recording into the owner.
class TRecordingServices::TRecorder : public ISoundPlayerService, public IUrlOpenerService {
 public:
  explicit TRecorder(TRecordingServices& owner) : m_Owner(owner) {}
  bool PlayFile(const std::string& path) override {
    m_Owner.Sounds.push_back(path);
    return m_Owner.SoundResult;
  }
  bool OpenCheckedUrl(const std::string& url) override {
    m_Owner.Urls.push_back(url);
    return m_Owner.UrlResult;
  }

 private:
  // The vectors and results stay in the owner, so the recorder may only be called while that
  // object exists.
  TRecordingServices& m_Owner;
};

bool TRecordingProgramStarter::Start(const std::string& absolutePath, const std::vector<std::string>& arguments) {
  Starts.push_back({absolutePath, arguments});
  return Result;
}

TRecordingServices::TRecordingServices()
    : m_Boxes(std::make_shared<TRecordingMessageBoxes>()),
      m_Programs(std::make_shared<TRecordingProgramStarter>()),
      m_Recorder(std::make_shared<TRecorder>(*this)) {
  SetMessageBoxService(m_Boxes);
  SetProgramStarterService(m_Programs);
  SetSoundPlayerService(m_Recorder);
  SetUrlOpenerService(m_Recorder);
}

TRecordingServices::~TRecordingServices() {
  SetMessageBoxService(nullptr);
  SetProgramStarterService(nullptr);
  SetSoundPlayerService(nullptr);
  SetUrlOpenerService(nullptr);
}
