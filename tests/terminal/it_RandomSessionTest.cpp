// A random trader against the main window and the simulator in process: menu
// and tool-bar commands, clicks and double-clicks on the grids, pop-up menus,
// keys and drags on the chart, and every dialog poked at random (buttons,
// lists, editors) while the server moves prices, places and closes orders,
// halts products, changes the account's rights, drops lines and answers late,
// cut short, refused or not at all. Nothing is asserted about the results on
// the way: the run passes when nothing crashes, the sanitizers stay quiet and
// the window still answers at the end. A second random trader works the login
// window the same way against two server groups that misbehave alike. The
// seed is fixed (DEXARO_RANDOM_SEED and DEXARO_RANDOM_STEPS change it and the
// length).
#include "tests/support/LoggedInFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/ui/DialogRunner.h"
#include "simulator/SimAccounts.h"
#include "simulator/SimDealing.h"
#include "client/UReportViewer.h"
#include "chart/UKQChartXMng.h"
#include "chart/UStockChart.h"
#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "client/UClientTrading.h"
#include "terminal/UExplorer.h"
#include "terminal/UKQAccountInfoGrid.h"
#include "terminal/UKQColGrid.h"
#include "terminal/UKQHistOrderGrid.h"
#include "terminal/UKQOrderGridS.h"
#include "terminal/UKQPendOrderGridS.h"
#include "terminal/UFormNewsDetail.h"
#include "terminal/UKQRSSNewsGrid.h"
#include "terminal/UKQRateGrid.h"
#include "terminal/UTerminalLook.h"
#include "terminal/UloginX.h"

namespace {

constexpr int kDefaultSteps = 250;
constexpr unsigned kDefaultSeed = 20261218;
constexpr int kMaxDialogDepth = 3;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Statements are prepared for real and dropped instead of opening a viewer.
class TDroppedReports : public IReportViewer {
 public:
  void ShowReport(const TReportDocument& /*report*/) override {}
};

// The exit command ends the session; the random traders want to go on.
bool IsExit(const QAction* action) { return action && action->objectName() == QStringLiteral("actSysExit"); }

// The random hand both traders share: picks, texts, touches of widgets and
// the driver of modal windows.
class TRandomHand {
 public:
  // What the server does meanwhile, called now and then inside dialogs.
  std::function<void()> ServerEvent;
  int Dialogs = 0;
  std::set<std::string> DialogNames;

  void Seed(unsigned seed) { m_Random.seed(seed); }
  int Pick(int count) { return count <= 0 ? 0 : std::uniform_int_distribution<int>(0, count - 1)(m_Random); }
  bool Chance(int percent) { return Pick(100) < percent; }
  // One element of a list that is not empty.
  template <typename T>
  const T& OneOf(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
  }

  // Enabled, visible widgets of one kind inside a parent.
  template <typename T>
  static std::vector<T*> Live(QWidget& parent) {
    std::vector<T*> out;
    for (T* w : parent.findChildren<T*>())
      if (w->isVisibleTo(&parent) && w->isEnabled()) out.push_back(w);
    return out;
  }

  std::string RandomText() {
    static const std::vector<std::string> texts = {
        "", "0", "1", "-1", "0.5", "1.0851", "99999999", "1e308", "abc", " ", "1,5", "0.00001", "12345678901234567890"};
    return OneOf(texts);
  }

  // One random touch of a widget inside the window or dialog.
  void PokeWidget(QWidget& parent) {
    switch (Pick(4)) {
      case 0: {
        auto buttons = Live<QAbstractButton>(parent);
        std::erase_if(buttons, [](QAbstractButton* b) {
          auto* tool = qobject_cast<QToolButton*>(b);
          return tool && IsExit(tool->defaultAction());
        });
        if (!buttons.empty()) QTest::mouseClick(OneOf(buttons), Qt::LeftButton);
        break;
      }
      case 1: {
        const auto combos = Live<QComboBox>(parent);
        if (combos.empty()) break;
        QComboBox* c = OneOf(combos);
        if (c->count() > 0) c->setCurrentIndex(Pick(c->count()));
        if (c->isEditable() && Chance(30)) c->setEditText(QString::fromStdString(RandomText()));
        break;
      }
      case 2: {
        const auto edits = Live<QLineEdit>(parent);
        if (edits.empty()) break;
        QLineEdit* e = OneOf(edits);
        if (e->isReadOnly()) break;
        e->selectAll();
        QTest::keyClicks(e, QString::fromStdString(RandomText()));
        if (Chance(30)) QTest::keyClick(e, Qt::Key_Return);
        break;
      }
      default: {
        const auto spins = Live<QAbstractSpinBox>(parent);
        if (spins.empty()) break;
        QAbstractSpinBox* s = OneOf(spins);
        s->stepBy(Pick(21) - 10);
        break;
      }
    }
  }

  // The driver of every modal window: shown, poked a few times while the
  // server may change what it shows, then closed unless it closed itself.
  int PokeDialog(QDialog& dialog) {
    ++Dialogs;
    DialogNames.insert(dialog.objectName().toStdString());
    if (m_Depth >= kMaxDialogDepth) return static_cast<int>(QDialog::Rejected);
    ++m_Depth;
    QPointer<QDialog> alive(&dialog);
    dialog.show();
    const int pokes = Pick(8);
    for (int i = 0; i < pokes && alive && alive->isVisible(); ++i) {
      if (Chance(15) && ServerEvent) ServerEvent();
      if (alive) PokeWidget(*alive);
      Pump(Pick(40));
    }
    int result = static_cast<int>(QDialog::Rejected);
    if (alive) {
      if (alive->isVisible()) alive->reject();
      result = alive->result();
    }
    --m_Depth;
    return result;
  }

  // A misbehaving answer: refused with a code, never sent, late, cut short,
  // written byte by byte, or with another body.
  SimFault RandomFault() {
    SimFault fault;
    switch (Pick(6)) {
      case 0: fault.ErrorCode = 1 + Pick(200); break;
      case 1: fault.Silent = true; break;
      case 2: fault.DelayMs = 100 + Pick(1500); break;
      case 3: fault.TruncateBy = 1 + Pick(40); break;
      case 4: fault.Mode = Chance(50) ? SimWriteMode::ByteByByte : SimWriteMode::SplitTerminator; break;
      default: {
        QByteArray body(Pick(64), '\0');
        for (char& c : body) c = static_cast<char>(Pick(256));
        fault.Body = body;
        break;
      }
    }
    return fault;
  }

  QPoint RandomPoint(QWidget& w) {
    const int width = std::max(1, w.width());
    const int height = std::max(1, w.height());
    return {Pick(width), Pick(height)};
  }

 private:
  std::mt19937 m_Random;
  int m_Depth = 0;
};

class RandomSession : public TLoggedInFixture {
 protected:
  TLoggedInOptions Options() const override {
    TLoggedInOptions options;
    options.StartQuotes = false;  // the window's start-up timer does it
    return options;
  }

  void SetUp() override {
    TLoggedInFixture::SetUp();
    if (HasFatalFailure()) return;
    m_Hand.Seed(static_cast<unsigned>(EnvInt("DEXARO_RANDOM_SEED", static_cast<int>(kDefaultSeed))));
    m_Hand.ServerEvent = [this] { ServerEvent(); };
    SetExplorerIdleMsForTests(100);
    SetQuitFunctionForTests([] {});  // the window stays; the run goes on
    m_Reports = std::make_shared<TDroppedReports>();
    SetReportViewer(m_Reports);
    SetDialogDriverForTests([this](QDialog& dialog) { return m_Hand.PokeDialog(dialog); });
  }

  void TearDown() override {
    m_Window.reset();
    SetDialogDriverForTests({});
    SetReportViewer(nullptr);
    SetQuitFunctionForTests({});
    SetExplorerIdleMsForTests(0);
    TLoggedInFixture::TearDown();
  }

  // Something the server does on its own.
  void ServerEvent() {
    const std::vector<std::string> symbols = {"EURUSD", "USDJPY", "GBPUSD"};
    const std::string& symbol = m_Hand.OneOf(symbols);
    switch (m_Hand.Pick(11)) {
      case 0:
      case 9:
      case 10: {
        // A position, or a pending order 2 % away from the market.
        std::shared_ptr<TProductItem> product;
        const bool sell = m_Hand.Chance(50);
        double entry = 0;
        if (m_Hand.Chance(60) && DM().Products().FindBySymbol(symbol, product) && product->Bid > 0)
          entry = std::round(product->Bid * (sell ? 1.02 : 0.98) * std::pow(10.0, product->Digit)) /
                  std::pow(10.0, product->Digit);
        (void)PlaceOrder(symbol, sell, 1 + m_Hand.Pick(3), entry);
        break;
      }
      case 1: {
        std::string err;
        (void)DM().ClientTrading().CloseAll(DM().Customer().CustId, err);
        break;
      }
      case 2: {
        const auto pending = Host().Dealing.PendingOrders(DM().Customer().CustId);
        std::shared_ptr<TCustBillItem> bill;
        if (!pending.empty() && DM().PendBills().FindBill(m_Hand.OneOf(pending).BillId, bill)) {
          std::string err;
          (void)DM().ClientTrading().CancelPendingOrder(*bill, err);
        }
        break;
      }
      case 3: Host().Dealing.SetCompParam(symbol, m_Hand.Chance(50)); break;
      case 4: Host().Dealing.SetAccountRights(DM().Customer().CustId, m_Hand.Chance(80) ? 1 : 0, m_Hand.Pick(2)); break;
      case 5: Host().Dealing.PushProducts(); break;
      case 6: Host().Dealing.Deposit(DM().Customer().CustId, m_Hand.Chance(50) ? 1000.0 : -1000.0); break;
      case 7:
        if (m_Hand.Chance(50)) {
          // A dropped line: dealing, quotes or chart history; the terminal
          // reconnects by itself.
          Host().Server.CloseAll(m_Hand.Pick(3));
        } else if (m_Hand.Chance(70)) {
          // The next answer to one request misbehaves.
          static const std::vector<std::int16_t> requests = {
              kSimMsgNewOrder, kSimMsgCloseOrder,     kSimMsgCancelPending,  kSimMsgModify,
              kSimMsgCloseAll, kSimMsgChangePassword, kSimMsgAccountRefresh, kSimMsgQueryBills,
              kSimMsgHistory,  kSimMsgFunds,          kSimMsgFundSummary};
          Host().Dealing.ScriptReply(m_Hand.OneOf(requests), m_Hand.RandomFault());
        } else {
          // The next order or close result misbehaves.
          Host().Dealing.ScriptPush(m_Hand.Chance(50) ? kSimMsgOrderResult : kSimMsgCloseResult, m_Hand.RandomFault());
        }
        break;
      default: Host().Dealing.PushMail(DM().Customer().CustId, "subject", "content"); break;
    }
  }

  QAction* RandomAction() {
    QList<QAction*> all = m_Window->ActionList1 + m_Window->ActionList2;
    std::vector<QAction*> usable;
    for (QAction* a : all)
      if (a->isEnabled() && a->isVisible() && !IsExit(a)) usable.push_back(a);
    return usable.empty() ? nullptr : m_Hand.OneOf(usable);
  }

  // One of the grids the trader can see now, or nullptr.
  TKQColGrid* RandomGrid() {
    std::vector<TKQColGrid*> shown;
    for (TKQColGrid* g : std::initializer_list<TKQColGrid*>{
             m_Window->gridTick, m_Window->gridTickRef, m_Window->gridTrade, m_Window->gridPendTrade,
             m_Window->gridHist, m_Window->gridAccount, m_Window->gridNews})
      if (g && g->isVisible()) shown.push_back(g);
    return shown.empty() ? nullptr : m_Hand.OneOf(shown);
  }

  // Mostly the centre of a cell of a row the grid shows, else anywhere.
  QPoint CellOrAnywhere(TKQColGrid& grid) {
    QAbstractItemModel* model = grid.model();
    if (model && model->rowCount() > 0 && model->columnCount() > 0 && m_Hand.Chance(70)) {
      const QRect cell =
          grid.visualRect(model->index(m_Hand.Pick(model->rowCount()), m_Hand.Pick(model->columnCount())));
      if (cell.isValid() && grid.viewport()->rect().contains(cell.center())) return cell.center();
    }
    return m_Hand.RandomPoint(*grid.viewport());
  }

  // Chooses an item of whatever pop-up menu is open, or closes it.
  void WorkOpenMenu() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(w);
      if (!menu || !menu->isVisible()) continue;
      std::vector<QAction*> items;
      for (QAction* a : menu->actions())
        if (a->isEnabled() && a->isVisible() && !a->isSeparator() && !a->menu() && !IsExit(a)) items.push_back(a);
      if (!items.empty() && m_Hand.Chance(70)) {
        QAction* chosen = m_Hand.OneOf(items);
        menu->close();
        chosen->trigger();
      } else {
        menu->close();
      }
    }
  }

  void Step() {
    switch (m_Hand.Pick(10)) {
      case 0:
      case 1:
        if (QAction* a = RandomAction()) a->trigger();
        break;
      case 2:
      case 3: {
        // A click, a double-click or a pop-up menu on a grid.
        TKQColGrid* grid = RandomGrid();
        if (!grid) break;
        QWidget* port = grid->viewport();
        const QPoint p = CellOrAnywhere(*grid);
        const int how = m_Hand.Pick(10);
        if (how < 4) {
          QTest::mouseClick(port, Qt::LeftButton, {}, p);
        } else if (how < 7) {
          QTest::mouseDClick(port, Qt::LeftButton, {}, p);
        } else {
          QContextMenuEvent event(QContextMenuEvent::Mouse, p, port->mapToGlobal(p));
          QApplication::sendEvent(port, &event);
          Pump(10);
          WorkOpenMenu();
        }
        break;
      }
      case 4:
      case 5: {
        TfrmStockChart* chart = m_Window->chartMng->ActiveChart();
        if (!chart) break;
        QWidget* target = chart->focusWidget() ? chart->focusWidget() : chart;
        static const std::vector<Qt::Key> keys = {Qt::Key_Left, Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down,
                                                  Qt::Key_Home, Qt::Key_End,    Qt::Key_Return, Qt::Key_Escape,
                                                  Qt::Key_F5,   Qt::Key_Delete, Qt::Key_PageUp, Qt::Key_PageDown};
        QTest::keyClick(target, m_Hand.OneOf(keys));
        break;
      }
      case 6: {
        TfrmStockChart* chart = m_Window->chartMng->ActiveChart();
        if (!chart) break;
        const QPoint from = m_Hand.RandomPoint(*chart);
        const QPoint to = m_Hand.RandomPoint(*chart);
        QWidget* under = chart->childAt(from) ? chart->childAt(from) : chart;
        if (m_Hand.Chance(20)) {
          QContextMenuEvent event(QContextMenuEvent::Mouse, from, chart->mapToGlobal(from));
          QApplication::sendEvent(under, &event);
          Pump(10);
          WorkOpenMenu();
          break;
        }
        QTest::mousePress(under, Qt::LeftButton, {}, under->mapFrom(chart, from));
        QTest::mouseMove(under, under->mapFrom(chart, to));
        QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(chart, to));
        break;
      }
      case 7: {
        const std::vector<QTabWidget*> all = {m_Window->pgTicks, m_Window->pgCustInfo, m_Window->chartMng};
        QTabWidget* tabs = m_Hand.OneOf(all);
        if (tabs && tabs->count() > 0) tabs->setCurrentIndex(m_Hand.Pick(tabs->count()));
        break;
      }
      case 8:
        if (m_Hand.Chance(50)) ServerEvent();
        else m_Hand.PokeWidget(*m_Window);  // tool buttons, chart tabs' close buttons, ...
        break;
      default: (void)Quote("EURUSD", 1.08 + m_Hand.Pick(100) / 10000.0); break;
    }
    Pump(m_Hand.Pick(30));
  }

  std::unique_ptr<TfrmExplorer> m_Window;
  std::shared_ptr<TDroppedReports> m_Reports;
  TRandomHand m_Hand;
};

TEST_F(RandomSession, ARandomTraderNeitherCrashesNorStopsTheWindow) {
  m_Window = std::make_unique<TfrmExplorer>(DM());
  SetMainWindowTarget(m_Window.get());
  m_Window->resize(1280, 720);
  m_Window->show();
  ASSERT_TRUE(WaitFor([&] { return m_Window->Started(); }));
  m_Hosts.Market.Start(50);
  const int steps = EnvInt("DEXARO_RANDOM_STEPS", kDefaultSteps);
  for (int i = 0; i < steps && !HasFatalFailure(); ++i) Step();
  m_Hosts.Market.Stop();
  // Still answering: a last order reaches the positions grid.
  Host().Dealing.ClearScript();
  Host().Dealing.SetAccountRights(DM().Customer().CustId, 1, 1);
  Host().Dealing.SetCompParam("EURUSD", true);
  Pump(200);
  const std::string last = PlaceOrder("EURUSD", false, 1);
  ASSERT_FALSE(last.empty());
  EXPECT_TRUE(WaitFor([&] {
    for (int r = 0; r < m_Window->gridTrade->DataRowCount(); ++r)
      if (m_Window->gridTrade->GetDataCell(0, r) == last) return true;
    return false;
  }));
  SaveShot(*m_Window, "random_session_end");
  std::string names;
  for (const std::string& n : m_Hand.DialogNames) names += n + " ";
  RecordProperty("dialogs", m_Hand.Dialogs);
  RecordProperty("dialog_names", names);
}

// The login window against two server groups whose lines drop and refuse
// connections: random fields, buttons, the registration dialog, logins with
// right and wrong passwords; a window that logged in or closed is replaced by
// a new one with a new data module, as a new start of the program would.
class RandomLogin : public appdmtest::AppDMSim {
 protected:
  static constexpr const char* kHostA = "127.0.0.2";
  static constexpr const char* kHostB = "127.0.0.3";

  void SetUp() override {
    AppDMSim::SetUp();
    m_Services = std::make_unique<TRecordingServices>();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ApplyTerminalLook(*app);
    StartHosts({kHostA, kHostB});
    WriteDistribution(m_Hosts.Distribution({{kHostA, kHostB}, {kHostB, kHostA}}));
    m_Hand.Seed(static_cast<unsigned>(EnvInt("DEXARO_RANDOM_SEED", static_cast<int>(kDefaultSeed))));
    m_Hand.ServerEvent = [this] { ServerEvent(); };
    SetDialogDriverForTests([this](QDialog& dialog) { return m_Hand.PokeDialog(dialog); });
  }
  void TearDown() override {
    SetDialogDriverForTests({});
    m_Window.reset();
    m_DM.reset();
    m_Services.reset();
    AppDMSim::TearDown();
  }

  // A new start: a new data module and login window.
  TfrmLoginX& Open() {
    m_Window.reset();
    m_DM = std::make_unique<TAppDM>();
    m_DM->ClientTrading().RequestTimeout = 1500;
    m_DM->ProbeTimeoutMs = 500;
    m_Window = std::make_unique<TfrmLoginX>(*m_DM);
    m_Window->show();
    return *m_Window;
  }

  void ServerEvent() {
    appdmtest::SimHost& host = m_Hosts[m_Hand.Chance(50) ? kHostA : kHostB];
    switch (m_Hand.Pick(4)) {
      case 0: host.Server.CloseAll(); break;
      case 1: host.Server.RefuseConnections(appdmtest::kSimDealingEndpoint, 300); break;
      case 2:
        // The next probe, login or registration answer misbehaves.
        host.Dealing.ScriptReply(m_Hand.Chance(60)   ? kSimMsgLogin
                                 : m_Hand.Chance(50) ? kSimMsgProbe
                                                     : kSimMsgRegister,
                                 m_Hand.RandomFault());
        break;
      default: host.Dealing.SetRegistrationOpen(m_Hand.Chance(50)); break;
    }
  }

  void Fill(TfrmLoginX& w, bool right) {
    w.cmbtype->setCurrentIndex(m_Hand.Chance(70) ? kAccountPractice : m_Hand.Pick(w.cmbtype->count()));
    w.cmbUser->setEditText(right ? QString::fromLatin1(kSimPracticeCustId)
                                 : QString::fromStdString(m_Hand.RandomText()));
    w.edtPwd->setText(right && m_Hand.Chance(70) ? QString::fromLatin1(kSimPracticePassword)
                                                 : QString::fromStdString(m_Hand.RandomText()));
    if (w.chbConfirm->isVisibleTo(&w)) w.chbConfirm->setChecked(m_Hand.Chance(80));
  }

  void Login(TfrmLoginX& w) {
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    (void)WaitFor([&] { return !w.isVisible() || !w.Busy(); });
  }

  TRandomHand m_Hand;
  std::unique_ptr<TRecordingServices> m_Services;
  std::unique_ptr<TAppDM> m_DM;
  std::unique_ptr<TfrmLoginX> m_Window;
};

TEST_F(RandomLogin, ARandomTraderAtTheLoginWindowNeitherCrashesNorLocksTheAccountOut) {
  int starts = 1;
  TfrmLoginX* w = &Open();
  const int steps = EnvInt("DEXARO_RANDOM_STEPS", kDefaultSteps);
  for (int i = 0; i < steps && !HasFatalFailure(); ++i) {
    switch (m_Hand.Pick(10)) {
      case 0:
      case 1:
      case 2: m_Hand.PokeWidget(*w); break;
      case 3:
      case 4: Fill(*w, m_Hand.Chance(60)); break;
      case 5:
      case 6: Login(*w); break;
      case 7: ServerEvent(); break;
      default: break;
    }
    Pump(m_Hand.Pick(30));
    if (!w->isVisible()) {
      w = &Open();
      ++starts;
    }
  }
  // The lines are whole again, the servers answer as they should, and the
  // right practice login gets through.
  for (const char* h : {kHostA, kHostB}) m_Hosts[h].Dealing.ClearScript();
  Pump(400);
  w = &Open();
  w->cmbtype->setCurrentIndex(kAccountPractice);
  w->cmbUser->setEditText(QString::fromLatin1(kSimPracticeCustId));
  w->edtPwd->setText(QString::fromLatin1(kSimPracticePassword));
  if (w->chbConfirm->isVisibleTo(w)) w->chbConfirm->setChecked(true);
  Login(*w);
  EXPECT_EQ(w->result(), static_cast<int>(QDialog::Accepted));
  RecordProperty("starts", starts);
  RecordProperty("dialogs", m_Hand.Dialogs);
}

}  // namespace
