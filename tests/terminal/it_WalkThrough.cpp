// One trader's session through the real windows, as the program runs it: the
// simulator in process, the real login window, the main window shown by the
// session and driven through its actions, every dialog worked by hand through
// the dialog driver, message boxes and the report viewer recorded. Each step
// saves a picture (SaveShot) of what the trader sees.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/AppDMSimSupport.h"
#include "foundation/ui/DialogRunner.h"
#include "foundation/FrameCompression.h"
#include "foundation/GbkText.h"
#include "tests/support/MemTableColumns.h"
#include "tests/support/RecordingServices.h"
#include "tests/support/SaveShot.h"
#include "simulator/SimDealing.h"
#include "simulator/SimFraming.h"
#include "client/UAppDM.h"
#include "client/UClientTrading.h"
#include "records/UCustBills.h"
#include "records/UProducts.h"
#include "terminal/DecimalSpinEdit.h"
#include "client/UReportRender.h"
#include "client/UReportViewer.h"
#include "client/UStatements.h"
#include "client/WaitLoop.h"
#include "chart/GP.h"
#include "chart/UKQChartXMng.h"
#include "terminal/UAccountPwd.h"
#include "terminal/UAccountRpt.h"
#include "terminal/UExplorer.h"
#include "terminal/UKQOrderGridS.h"
#include "terminal/UKQPendOrderGridS.h"
#include "terminal/UKQRateGrid.h"
#include "terminal/UOrderNewDlg.h"
#include "terminal/UTerminalEntry.h"
#include "terminal/UTerminalLook.h"
#include "terminal/UloginX.h"

namespace {

using appdmtest::kSimDealingEndpoint;
using appdmtest::SimHost;

constexpr const char* kHost = "127.0.0.2";
constexpr const char* kNewPassword = "walk42";
constexpr int kStepMs = 30000;
constexpr double kPendingDistance = 0.0050;

// Keeps every report it is handed instead of showing it.
class TKeptReports : public IReportViewer {
 public:
  void ShowReport(const TReportDocument& report) override {
    Titles.push_back(report.Title());
    Bills.push_back(ColumnTexts(report.Data().Find(kDBCustBills), "BillId"));
    Pending.push_back(ColumnTexts(report.Data().Find(kDBCustPendBills), "BillId"));
  }
  std::vector<QString> Titles;
  std::vector<std::vector<std::string>> Bills;
  std::vector<std::vector<std::string>> Pending;
};

class WalkThrough : public appdmtest::AppDMSim {
 protected:
  void SetUp() override {
    AppDMSim::SetUp();
    StartHosts({kHost});
    WriteDistribution(m_Hosts.Distribution({{kHost, kHost}}));
    // The indicator library the program ships; no chart template, so every
    // chart opens with the moving average.
    const QString library = QString::fromStdString(File("Chart.ind"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DEXARO_SOURCE_DIR "/resources/shipped/Chart.ind"), library));
    m_Hosts.Market.Start(100);
    SetExplorerIdleMsForTests(200);
    m_Services = std::make_unique<TRecordingServices>();
    m_Reports = std::make_shared<TKeptReports>();
    SetReportViewer(m_Reports);
    ApplyTerminalLook(*qApp);
  }
  void TearDown() override {
    SetDialogDriverForTests({});
    SetReportViewer(nullptr);
    m_Hosts.Market.Stop();
    SetShuttingDown(false);
    SetExplorerIdleMsForTests(0);
    m_Services.reset();
    AppDMSim::TearDown();
  }

  SimHost& Host() { return m_Hosts[kHost]; }
  TRecordingMessageBoxes& Boxes() { return m_Services->Boxes(); }

  // Frames the dealing server received, and those of one message id.
  int DealingFrames() const {
    const auto& received = m_Hosts.Hosts.at(kHost)->Server.Received();
    return static_cast<int>(std::count_if(received.begin(), received.end(),
                                          [](const SimFrame& f) { return f.Endpoint == kSimDealingEndpoint; }));
  }
  std::vector<QByteArray> Bodies(std::int16_t msgId) {
    std::vector<QByteArray> out;
    for (const SimFrame& f : Host().Server.Received()) {
      const auto m = SimParseTrade(f.Payload);
      if (f.Endpoint == kSimDealingEndpoint && m && m->MsgId == msgId) out.push_back(m->Body);
    }
    return out;
  }

  // The login window: the practice account, the agreement, the login button.
  static int WorkLogin(TfrmLoginX& login) {
    login.show();
    login.cmbtype->setCurrentIndex(kAccountPractice);
    login.cmbUser->setEditText(QString::fromLatin1(kSimPracticeCustId));
    login.edtPwd->setText(QString::fromLatin1(kSimPracticePassword));
    if (login.chbConfirm->isVisibleTo(&login)) login.chbConfirm->setChecked(true);
    SaveShot(login, "walk_01_login");
    QTest::mouseClick(login.BitBtn4, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !login.isVisible() || !login.Busy(); }, kStepMs));
    return login.result();
  }

  // The new-order dialog: the market page sends at the shown price, the
  // pending page at its proposed entry price; the receipt is shown, then closed.
  int WorkOrder(TfrmOrderNewDlg& dlg) {
    dlg.show();
    const bool pending = dlg.PageControl1->currentIndex() == 1;
    if (pending) {
      // A buy stop well above the moving market, so the price cannot catch
      // up with the distance rule before the order is checked.
      std::shared_ptr<TProductItem> product;
      EXPECT_TRUE(AppDM && AppDM->Products().FindBySymbol("EURUSD", product));
      if (product) dlg.edtStopLimit->SetValue(product->Ask + kPendingDistance);
      SaveShot(dlg, "walk_05_pending_order");
      QTest::mouseClick(dlg.RzButton1, Qt::LeftButton);
    } else {
      EXPECT_TRUE(WaitFor([&] { return !dlg.lblSell0->text().isEmpty(); }, kStepMs));
      SaveShot(dlg, "walk_03_market_order");
      QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
    }
    EXPECT_TRUE(WaitFor([&] { return dlg.PageControl1->currentIndex() == 4; }, kStepMs));
    SaveShot(dlg, pending ? "walk_05_pending_receipt" : "walk_03_market_receipt");
    (pending ? m_PendingReceipt : m_MarketReceipt) = dlg.Label26->text();
    QTest::mouseClick(dlg.RzButton5, Qt::LeftButton);
    return dlg.result();
  }

  // The period dialog is confirmed with its defaults.
  static int WorkReportPeriod(TfrmAccountRpt& dlg) {
    dlg.show();
    SaveShot(dlg, "walk_07_report_period");
    QTest::mouseClick(&dlg.AdvGlowButton4(), Qt::LeftButton);
    return dlg.result();
  }

  static int WorkPassword(TfrmAccountPwd& dlg) {
    dlg.show();
    dlg.Edit1->setText(QString::fromLatin1(kSimPracticePassword));
    dlg.Edit2->setText(QString::fromLatin1(kNewPassword));
    dlg.Edit3->setText(QString::fromLatin1(kNewPassword));
    SaveShot(dlg, "walk_08_password");
    QTest::mouseClick(dlg.btnOk2, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, kStepMs));
    return dlg.result();
  }

  int WorkDialog(QDialog& dialog) {
    ++m_Dialogs;
    if (auto* login = dynamic_cast<TfrmLoginX*>(&dialog)) return WorkLogin(*login);
    if (auto* order = dynamic_cast<TfrmOrderNewDlg*>(&dialog)) return WorkOrder(*order);
    if (auto* period = dynamic_cast<TfrmAccountRpt*>(&dialog)) return WorkReportPeriod(*period);
    if (auto* password = dynamic_cast<TfrmAccountPwd*>(&dialog)) return WorkPassword(*password);
    ADD_FAILURE() << "unexpected dialog " << dialog.metaObject()->className();
    return QDialog::Rejected;
  }

  std::unique_ptr<TRecordingServices> m_Services;
  std::shared_ptr<TKeptReports> m_Reports;
  QString m_MarketReceipt;
  QString m_PendingReceipt;
  int m_Dialogs = 0;
};

// The action of the window with this object name; fails the test without one.
QAction* Action(TfrmExplorer& window, const char* name) {
  auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
  EXPECT_NE(action, nullptr) << name;
  return action;
}

TEST_F(WalkThrough, ATradersSessionFromLoginToExit) {
  SetDialogDriverForTests([this](QDialog& dialog) { return WorkDialog(dialog); });
  QPointer<TfrmExplorer> shown;
  int framesAtQuestion = -1;
  Boxes().WhileShown = [&](const std::string&) { framesAtQuestion = DealingFrames(); };

  TTerminalHooks hooks;  // the real login window
  hooks.MainWindowShown = [&](TfrmExplorer& window) {
    shown = &window;
    window.showNormal();
    window.resize(1280, 800);
  };
  hooks.Loop = [&]() -> int {
    if (!shown) return 1;
    TfrmExplorer& window = *shown;
    TAppDM& dm = window.AppDM();

    // The quote board shows prices.
    const bool quoted = WaitFor(
        [&] {
          if (!window.Started() || window.gridTick->DataRowCount() == 0) return false;
          for (int r = 0; r < window.gridTick->DataRowCount(); ++r)
            if (window.gridTick->GetDataCell(TKQRateGrid::kColBid, r).empty()) return false;
          return true;
        },
        kStepMs);
    EXPECT_TRUE(quoted) << "no prices on the quote board";
    SaveShot(window, "walk_02_quotes");

    // A double-click on the EURUSD ask opens the order dialog; submitted, its
    // receipt shown and closed, the position is in the grid and the book.
    const int row = window.gridTick->FindSymbolRow("EURUSD");
    EXPECT_GE(row, 0);
    const QRect cell = window.gridTick->visualRect(window.gridTick->model()->index(row, TKQRateGrid::kColAsk));
    QTest::mouseClick(window.gridTick->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(window.gridTick->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(m_MarketReceipt.startsWith(QString::fromUtf8("市价订单 #"))) << m_MarketReceipt.toStdString();
    EXPECT_TRUE(WaitFor([&] { return window.gridTrade->DataRowCount() == 1; }, kStepMs));
    const auto positions = Host().Dealing.Positions(kSimPracticeCustId);
    EXPECT_EQ(positions.size(), 1u);
    EXPECT_EQ(dm.CustBills().Count(), 1);
    const std::string positionId = positions.empty() ? std::string() : positions[0].BillId;
    SaveShot(window, "walk_04_position");

    // 委托订单 on the selected symbol, at the dialog's proposed entry price.
    EXPECT_EQ(window.SelectedSymbol(), "EURUSD");
    if (QAction* pend = Action(window, "actTradePend_New")) pend->trigger();
    EXPECT_TRUE(m_PendingReceipt.startsWith(QString::fromUtf8("预约订单 #"))) << m_PendingReceipt.toStdString();
    EXPECT_TRUE(WaitFor([&] { return window.gridPendTrade->DataRowCount() == 1; }, kStepMs));
    const auto pendingOrders = Host().Dealing.PendingOrders(kSimPracticeCustId);
    EXPECT_EQ(pendingOrders.size(), 1u);
    window.pgCustInfo->setCurrentWidget(window.tbsPendTrade);
    SaveShot(window, "walk_06_pending");
    window.pgCustInfo->setCurrentWidget(window.tbsTrade);

    // 图表: the selected symbol's chart opens in a tab, with bars and the
    // moving average of the template.
    auto* charts = window.pnChart->findChild<TKQChartXMng*>();
    EXPECT_NE(charts, nullptr);
    if (QAction* chart = Action(window, "actChart")) chart->trigger();
    if (charts) {
      EXPECT_TRUE(WaitFor(
          [&] {
            TfrmStockChart* active = charts->ActiveChart();
            return active && active->SymbolCode() == "EURUSD" && active->Loaded() && active->Chart().BarCount() > 0;
          },
          kStepMs));
      if (TfrmStockChart* active = charts->ActiveChart()) {
        EXPECT_EQ(active->Chart().IndicatorNames(), std::vector<std::string>{"MA"});
      }
    }
    SaveShot(window, "walk_06_chart");

    // 客户报表 with the period dialog's defaults: the statement holds the
    // position and the pending order.
    if (QAction* report = Action(window, "actAccountRpt1")) report->trigger();
    EXPECT_EQ(m_Reports->Titles.size(), 1u);
    if (!m_Reports->Titles.empty()) {
      EXPECT_EQ(m_Reports->Titles[0], QString::fromUtf8("客户报表"));
      EXPECT_EQ(m_Reports->Bills[0], std::vector<std::string>{positionId});
      EXPECT_EQ(m_Reports->Pending[0].size(), 1u);
    }

    // 设置密码: message 20 with the new password's hash, then the success text.
    if (QAction* password = Action(window, "actAccountPwd")) password->trigger();
    const auto bodies = Bodies(kSimMsgChangePassword);
    EXPECT_EQ(bodies.size(), 1u);
    if (!bodies.empty()) {
      const auto expected = MakePasswordBody(kSimPracticeCustId, 0, PasswordHash(kNewPassword));
      EXPECT_EQ(bodies[0], QByteArray(expected.data(), static_cast<qsizetype>(expected.size())));
    }
    EXPECT_NE(std::find(Boxes().Infos.begin(), Boxes().Infos.end(), Utf8ToGbk("修改密码成功。")), Boxes().Infos.end());
    SaveShot(window, "walk_09_before_exit");

    // 退出系统, answered Yes: the window closes through the quit path, which
    // ends the real event loop.
    QAction* exitAction = Action(window, "actSysExit");
    if (!exitAction) return 1;
    QTimer::singleShot(0, exitAction, &QAction::trigger);
    QTimer::singleShot(kStepMs, [] { QCoreApplication::exit(3); });  // a loop that would not end
    return QApplication::exec();
  };

  EXPECT_EQ(RunTerminalSession(hooks), 0);
  EXPECT_EQ(m_Dialogs, 5);  // login, two orders, report period, password
  EXPECT_TRUE(IsShuttingDown());
  EXPECT_TRUE(shown.isNull());
  EXPECT_EQ(AppDM, nullptr);
  ASSERT_EQ(Boxes().Questions.size(), 1u);
  // Nothing reached the dealing server after the close question.
  EXPECT_GE(framesAtQuestion, 0);
  EXPECT_EQ(DealingFrames(), framesAtQuestion);
}

}  // namespace
