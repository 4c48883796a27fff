// Both statements from a data module logged in to the simulator with the
// practice account: a deposit, a trade opened and closed, a position and a
// pending order; the datasets in order, a failed history query, the templates
// of the program folder, and the report viewer.
#include "tests/support/AppDMSimSupport.h"
#include "tests/support/MemTableColumns.h"

#include <QFile>

#include <cmath>

#include "client/UClientTrading.h"
#include "records/UCustBills.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include <QTextDocument>
#include "client/UReportRender.h"
#include "client/UReportViewer.h"
#include "foundation/GbkText.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/FileUtil.h"

using namespace appdmtest;

namespace {

// The one loopback address is the host that is started, both halves of the distribution pair and
// the key into m_Hosts, so login and Dealer() meet the same simulated dealing host.
const std::string kA = "127.0.0.2";

// Shows nothing; keeps what it was given.
class RecordingViewer : public IReportViewer {
 public:
  // Copies the title and dataset names out of the report, so the tests can check them later
  // without keeping a reference to it.
  void ShowReport(const TReportDocument& report) override {
    Titles.push_back(report.Title());
    Names.push_back(report.Data().Names());
  }
  std::vector<QString> Titles;
  std::vector<std::vector<std::string>> Names;
};

class Statements : public AppDMSim {
 protected:
  // The hosts must run and the distribution must be written before Login, which finds its host
  // through them. A failed ASSERT here makes GoogleTest skip the test body, while TearDown still
  // runs.
  void SetUp() override {
    AppDMSim::SetUp();
    StartHosts({kA});
    WriteDistribution(m_Hosts.Distribution({{kA, kA}}));
    m_DM = std::make_unique<TAppDM>();
    int line = kLineAuto;
    int group = 0;
    std::string err;
    ASSERT_TRUE(m_DM->Login(kSimPracticeCustId, kSimPracticePassword, kAccountPractice, line, group, err)) << err;
    ASSERT_TRUE(m_DM->LoadSessionData(err)) << err;
    // The range brackets the moment of login on both sides, so trades made later in the test still
    // fall before m_End.
    m_Start = NowDateTime() - 1;
    m_End = NowDateTime() + 1;
  }
  // The viewer is installed globally, so it is taken out before the next test. The data module
  // goes before the base class tears down the simulator it talks to.
  void TearDown() override {
    SetReportViewer(nullptr);
    m_DM.reset();
    AppDMSim::TearDown();
  }

  SimDealing& Dealer() { return m_Hosts[kA].Dealing; }

  // An entry of 0 makes a market order, anything else a pending one: Order(1, "MO") gives
  // OpenPrice 0 and State 1, Order(0, "EL", 1.1000) gives State 2. An unknown product is reported
  // by EXPECT, because ASSERT cannot be used in a function that returns a value; the unit fields
  // then stay 0.
  TCustBillItem Order(int itype, const char* stype, double entry = 0) {
    std::shared_ptr<TProductItem> p;
    EXPECT_TRUE(m_DM->Products().FindBySymbol("EURUSD", p));
    TCustBillItem b;
    b.CustId = kSimPracticeCustId;
    b.Symbol = "EURUSD";
    b.itype = itype;
    b.stype = stype;
    b.dUnit = p ? p->dUnit : 0;
    b.UnitSize = p ? p->DAmount : 0;
    b.Qty = 1;
    b.Amount = b.UnitSize;
    b.Leverage = m_DM->Customer().Leverage;
    b.OpenPrice = entry;
    b.State = entry == 0 ? 1 : 2;
    return b;
  }

  // A deposit, a buy closed at a profit, a buy left open and a pending sell limit.
  void Trade() {
    std::string err;
    TCustBills& open = m_DM->CustBills();
    Dealer().Deposit(kSimPracticeCustId, 5000);
    ASSERT_TRUE(m_DM->ClientTrading().NewOrder(Order(1, "MO"), err)) << err;
    // A successful NewOrder does not mean the position is listed yet. At(0) may only be read once
    // the list has been seen to hold it.
    ASSERT_TRUE(WaitFor([&] { return open.Count() == 1; }));
    // Copied, not referenced, because the position leaves the list when it is closed.
    const std::string firstId = open.At(0).BillId;
    ASSERT_TRUE(m_Hosts.Market.SetQuote("EURUSD", 1.0900));
    TCustBillItem close;
    // The closing order starts as a copy of the position, then gets an empty BillId of its own,
    // the opposite side (0 against the buy's 1) and RefBillId as its link to the position.
    close.Assign(open.At(0));
    close.BillId.clear();
    close.stype = "CT";
    close.itype = 0;
    close.RefBillId = firstId;
    ASSERT_TRUE(m_DM->ClientTrading().CloseOrder(close, err)) << err;
    ASSERT_TRUE(WaitFor([&] { return open.Count() == 0; }));
    ASSERT_TRUE(m_DM->ClientTrading().NewOrder(Order(1, "MO"), err)) << err;
    // The limit of 1.1000 lies above the quote of 1.0900 set earlier, so the sell is not filled
    // and stays in PendBills.
    ASSERT_TRUE(m_DM->ClientTrading().NewOrder(Order(0, "EL", 1.1000), err)) << err;
    ASSERT_TRUE(WaitFor([&] { return open.Count() == 1 && m_DM->PendBills().Count() == 1; }));
    m_ClosedId = firstId;
  }

  // The texts of a column of a dataset.
  static std::vector<std::string> Column(const TReportDocument& doc, const char* dataSet, const char* field) {
    return ColumnTexts(doc.Data().Find(dataSet), field);
  }

  std::unique_ptr<TAppDM> m_DM;
  double m_Start = 0;
  double m_End = 0;
  // BillId of the position Trade() closed; the history row must carry it as OPENBILLID.
  std::string m_ClosedId;
};

TEST_F(Statements, AccountStatementHoldsTheClosedTradeThePositionAndThePendingOrder) {
  Trade();
  const auto doc = m_DM->PrepareStatement(m_Start, m_End);
  ASSERT_TRUE(doc);
  // Vectors compare element by element, so this fixes the order of the datasets as well as their
  // presence.
  EXPECT_EQ(doc->Data().Names(), (std::vector<std::string>{kDBCompany, kDBCustomer, kDBFundSummary, kDBHistoryList,
                                                           kDBCustBills, kDBCustPendBills}));
  EXPECT_TRUE(doc->Data().Failed.empty());
  EXPECT_EQ(Column(*doc, kDBHistoryList, "OPENBILLID"), std::vector<std::string>{m_ClosedId});
  EXPECT_EQ(Column(*doc, kDBHistoryList, "TradeNum"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(*doc, kDBCustBills, "BillId"), std::vector<std::string>{m_DM->CustBills().At(0).BillId});
  EXPECT_EQ(Column(*doc, kDBCustPendBills, "stype"), std::vector<std::string>{"EL"});
  // The product name replaced the symbol in the report only.
  const std::string name = m_DM->Products().GetProductName("EURUSD");
  EXPECT_EQ(Column(*doc, kDBCustBills, "Symbol"), std::vector<std::string>{name});
  EXPECT_EQ(m_DM->CustBills().At(0).Symbol, "EURUSD");
  EXPECT_EQ(doc->Layout(), BuiltinAccountStatementLayout());
  EXPECT_GE(doc->PageCount(), 1);
}

TEST_F(Statements, ActivityStatementListsTheDepositAndTheProfit) {
  Trade();
  const auto doc = m_DM->PrepareTradeReport(m_Start, m_End);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Data().Names(), (std::vector<std::string>{kDBCompany, kDBCustomer, kDBFundSummary, kDBFundList}));
  const std::vector<std::string> types = Column(*doc, kDBFundList, "Fundtype");
  // Only presence is checked; the order of the entries and any further ones are left open.
  EXPECT_NE(std::find(types.begin(), types.end(), "DP"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "PL"), types.end());
  const TFilledReport& r = doc->Filled();
  EXPECT_EQ(r.Title, QStringLiteral("活动报表"));
  // ASSERT rather than EXPECT, because the next line indexes the first band.
  ASSERT_EQ(r.Bands.size(), 1u);
  EXPECT_FALSE(r.Bands[0].Rows.empty());
}

TEST_F(Statements, AFailedHistoryQueryLeavesItsDatasetOutAndTheReportSaysSo) {
  SimFault fault;
  fault.ErrorCode = 10001;
  // The fault has to be scripted before the statement is prepared, since that call sends the
  // history query.
  Dealer().ScriptReply(kSimMsgHistory, fault);
  const auto doc = m_DM->PrepareStatement(m_Start, m_End);
  ASSERT_TRUE(doc);
  // Only the history list drops out from between fund summary and positions; the others keep their
  // order, even though no trade was made.
  EXPECT_EQ(doc->Data().Names(),
            (std::vector<std::string>{kDBCompany, kDBCustomer, kDBFundSummary, kDBCustBills, kDBCustPendBills}));
  ASSERT_NE(doc->Data().Failure(kDBHistoryList), nullptr);
  const QString err = GbkToQString(doc->Data().Failure(kDBHistoryList)->ErrText);
  // With an empty error text the last check would pass on the prefix alone.
  EXPECT_FALSE(err.isEmpty());
  EXPECT_TRUE(doc->Document().toPlainText().contains(QStringLiteral("查询失败：") + err));
}

TEST_F(Statements, EachStatementUsesItsOwnTemplate) {
  TReportLayout mine = BuiltinActivityStatementLayout();
  mine.Title = "我的活动报表"_gbk;
  // Written after login and still expected below, so the template is read when a report is
  // prepared, not when the data module starts. Only the title differs from the built-in layout,
  // which is enough for the comparison to tell them apart.
  ASSERT_TRUE(WriteFileAtomic(TAppDM::ReportTemplatePath(kReportCustTrade), WriteReportTemplate(mine)));
  EXPECT_EQ(TAppDM::ReportTemplatePath(kReportCustTrade), File("zqv_RptCustTrade_cs.dat"));
  EXPECT_EQ(m_DM->PrepareTradeReport(m_Start, m_End)->Layout(), mine);
  EXPECT_EQ(m_DM->PrepareStatement(m_Start, m_End)->Layout(), BuiltinAccountStatementLayout());
}

TEST_F(Statements, DebugConfigurationWritesTheTemplateOnceAndStillShowsTheReport) {
  SetDebugConfiguration(true);
  auto viewer = std::make_shared<RecordingViewer>();
  SetReportViewer(viewer);
  const std::string path = TAppDM::ReportTemplatePath(kReportCustSingle);
  m_DM->ShowStatement(m_Start, m_End);
  ASSERT_TRUE(FileExists(path));
  TReportLayout written;
  std::string bytes;
  std::string err;
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  ASSERT_TRUE(ReadReportTemplate(bytes, written, err)) << err;
  EXPECT_EQ(written, BuiltinAccountStatementLayout());
  // An edited template is never overwritten, and it is used.
  TReportLayout edited = written;
  // Dropping a band makes the file differ from the built-in layout, so a second write by
  // ShowStatement would show in the byte comparison.
  edited.Bands.pop_back();
  ASSERT_TRUE(WriteFileAtomic(path, WriteReportTemplate(edited)));
  m_DM->ShowStatement(m_Start, m_End);
  ASSERT_TRUE(ReadFileBytes(path, bytes));
  EXPECT_EQ(bytes, WriteReportTemplate(edited));
  EXPECT_EQ(viewer->Titles.size(), 2u);
  // Showing one kind of statement writes that kind's template only.
  EXPECT_FALSE(FileExists(TAppDM::ReportTemplatePath(kReportCustTrade)));
}

TEST_F(Statements, ShowCallsTheInstalledViewerOnce) {
  auto viewer = std::make_shared<RecordingViewer>();
  SetReportViewer(viewer);
  m_DM->ShowStatement(m_Start, m_End);
  ASSERT_EQ(viewer->Titles.size(), 1u);
  EXPECT_EQ(viewer->Titles[0], QStringLiteral("客户报表"));
  // The same six datasets as in the account statement test, although nothing was traded here:
  // empty lists are still included.
  EXPECT_EQ(viewer->Names[0].size(), 6u);
  m_DM->ShowTradeReport(m_Start, m_End);
  ASSERT_EQ(viewer->Titles.size(), 2u);
  EXPECT_EQ(viewer->Titles[1], QStringLiteral("活动报表"));
  // Outside debug configuration no template is written.
  EXPECT_FALSE(FileExists(TAppDM::ReportTemplatePath(kReportCustSingle)));
}

}  // namespace
