// Recording stand-ins for the desktop services (message boxes, sounds, web
// addresses) and for the dialog side of an order. Tests assert on what was
// recorded instead of showing anything.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MessageBoxService.h"
#include "foundation/ProgramStarter.h"
#include "client/UClientTrading.h"

// Message boxes: every text shown or asked (GBK), and the answer to questions.
class TRecordingMessageBoxes : public IMessageBoxService {
 public:
  void ShowInfo(QObject* owner, const std::string& text) override;
  bool AskYesNo(QObject* owner, const std::string& text) override;

  std::vector<std::string> Infos;      // ShowInfo texts, in order
  std::vector<std::string> Questions;  // AskYesNo texts, in order
  bool Answer = true;                  // what AskYesNo answers
  // Runs inside each box (after recording), e.g. to check a window's state
  // while the box would be open.
  std::function<void(const std::string& text)> WhileShown;
};

// Program starts: every program and its arguments, in order; nothing starts.
class TRecordingProgramStarter : public IProgramStarterService {
 public:
  struct TStart {
    std::string Path;
    std::vector<std::string> Arguments;
  };
  bool Start(const std::string& absolutePath, const std::vector<std::string>& arguments) override;

  std::vector<TStart> Starts;
  bool Result = true;  // what Start returns
};

// Installs recording message boxes, sound player, address opener and program
// starter for its lifetime, putting the defaults back afterwards.
class TRecordingServices {
 public:
  TRecordingServices();
  ~TRecordingServices();
  TRecordingServices(const TRecordingServices&) = delete;
  TRecordingServices& operator=(const TRecordingServices&) = delete;

  TRecordingMessageBoxes& Boxes() { return *m_Boxes; }
  TRecordingProgramStarter& Programs() { return *m_Programs; }
  std::vector<std::string> Sounds;  // paths handed to the sound player
  std::vector<std::string> Urls;    // checked addresses handed to the browser
  bool SoundResult = true;          // what the sound player returns
  bool UrlResult = true;            // what the address opener returns

 private:
  class TRecorder;
  std::shared_ptr<TRecordingMessageBoxes> m_Boxes;
  std::shared_ptr<TRecordingProgramStarter> m_Programs;
  std::shared_ptr<TRecorder> m_Recorder;
};

// The dialog side of an order: records every result it is given.
class TReplyProbe : public QObject, public TTradeReplyTarget {
 public:
  void TradeReply(const TTradeResult& result) override { Results.push_back(result); }
  std::vector<TTradeResult> Results;
};
