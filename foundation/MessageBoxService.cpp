/*
 * Routes each message box through one replaceable service. The free functions fetch the service in
 * force on each call and forward to it, so a newly installed one takes effect from the next box.
 */
#include "foundation/MessageBoxService.h"

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/ServiceSlot.h"

namespace {

// Without a window system: the box goes to the log, a question is answered No.
class TLogMessageBoxService : public IMessageBoxService {
 public:
  void ShowInfo(QObject*, const std::string& text) override {
    // Only the caption is converted here: text already arrives as GBK, and a second conversion
    // would garble it.
    WriteLog(Utf8ToGbk(kCaptionInfoUtf8) + ": " + text);
  }
  bool AskYesNo(QObject*, const std::string& text) override {
    WriteLog(Utf8ToGbk(kCaptionQuestionUtf8) + ": " + text + " -> No");
    return false;
  }
};

using TSlot = TServiceSlot<IMessageBoxService, TLogMessageBoxService>;

}  // namespace

std::shared_ptr<IMessageBoxService> GetMessageBoxService() { return TSlot::Get(); }

void SetMessageBoxService(std::shared_ptr<IMessageBoxService> service) { TSlot::Set(std::move(service)); }

void ShowInfo(QObject* owner, const std::string& text) { GetMessageBoxService()->ShowInfo(owner, text); }

bool AskYesNo(QObject* owner, const std::string& text) { return GetMessageBoxService()->AskYesNo(owner, text); }
