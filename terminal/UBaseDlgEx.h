// The base of the terminal's dialogs.
//
// It gives every dialog: translation of its texts from the language table at
// creation, followed by the InitTexts hook; a text lookup with a default; a
// tick observer of its own that the dialog can have registered with the tick
// store one second after creation and that is removed when it closes; and the
// hook through which the trading client hands it the result of an order it
// sent. A derived constructor builds its children, names itself, calls
// FormCreate() (which reaches the derived InitTexts, since the derived part
// exists by then) and then does its own creation steps.
//
// Closing: every way out of a dialog (a button, Escape, the close button,
// done() from code) passes done(), where the observer is detached and the
// dialog stops being the reply target; the destructor does the same for a
// dialog that was never shown. While the dialog waits for a server (SetWaiting)
// the close button and Escape are refused.
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>
#include <string_view>

#include "foundation/TickRecord.h"
#include "client/UClientTrading.h"
#include "client/UTickContainer.h"

class TAppDM;
class TCustomerItem;
class TProducts;
class TSYSResources;
class TTickUpdateObserver;

// How long after creation an order dialog registers its tick observer.
inline constexpr int kDialogObserverDelayMs = 1000;
// The delay in force (tests shorten it); 0 or below restores the default.
int DialogObserverDelayMs();
void SetDialogObserverDelayForTests(int ms);

class TfrmBaseDlgEx : public QDialog, public TTradeReplyTarget {
 public:
  explicit TfrmBaseDlgEx(TAppDM& appDM, QWidget* parent = nullptr);
  // FormDestroy: the timer stops, the observer leaves the tick store, the
  // reply target is cleared when it is still this dialog.
  ~TfrmBaseDlgEx() override;
  TfrmBaseDlgEx(const TfrmBaseDlgEx&) = delete;
  TfrmBaseDlgEx& operator=(const TfrmBaseDlgEx&) = delete;

  TAppDM& AppDM() { return m_AppDM; }
  TSYSResources& SYSResources();
  TProducts& Products();
  TCustomerItem& Customer();
  TClientTrading& ClientTrading();

  // The global text of the key (empty section); a missing key is added to the
  // table with the default, which is then the result.
  std::string GetResText(std::string_view key, std::string_view defaultText);

  // True while the observer is registered with the tick store.
  bool ObserverRegistered() const { return m_Registered; }
  // The single-shot timer that registers the observer.
  QTimer& Timer1() { return m_Timer1; }

  // While set, the close button and Escape are refused.
  void SetWaiting(bool waiting) { m_Waiting = waiting; }
  bool Waiting() const { return m_Waiting; }

  // Every way of closing passes here: FormClose, then the dialog closes.
  void done(int result) override;
  // Escape and the close button; refused while waiting.
  void reject() override;

  // Received while this dialog is the trading client's reply target.
  void TradeReply(const TTradeResult& result) override;
  // Every tick of every symbol while the observer is registered; prices in
  // the product list already hold the tick.
  virtual void TickUpdate(const TTickRecord& tick);

 protected:
  // Translates the form (section: its objectName), then InitTexts. Called
  // by the derived constructor once its children exist.
  void FormCreate();
  // Texts that are not plain captions (combo items, radio captions).
  virtual void InitTexts() {}
  // Arms Timer1: the observer is registered DialogObserverDelayMs() later.
  void StartObserverTimer();
  // Registers the observer (Timer1's handler).
  void Timer1Timer();
  // Removes the observer when it is registered.
  void DetachObserver();
  // OnClose: observer detached, reply target cleared.
  void FormClose();

  void closeEvent(QCloseEvent* event) override;

 private:
  TAppDM& m_AppDM;
  QTimer m_Timer1;
  std::unique_ptr<TTickUpdateObserver> m_Observer;
  // The observer's registration; after the observer, so it ends first.
  TTickSubscription m_Ticks;
  bool m_Registered = false;
  bool m_Waiting = false;
};
