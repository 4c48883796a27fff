/*
 * Carries the life cycle the dialogs share: delayed subscription to ticks, and the clean-up at
 * closing. The registration flag ties the steps together, so that subscribing twice or detaching
 * twice does no harm.
 */
#include "terminal/UBaseDlgEx.h"

#include <QCloseEvent>

#include "foundation/GuardedCall.h"
#include "terminal/FormTranslation.h"
#include "client/UAppDM.h"
#include "records/USYSResources.h"
#include "client/UTickContainer.h"
#include "client/UTickUpdateObserver.h"

namespace {
int g_ObserverDelayMs = kDialogObserverDelayMs;
}  // namespace

int DialogObserverDelayMs() { return g_ObserverDelayMs; }

void SetDialogObserverDelayForTests(int ms) { g_ObserverDelayMs = ms > 0 ? ms : kDialogObserverDelayMs; }

TfrmBaseDlgEx::TfrmBaseDlgEx(TAppDM& appDM, QWidget* parent) : QDialog(parent), m_AppDM(appDM) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  m_Timer1.setObjectName(QStringLiteral("Timer1"));
  m_Timer1.setSingleShot(true);
  connect(&m_Timer1, &QTimer::timeout, this, &TfrmBaseDlgEx::Timer1Timer);
}

TfrmBaseDlgEx::~TfrmBaseDlgEx() {
  m_Timer1.stop();
  DetachObserver();
  m_AppDM.ClientTrading().ClearReplyDialog(this);
}

TSYSResources& TfrmBaseDlgEx::SYSResources() { return m_AppDM.SYSResources(); }
TProducts& TfrmBaseDlgEx::Products() { return m_AppDM.Products(); }
TCustomerItem& TfrmBaseDlgEx::Customer() { return m_AppDM.Customer(); }
TClientTrading& TfrmBaseDlgEx::ClientTrading() { return m_AppDM.ClientTrading(); }

std::string TfrmBaseDlgEx::GetResText(std::string_view key, std::string_view defaultText) {
  return SYSResources().GetText("", key, defaultText);
}

// The observer is created here but not yet subscribed. InitTexts follows the translation, so the
// texts it sets are not overwritten by it.
void TfrmBaseDlgEx::FormCreate() {
  m_Observer = std::make_unique<TTickUpdateObserver>();
  TranslateForm(SYSResources(), *this);
  InitTexts();
  m_Registered = false;
}

void TfrmBaseDlgEx::TickUpdate(const TTickRecord& /*tick*/) {}

void TfrmBaseDlgEx::TradeReply(const TTradeResult& /*result*/) {}

void TfrmBaseDlgEx::StartObserverTimer() {
  // The delay is read at each start; a changed value does not reach a timer already running.
  m_Timer1.setInterval(DialogObserverDelayMs());
  m_Timer1.start();
}

void TfrmBaseDlgEx::Timer1Timer() {
  m_Timer1.stop();
  // Without FormCreate there is no observer, and nothing is subscribed.
  if (m_Registered || !m_Observer) return;
  m_Ticks = m_AppDM.TickContainer().Subscribe(*m_Observer);
  m_Observer->OnTick = [this](TTickUpdateObserver&, const TTickRecord& tick) {
    GuardedCall("TickUpdate", [&] { TickUpdate(tick); });
  };
  m_Registered = true;
}

void TfrmBaseDlgEx::DetachObserver() {
  // done() and the destructor both come here; the flag makes the second call do nothing.
  if (!m_Registered || !m_Observer) return;
  m_Observer->OnTick = nullptr;
  m_Ticks.Cancel();
  m_Registered = false;
}

void TfrmBaseDlgEx::FormClose() {
  DetachObserver();
  m_AppDM.ClientTrading().ClearReplyDialog(this);
}

// Unlike reject(), this closes the dialog even while it waits, so code can end it at any time.
void TfrmBaseDlgEx::done(int result) {
  m_Waiting = false;
  m_Timer1.stop();
  FormClose();
  QDialog::done(result);
}

void TfrmBaseDlgEx::reject() {
  if (m_Waiting) return;
  QDialog::reject();
}

void TfrmBaseDlgEx::closeEvent(QCloseEvent* event) {
  if (m_Waiting) {
    event->ignore();
    return;
  }
  // For a visible dialog Qt's handler calls reject(), which leads on to done() and its clean-up.
  QDialog::closeEvent(event);
}
