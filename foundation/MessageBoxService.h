// Message boxes: an information box and a Yes/No question. The real boxes
// live in foundation/ui (InstallDesktopServices); until they are installed a
// box is written to the debug log and a question answers No.
#pragma once

#include <memory>
#include <string>

class QObject;

// Captions of the two boxes (UTF-8 here; shown through the GBK helper).
inline constexpr const char* kCaptionInfoUtf8 = "信息";
inline constexpr const char* kCaptionQuestionUtf8 = "询问";

// Texts are GBK. owner: the window the box belongs to (a QWidget), or null.
class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  // Information icon, OK button, caption "信息"; returns when closed.
  virtual void ShowInfo(QObject* owner, const std::string& text) = 0;
  // Question icon, Yes and No buttons, caption "询问"; true for Yes.
  virtual bool AskYesNo(QObject* owner, const std::string& text) = 0;
};

// The service in force; never null.
std::shared_ptr<IMessageBoxService> GetMessageBoxService();
// Installs a service; null puts back the default one (log, answer No).
void SetMessageBoxService(std::shared_ptr<IMessageBoxService> service);

void ShowInfo(QObject* owner, const std::string& text);
bool AskYesNo(QObject* owner, const std::string& text);
