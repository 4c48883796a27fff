// Report layouts, their template files, the filled report and its exports,
// on small hand-made datasets.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "client/UReportLayout.h"
#include "client/UReportRender.h"
#include "client/UStatements.h"
#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/DateTimeUtils.h"

namespace {

using F = TReportFormat;

// Expected texts are written as UTF-8 and compared as QString, while the report data carries GBK
// bytes made with the _gbk suffix, so a comparison also covers the conversion between the two.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// --- Formats ---------------------------------------------------------------------------

TEST(ReportFormats, ValuesShowAsTheirFormatSays) {
  TDateTime dt = 0;
  ASSERT_TRUE(EncodeDate(2026, 12, 18, dt));
  TDateTime tm = 0;
  // A date-time is whole days plus a fraction of a day, so dt + tm below is 2026-12-18 09:05:30.
  // The DateTime format drops the 30 seconds and the Date format drops the time.
  ASSERT_TRUE(EncodeTime(9, 5, 30, 0, tm));
  struct Case {
    // std::monostate is the value of an empty field and shows as an empty text in the last case.
    MemTable::TValue Value;
    F Format;
    // Only the Price cases set a pip size, which fixes the number of decimals: 1.234567 shows four
    // at 0.0001, two at 0.01 and one at 0.1. The other formats are given 0.
    double Unit;
    QString Shown;
  };
  const Case cases[] = {
      {-1234.5, F::Amount, 0, U("(1,234.50)")},
      {1234567.891, F::Amount, 0, U("1,234,567.89")},
      {-0.001, F::Amount, 0, U("0.00")},  // rounds to zero: no parentheses
      {int64_t{-20}, F::Amount, 0, U("(20.00)")},
      {1.234567, F::Price, 0.0001, U("1.2346")},
      {1.234567, F::Price, 0.01, U("1.23")},
      {1.234567, F::Price, 0.1, U("1.2")},
      {0.0, F::Price, 0.0001, U("")},  // no stop-loss
      {2.5, F::Lots, 0, U("2.50")},
      {int64_t{100000}, F::Integer, 0, U("100,000")},
      {dt + tm, F::DateTime, 0, U("2026-12-18 09:05")},
      {0.0, F::DateTime, 0, U("")},
      {dt + tm, F::Date, 0, U("2026-12-18")},
      {int64_t{0}, F::Side, 0, U("卖出")},
      {int64_t{1}, F::Side, 0, U("买入")},
      {std::string("DP"), F::FundType, 0, U("存款")},
      {std::string("dv"), F::FundType, 0, U("红利")},
      {std::string("ZZ"), F::FundType, 0, U("ZZ")},
      {std::string("张三"_gbk), F::Text, 0, U("张三")},
      {std::string("abc"), F::Amount, 0, U("abc")},  // a text is never taken for a number
      {std::monostate{}, F::Amount, 0, U("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown.toStdString());
    EXPECT_EQ(FormatReportValue(c.Value, c.Format, c.Unit, {}), c.Shown);
  }
  // The table above passes default options and gets the Chinese side words. Words set in the
  // options replace them.
  TReportRenderOptions words;
  words.SellText = "Sell";
  words.BuyText = "Buy";
  EXPECT_EQ(FormatReportValue(int64_t{1}, F::Side, 0, words), U("Buy"));
}

TEST(ReportFormats, FieldSumsAreNamesJoinedByPlusAndMinus) {
  std::vector<TFieldTerm> terms;
  ASSERT_TRUE(ParseFieldSum("Amount - CloseAmount+Comm", terms));
  // Each term keeps its sign as 1 or -1. The first name has no sign and counts as plus, and spaces
  // around a sign are skipped.
  EXPECT_EQ(terms, (std::vector<TFieldTerm>{{1, "Amount"}, {-1, "CloseAmount"}, {1, "Comm"}}));
  // Refused are an empty text, a sign with no name after it, a leading sign, a name that starts
  // with a digit and any character outside names, plus and minus. One bad part fails the whole
  // sum.
  for (const char* bad : {"", "Amount+", "1Amount", "Amount*2", "a;b", "Amount()", "+Amount"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseFieldSum(bad, terms));
  }
}

// --- Filling and rendering --------------------------------------------------------------

// A statement with a customer and two positions.
class ReportFill : public ::testing::Test {
 protected:
  // The name holds markup and the balance is negative, for the escaping and parentheses checks.
  // The customer table has to stay the first dataset, because an export test replaces it by index.
  // There is no dataset for history, pending orders or the company, and the tests of those cases
  // depend on that.
  void SetUp() override {
    m_Customer.FirstName = "<img src=x>&"_gbk;
    m_Customer.CustId = "800001";
    m_Customer.Balance = -1234.5;
    m_Data.DataSets.push_back({kDBCustomer, MakeCustomerTable(m_Customer)});
    auto bills = std::make_shared<MemTable>();
    // AddBill finds its fields by name, so the columns have to be defined before the first row is
    // added.
    TCustBills::DefineReportFields(*bills);
    bills->Open();
    // The two rows give the totals checked later: open amounts (300 - 100) + (200 - 0) = 400 and
    // MTMpl 12.5 - 40 = -27.5.
    AddBill(*bills, "B1", 300, 100, 12.5, 0.0001);
    AddBill(*bills, "B2", 200, 0, -40, 0.01);
    m_Data.DataSets.push_back({kDBCustBills, bills});
    // The two variables are day numbers: 46000 is 2025-12-09 and 46010 is ten days later.
    m_Data.Variables = {{kVarStartDt, 46000}, {kVarEndDt, 46010}};
  }
  // The price is the same in each row, so a difference in the shown price can only come from
  // dUnit. The row is complete once Post is called.
  static void AddBill(MemTable& t, const char* id, int amount, int closeAmount, double mtm, double unit) {
    t.Append();
    t.SetAsString(t.FieldByName("BillId"), id);
    t.SetAsInteger(t.FieldByName("Amount"), amount);
    t.SetAsInteger(t.FieldByName("CloseAmount"), closeAmount);
    t.SetAsFloat(t.FieldByName("MTMpl"), mtm);
    t.SetAsFloat(t.FieldByName("OpenPrice"), 1.234567);
    t.SetAsFloat(t.FieldByName("dUnit"), unit);
    t.Post();
  }
  // The result points into the given report, which must outlive it. ASSERT macros need a function
  // returning void, so a missing title is recorded with ADD_FAILURE and an empty static band is
  // returned to let the test run on.
  const TFilledBand& Band(const TFilledReport& r, const char* title) {
    for (const TFilledBand& b : r.Bands)
      if (b.Title == U(title)) return b;
    static TFilledBand none;
    ADD_FAILURE() << "no band " << title;
    return none;
  }

  TCustomerItem m_Customer;
  TReportData m_Data;
};

TEST_F(ReportFill, ServerTextsAreShownLiterally) {
  // The name travels through the whole chain: GBK in the customer row, text in the filled report,
  // escaped text in the HTML, and the same literal text again once Qt has parsed that HTML.
  TReportDocument doc(BuiltinAccountStatementLayout(), m_Data);
  const QString name = U("<img src=x>&");
  EXPECT_FALSE(doc.Html().contains(U("<img")));
  EXPECT_TRUE(doc.Html().contains(name.toHtmlEscaped()));
  EXPECT_TRUE(doc.Document().toPlainText().contains(name));
  EXPECT_EQ(doc.Filled().Sections[0].Lines[0].Value, name);
}

TEST_F(ReportFill, PricesFollowTheRowsPipSizeAndTotalsSumTheRows) {
  const TFilledReport r = FillReport(BuiltinAccountStatementLayout(), m_Data, {});
  const TFilledBand& open = Band(r, "持仓订单");
  ASSERT_EQ(open.Rows.size(), 2u);
  // Column 4 is the opening price. Both rows store 1.234567, and their own dUnit of 0.0001 and
  // 0.01 gives four and two decimals.
  EXPECT_EQ(open.Rows[0][4].Text, U("1.2346"));
  EXPECT_EQ(open.Rows[1][4].Text, U("1.23"));
  // MTMpl is a column: its total sits in it; the open amounts are no column.
  ASSERT_EQ(open.TotalsRow.size(), open.Columns.size());
  // Column 8 is MTMpl: 12.5 - 40 = -27.5, shown in parentheses. Negative is a separate flag on the
  // cell and has to agree with the text.
  EXPECT_EQ(open.TotalsRow[8].Text, U("(27.50)"));
  EXPECT_TRUE(open.TotalsRow[8].Negative);
  ASSERT_EQ(open.OtherTotals.size(), 2u);
  EXPECT_EQ(open.OtherTotals[1].Label, U("持仓金额"));
  // The closed part is taken off: 200 + 200 = 400, where a plain sum of Amount would give 500.
  EXPECT_EQ(open.OtherTotals[1].Value, U("400"));
  // The account figure from the customer row.
  EXPECT_EQ(r.Sections[2].Lines[0].Value, U("(1,234.50)"));
  EXPECT_TRUE(r.Sections[2].Lines[0].Negative);
}

TEST_F(ReportFill, AFailedQueryShowsItsErrorAndAMissingFieldAnEmptyCell) {
  // Error texts arrive in GBK like other server texts and are shown converted.
  m_Data.Failed.push_back({kDBHistoryList, "网络连接无效"_gbk});
  m_Data.Failed.push_back({kDBFundSummary, "汇总失败"_gbk});
  TReportLayout layout = BuiltinAccountStatementLayout();
  // Band 1 is the open positions, which do have rows. The unknown field is added as the last
  // column, so back() below reads its cell.
  layout.Bands[1].Columns.push_back({"Nope", "NoSuchField", F::Amount});
  TReportDocument doc(layout, m_Data);
  // A reference into doc, valid as long as doc lives.
  const TFilledReport& r = doc.Filled();
  const TFilledBand& closed = Band(r, "平仓交易");
  EXPECT_EQ(closed.Error, U("网络连接无效"));
  EXPECT_TRUE(closed.Rows.empty());
  EXPECT_TRUE(doc.Document().toPlainText().contains(U("查询失败：网络连接无效")));
  // The failed fund summary feeds a section, not a band, so its error is listed with that section
  // and the bands are not affected.
  EXPECT_EQ(r.Sections[1].Errors, QStringList{U("汇总失败")});
  // No failure, no rows: "no records", never an error.
  const TFilledBand& pending = Band(r, "委托订单");
  EXPECT_TRUE(pending.Error.isEmpty());
  EXPECT_TRUE(pending.Rows.empty());
  EXPECT_EQ(Band(r, "持仓订单").Rows[0].back().Text, QString());
}

TEST_F(ReportFill, FooterFillsTheStatementTextWithTheCompanyName) {
  auto company = std::make_shared<MemTable>();
  // The name is the table's only field, hence index 0 below. The field is added before the table
  // opens.
  company->AddField("CName", TFieldType::String, 100);
  company->Open();
  company->Append();
  company->SetAsString(0, "演示公司 %d %s"_gbk);  // placeholders in data stay text
  company->Post();
  m_Data.DataSets.push_back({kDBCompany, company});
  const TFilledReport r = FillReport(BuiltinAccountStatementLayout(), m_Data, {});
  ASSERT_EQ(r.Footer.size(), 2);  // the empty address line is left out
  EXPECT_EQ(r.Footer[1], U("本报表由 演示公司 %d %s 提供，仅供参考。"));
}

// --- Templates ----------------------------------------------------------------------------

// The debug log's lines, counted.
int LogLines() {
  // A log that cannot be opened counts as no lines, so the first line ever written still raises
  // the count by one. Lines end in CR LF, and an unfinished last line is not counted.
  QFile f(QString::fromStdString(GetLogFileName()));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return static_cast<int>(f.readAll().count("\r\n"));
}

TEST(ReportTemplates, BuiltInLayoutsReadBackEqual) {
  for (const TReportLayout& builtin : {BuiltinAccountStatementLayout(), BuiltinActivityStatementLayout()}) {
    TReportLayout read;
    std::string err;
    // Writing and reading have to agree on each part of the layout that its equality compares; a
    // part lost on the way shows up as a difference.
    ASSERT_TRUE(ReadReportTemplate(WriteReportTemplate(builtin), read, err)) << err;
    EXPECT_EQ(read, builtin);
  }
}

TEST(ReportTemplates, RefusedTemplatesGiveTheBuiltInLayoutAndOneLogLine) {
  QTemporaryDir dir;
  // A valid template of the other built-in layout is the base of the cut and the oversized case,
  // so that each has just one thing wrong with it.
  const std::string good = WriteReportTemplate(BuiltinActivityStatementLayout());
  std::string tooLarge = good;
  // The spaces go in front of an element, where XML allows them. The text stays well formed and
  // only its size is over the limit.
  tooLarge.insert(tooLarge.find("<page"), std::string(kMaxReportTemplateBytes, ' '));
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"not XML", "this is no XML at all"},
      {"not well formed", good.substr(0, good.size() / 2)},
      {"too large", tooLarge},
      {"another format", "<?xml version=\"1.0\"?><report><band dataset=\"DBFundList\"/></report>"},
      {"another version", "<dexaro-report version=\"2\"/>"},
      {"unknown element", "<dexaro-report version=\"1\"><script>x</script></dexaro-report>"},
      {"unknown attribute", "<dexaro-report version=\"1\"><band dataset=\"A\" src=\"http://x\"/></dexaro-report>"},
      {"document type",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<dexaro-report version=\"1\" title=\"&b;\"/>"},
      {"external entity",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><dexaro-report version=\"1\" title=\"&x;\"/>"},
      {"field that is no name",
       "<dexaro-report version=\"1\"><band dataset=\"A\"><column field=\"a b\"/></band></dexaro-report>"},
      {"text content", "<dexaro-report version=\"1\">hello</dexaro-report>"},
      {"control character", "<dexaro-report version=\"1\" title=\"a&#1;b\"/>"},
  };
  // The fallback is the account layout while the damaged files come from the activity layout, so a
  // half-read template would not compare equal to it.
  const TReportLayout builtin = BuiltinAccountStatementLayout();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one path, and each write replaces the file of the case before.
    const std::string path = dir.filePath(QStringLiteral("t_cs.dat")).toStdString();
    ASSERT_TRUE(WriteFileAtomic(path, c.Bytes));
    // The count is taken after the file is written and just before the load, so the one new line
    // has to come from the load.
    const int before = LogLines();
    EXPECT_EQ(LoadReportLayout(path, builtin), builtin);
    EXPECT_EQ(LogLines(), before + 1);
  }
}

TEST(ReportTemplates, AnEditedTemplateIsUsed) {
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("t_cs.dat")).toStdString();
  TReportLayout mine = BuiltinActivityStatementLayout();
  mine.Title = "我的报表"_gbk;
  // Keeps the first two columns. The fallback passed below is the other layout, so an equal result
  // can only come from the file.
  mine.Bands[0].Columns.resize(2);
  ASSERT_TRUE(WriteFileAtomic(path, WriteReportTemplate(mine)));
  EXPECT_EQ(LoadReportLayout(path, BuiltinAccountStatementLayout()), mine);
}

// --- Exports ------------------------------------------------------------------------------

class ReportExport : public ReportFill {
 protected:
  // The exports go to a temporary directory that is deleted together with the fixture.
  QString Path(const char* name) { return m_Dir.filePath(QString::fromLatin1(name)); }
  QByteArray Read(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty array, so the content checks fail instead of passing by
    // accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir m_Dir;
};

TEST_F(ReportExport, EveryFormatWritesItsFile) {
  m_Customer.Address = "北京; \"东城\""_gbk;
  // SetUp built the customer table before the address was set, so it is built again here. Index 0
  // is the customer dataset.
  m_Data.DataSets[0].Table = MakeCustomerTable(m_Customer);
  TReportDocument doc(BuiltinAccountStatementLayout(), m_Data);
  QString err;

  ASSERT_TRUE(doc.ExportPdf(Path("s.pdf"), err)) << err.toStdString();
  EXPECT_TRUE(Read(Path("s.pdf")).startsWith("%PDF"));

  ASSERT_TRUE(doc.ExportHtml(Path("s.html"), err)) << err.toStdString();
  const QString html = QString::fromUtf8(Read(Path("s.html")));
  EXPECT_TRUE(html.contains(U("&lt;img src=x&gt;&amp;")));
  EXPECT_TRUE(html.contains(U("charset=\"utf-8\"")));

  ASSERT_TRUE(doc.ExportCsv(Path("s.csv"), err)) << err.toStdString();
  const QByteArray csv = Read(Path("s.csv"));
  // The file starts with the UTF-8 byte order mark. Its three bytes are cut off before the lines
  // are split, or they would stick to the first line.
  ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
  const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
  // Semicolon is the separator. A value holding a semicolon or a quote is put in quotes and its
  // own quotes are doubled, while the customer name on the next line needs neither and stays as it
  // is.
  EXPECT_TRUE(lines.contains(U("地址;\"北京; \"\"东城\"\"\"")));
  EXPECT_TRUE(lines.contains(U("客户名称;<img src=x>&")));
  EXPECT_TRUE(lines.contains(U("订单号;商品;买卖;手数;开仓价;止损;现价;开仓时间;浮动盈亏")));

  ASSERT_TRUE(doc.ExportText(Path("s.txt"), err)) << err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(Read(Path("s.txt"))).contains(U("<img src=x>&")));
}

TEST_F(ReportExport, JpegPagesAreA4AndNumberedAfterTheFirst) {
  // Enough positions for more than one page.
  MemTable& bills = *m_Data.Find(kDBCustBills);
  // With the two rows of SetUp the band has 122 rows. They are added before the document is built
  // from the data.
  for (int i = 0; i < 120; ++i) AddBill(bills, "BX", 100, 0, i, 0.0001);
  TReportDocument doc(BuiltinAccountStatementLayout(), m_Data);
  // The test reads written[1] below, so it needs at least two pages.
  ASSERT_GE(doc.PageCount(), 2);
  QString err;
  QStringList written;
  ASSERT_TRUE(doc.ExportJpeg(Path("s.jpg"), err, &written)) << err.toStdString();
  ASSERT_EQ(written.size(), doc.PageCount());
  EXPECT_EQ(written[0], Path("s.jpg"));
  // The first page keeps the given name. Later pages get their number, counted from 2, in front of
  // the extension.
  EXPECT_EQ(written[1], Path("s_2.jpg"));
  for (const QString& page : written) {
    SCOPED_TRACE(page.toStdString());
    QImage image;
    ASSERT_TRUE(image.load(page, "JPG"));
    // A page 1240 pixels wide should be about 1240 * 297 / 210 = 1754 high. The tolerance leaves
    // room for rounding to whole pixels.
    EXPECT_NEAR(static_cast<double>(image.height()) / image.width(), 297.0 / 210.0, 0.01);
    EXPECT_EQ(image.width(), 1240);
  }
  // The dot in the directory name must not be taken for the start of an extension; without an
  // extension the number goes at the end.
  EXPECT_EQ(JpegPagePath(U("/x/a.b/report"), 3), U("/x/a.b/report_3"));
}

}  // namespace
