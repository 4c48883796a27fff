#include "RecordingServices.h"

void TRecordingMessageBoxes::ShowInfo(QObject*, const std::string& text) {
  Infos.push_back(text);
  if (WhileShown) WhileShown(text);
}

bool TRecordingMessageBoxes::AskYesNo(QObject*, const std::string& text) {
  Questions.push_back(text);
  if (WhileShown) WhileShown(text);
  return Answer;
}

TRecordingServices::TRecordingServices() : m_Boxes(std::make_shared<TRecordingMessageBoxes>()) {
  SetMessageBoxService(m_Boxes);
  SetSoundPlayerForTests([this](const std::string& path) {
    Sounds.push_back(path);
    return SoundResult;
  });
  SetUrlOpener([this](const std::string& url) {
    Urls.push_back(url);
    return UrlResult;
  });
}

TRecordingServices::~TRecordingServices() {
  SetMessageBoxService(nullptr);
  SetSoundPlayerForTests({});
  SetUrlOpener({});
}
