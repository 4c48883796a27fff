// A random trader against the main window and the simulator in process: menu
// and tool-bar commands, clicks and double-clicks on the grids, pop-up menus,
// keys and drags on the chart, and every dialog poked at random (buttons,
// lists, editors) while the server moves prices, places and closes orders,
// halts products and changes the account's rights underneath. Nothing is
// asserted about the results: the run passes when nothing crashes, the
// sanitizers stay quiet and the window still answers at the end. The seed is
// fixed (DEXARO_RANDOM_SEED and DEXARO_RANDOM_STEPS change it and the length).
#include "LoggedInFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DialogRunner.h"
#include "UReportViewer.h"
#include "chart/UKQChartXMng.h"
#include "chart/UStockChart.h"
#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "UClientTrading.h"
#include "terminal/UExplorer.h"
#include "terminal/UKQAccountInfoGrid.h"
#include "terminal/UKQColGrid.h"
#include "terminal/UKQHistOrderGrid.h"
#include "terminal/UKQOrderGridS.h"
#include "terminal/UKQPendOrderGridS.h"
#include "terminal/UFormNewsDetail.h"
#include "terminal/UKQRSSNewsGrid.h"
#include "terminal/UKQRateGrid.h"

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
  void ShowReport(const TReportDocument& /*report*/) override { ++Shown; }
  int Shown = 0;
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
    m_Random.seed(static_cast<unsigned>(EnvInt("DEXARO_RANDOM_SEED", static_cast<int>(kDefaultSeed))));
    SetExplorerIdleMsForTests(100);
    SetQuitFunctionForTests([this] { ++m_Quits; });
    m_Reports = std::make_shared<TDroppedReports>();
    SetReportViewer(m_Reports);
    SetDialogDriverForTests([this](QDialog& dialog) { return PokeDialog(dialog); });
  }

  void TearDown() override {
    m_Window.reset();
    SetDialogDriverForTests({});
    SetReportViewer(nullptr);
    SetQuitFunctionForTests({});
    SetExplorerIdleMsForTests(0);
    TLoggedInFixture::TearDown();
  }

  int Pick(int count) { return count <= 0 ? 0 : std::uniform_int_distribution<int>(0, count - 1)(m_Random); }
  bool Chance(int percent) { return Pick(100) < percent; }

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
    return texts[static_cast<std::size_t>(Pick(static_cast<int>(texts.size())))];
  }

  // One random touch of a widget inside the window or dialog.
  void PokeWidget(QWidget& parent) {
    switch (Pick(4)) {
      case 0: {
        auto buttons = Live<QAbstractButton>(parent);
        // The exit command ends the session; the run wants to go on.
        std::erase_if(buttons, [](QAbstractButton* b) {
          auto* tool = qobject_cast<QToolButton*>(b);
          return tool && tool->defaultAction() && tool->defaultAction()->objectName() == QStringLiteral("actSysExit");
        });
        if (!buttons.empty())
          QTest::mouseClick(buttons[static_cast<std::size_t>(Pick(static_cast<int>(buttons.size())))], Qt::LeftButton);
        break;
      }
      case 1: {
        const auto combos = Live<QComboBox>(parent);
        if (combos.empty()) break;
        QComboBox* c = combos[static_cast<std::size_t>(Pick(static_cast<int>(combos.size())))];
        if (c->count() > 0) c->setCurrentIndex(Pick(c->count()));
        if (c->isEditable() && Chance(30)) c->setEditText(QString::fromStdString(RandomText()));
        break;
      }
      case 2: {
        const auto edits = Live<QLineEdit>(parent);
        if (edits.empty()) break;
        QLineEdit* e = edits[static_cast<std::size_t>(Pick(static_cast<int>(edits.size())))];
        if (e->isReadOnly()) break;
        e->selectAll();
        QTest::keyClicks(e, QString::fromStdString(RandomText()));
        if (Chance(30)) QTest::keyClick(e, Qt::Key_Return);
        break;
      }
      default: {
        const auto spins = Live<QAbstractSpinBox>(parent);
        if (spins.empty()) break;
        QAbstractSpinBox* s = spins[static_cast<std::size_t>(Pick(static_cast<int>(spins.size())))];
        s->stepBy(Pick(21) - 10);
        break;
      }
    }
  }

  // The driver of every modal window: shown, poked a few times while the
  // server may change what it shows, then closed unless it closed itself.
  int PokeDialog(QDialog& dialog) {
    ++m_Dialogs;
    m_DialogNames.insert(dialog.objectName().toStdString());
    if (m_Depth >= kMaxDialogDepth) return static_cast<int>(QDialog::Rejected);
    ++m_Depth;
    QPointer<QDialog> alive(&dialog);
    dialog.show();
    const int pokes = Pick(8);
    for (int i = 0; i < pokes && alive && alive->isVisible(); ++i) {
      if (Chance(15)) ServerEvent();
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

  // Something the server does on its own.
  void ServerEvent() {
    const std::vector<std::string> symbols = {"EURUSD", "USDJPY", "GBPUSD"};
    const std::string& symbol = symbols[static_cast<std::size_t>(Pick(3))];
    switch (Pick(11)) {
      case 0:
      case 9:
      case 10: {
        // A position, or a pending order 2 % away from the market.
        std::shared_ptr<TProductItem> product;
        const bool sell = Chance(50);
        double entry = 0;
        if (Chance(60) && DM().Products().FindBySymbol(symbol, product) && product->Bid > 0)
          entry = std::round(product->Bid * (sell ? 1.02 : 0.98) * std::pow(10.0, product->Digit)) /
                  std::pow(10.0, product->Digit);
        (void)PlaceOrder(symbol, sell, 1 + Pick(3), entry);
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
        if (!pending.empty() &&
            DM().PendBills().FindBill(pending[static_cast<std::size_t>(Pick(static_cast<int>(pending.size())))].BillId,
                                      bill)) {
          std::string err;
          (void)DM().ClientTrading().CancelPendingOrder(*bill, err);
        }
        break;
      }
      case 3: Host().Dealing.SetCompParam(symbol, Chance(50)); break;
      case 4: Host().Dealing.SetAccountRights(DM().Customer().CustId, Chance(80) ? 1 : 0, Pick(2)); break;
      case 5: Host().Dealing.PushProducts(); break;
      case 6: Host().Dealing.Deposit(DM().Customer().CustId, Chance(50) ? 1000.0 : -1000.0); break;
      case 7:
        // A dropped line: dealing, quotes or chart history; the terminal
        // reconnects by itself.
        Host().Server.CloseAll(Pick(3));
        break;
      default: Host().Dealing.PushMail(DM().Customer().CustId, "subject", "content"); break;
    }
  }

  QAction* RandomAction() {
    QList<QAction*> all = m_Window->ActionList1 + m_Window->ActionList2;
    std::vector<QAction*> usable;
    for (QAction* a : all)
      if (a->isEnabled() && a->isVisible() && a->objectName() != QStringLiteral("actSysExit")) usable.push_back(a);
    return usable.empty() ? nullptr : usable[static_cast<std::size_t>(Pick(static_cast<int>(usable.size())))];
  }

  // One of the grids the trader can see now, or nullptr.
  TKQColGrid* RandomGrid() {
    std::vector<TKQColGrid*> shown;
    for (TKQColGrid* g : std::initializer_list<TKQColGrid*>{
             m_Window->gridTick, m_Window->gridTickRef, m_Window->gridTrade, m_Window->gridPendTrade,
             m_Window->gridHist, m_Window->gridAccount, m_Window->gridNews})
      if (g && g->isVisible()) shown.push_back(g);
    return shown.empty() ? nullptr : shown[static_cast<std::size_t>(Pick(static_cast<int>(shown.size())))];
  }

  static QPoint RandomPoint(QWidget& w, std::mt19937& random) {
    const int width = std::max(1, w.width());
    const int height = std::max(1, w.height());
    return {std::uniform_int_distribution<int>(0, width - 1)(random),
            std::uniform_int_distribution<int>(0, height - 1)(random)};
  }

  // Mostly the centre of a cell of a row the grid shows, else anywhere.
  QPoint CellOrAnywhere(TKQColGrid& grid) {
    QAbstractItemModel* model = grid.model();
    if (model && model->rowCount() > 0 && model->columnCount() > 0 && Chance(70)) {
      const QRect cell = grid.visualRect(model->index(Pick(model->rowCount()), Pick(model->columnCount())));
      if (cell.isValid() && grid.viewport()->rect().contains(cell.center())) return cell.center();
    }
    return RandomPoint(*grid.viewport(), m_Random);
  }

  // Chooses an item of whatever pop-up menu is open, or closes it.
  void WorkOpenMenu() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(w);
      if (!menu || !menu->isVisible()) continue;
      std::vector<QAction*> items;
      for (QAction* a : menu->actions())
        if (a->isEnabled() && a->isVisible() && !a->isSeparator() && !a->menu() &&
            a->objectName() != QStringLiteral("actSysExit"))
          items.push_back(a);
      if (!items.empty() && Chance(70)) {
        QAction* chosen = items[static_cast<std::size_t>(Pick(static_cast<int>(items.size())))];
        menu->close();
        chosen->trigger();
      } else {
        menu->close();
      }
    }
  }

  void Step() {
    switch (Pick(10)) {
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
        const int how = Pick(10);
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
        QTest::keyClick(target, keys[static_cast<std::size_t>(Pick(static_cast<int>(keys.size())))]);
        break;
      }
      case 6: {
        TfrmStockChart* chart = m_Window->chartMng->ActiveChart();
        if (!chart) break;
        const QPoint from = RandomPoint(*chart, m_Random);
        const QPoint to = RandomPoint(*chart, m_Random);
        if (Chance(20)) {
          QContextMenuEvent event(QContextMenuEvent::Mouse, from, chart->mapToGlobal(from));
          QWidget* under = chart->childAt(from) ? chart->childAt(from) : chart;
          QApplication::sendEvent(under, &event);
          Pump(10);
          WorkOpenMenu();
          break;
        }
        QWidget* under = chart->childAt(from) ? chart->childAt(from) : chart;
        QTest::mousePress(under, Qt::LeftButton, {}, under->mapFrom(chart, from));
        QTest::mouseMove(under, under->mapFrom(chart, to));
        QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(chart, to));
        break;
      }
      case 7: {
        const std::vector<QTabWidget*> all = {m_Window->pgTicks, m_Window->pgCustInfo, m_Window->chartMng};
        QTabWidget* tabs = all[static_cast<std::size_t>(Pick(static_cast<int>(all.size())))];
        if (tabs && tabs->count() > 0) tabs->setCurrentIndex(Pick(tabs->count()));
        break;
      }
      case 8:
        if (Chance(50)) ServerEvent();
        else PokeWidget(*m_Window);  // tool buttons, chart tabs' close buttons, ...
        break;
      default: (void)Quote("EURUSD", 1.08 + Pick(100) / 10000.0); break;
    }
    Pump(Pick(30));
  }

  std::unique_ptr<TfrmExplorer> m_Window;
  std::shared_ptr<TDroppedReports> m_Reports;
  std::mt19937 m_Random;
  int m_Depth = 0;
  int m_Dialogs = 0;
  std::set<std::string> m_DialogNames;
  int m_Quits = 0;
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
  std::string names;
  for (const std::string& n : m_DialogNames) names += n + " ";
  RecordProperty("dialogs", m_Dialogs);
  RecordProperty("dialog_names", names);
}

}  // namespace
