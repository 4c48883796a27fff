// The statement preview window: its export buttons write their files through
// the file chooser, a cancelled choice writes nothing, and the window runs as
// the report viewer through the modal runner.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "records/UCustBills.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "client/UReportRender.h"
#include "client/UReportViewer.h"
#include "foundation/GbkText.h"
#include "foundation/ui/DialogRunner.h"
#include "terminal/UReportPreview.h"

namespace {

// Answers every question with a file of the suggested name in its folder
// (or with nothing when Folder is empty) and keeps the questions.
class RecordingChooser : public IReportFileChooser {
 public:
  // The question is recorded before the folder is looked at, so a cancelled choice is counted too.
  // The three parts are joined with bars, which lets a test match the end of an entry such as
  // "|客户报表.pdf|PDF (*.pdf)".
  QString ChooseSaveFile(QWidget*, const QString& caption, const QString& suggestedName,
                         const QString& filter) override {
    Questions << caption + QLatin1Char('|') + suggestedName + QLatin1Char('|') + filter;
    return Folder.isEmpty() ? QString() : QDir(Folder).filePath(suggestedName);
  }
  QString Folder;
  QStringList Questions;
};

// An account statement of one customer and one position.
std::unique_ptr<TReportDocument> SmallStatement() {
  TCustomerItem customer;
  customer.CustId = "800001";
  customer.FirstName = "王小明"_gbk;
  customer.Balance = 100000;
  TCustBills bills(TCustBills::kModeOpen);
  // A single position keeps the statement to one page, and the page text "第 1 / 1 页" in the tests
  // below depends on that.
  auto b = bills.AddBill("DX10000001");
  b->Symbol = "EURUSD";
  b->itype = 1;
  b->Amount = 100000;
  b->OpenPrice = 1.0852;
  b->dUnit = 0.0001;
  b->MTMpl = -12.5;
  TProducts products;
  TReportData data;
  data.DataSets.push_back({kDBCustomer, MakeCustomerTable(customer)});
  data.DataSets.push_back({kDBCustBills, MakeBillsTable(bills, products)});
  data.Variables = {{kVarStartDt, 46000}, {kVarEndDt, 46010}};
  return std::make_unique<TReportDocument>(BuiltinAccountStatementLayout(), std::move(data));
}

class ReportPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Dir.isValid());
    m_Chooser->Folder = m_Dir.path();
    SetReportFileChooser(m_Chooser);
  }
  // The chooser, viewer and dialog driver are set through free functions and outlive the fixture,
  // so they are reset here. Otherwise a later test could be answered with a path in this test's
  // deleted folder.
  void TearDown() override {
    SetReportFileChooser(nullptr);
    SetReportViewer(nullptr);
    SetDialogDriverForTests({});
  }
  // A file that cannot be opened reads as empty bytes, so one check for non-empty content covers
  // both a missing file and an empty one.
  QByteArray Read(const QString& name) {
    QFile f(m_Dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir m_Dir;
  std::shared_ptr<RecordingChooser> m_Chooser = std::make_shared<RecordingChooser>();
  std::unique_ptr<TReportDocument> m_Report = SmallStatement();
};

TEST_F(ReportPreview, EachExportButtonWritesItsFileThroughTheChooser) {
  TfrmReportPreview window;
  window.Prepare(*m_Report);
  window.show();
  EXPECT_EQ(window.Preview()->pageCount(), m_Report->PageCount());
  EXPECT_EQ(window.PageText(), QStringLiteral("第 1 / 1 页"));

  const QString base = QStringLiteral("客户报表");
  struct Case {
    TReportExport Kind;
    const char* Suffix;
  };
  const Case cases[] = {{TReportExport::Pdf, ".pdf"},
                        {TReportExport::Html, ".html"},
                        {TReportExport::Csv, ".csv"},
                        {TReportExport::Text, ".txt"},
                        {TReportExport::Jpeg, ".jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Suffix);
    QToolButton* button = window.ExportButton(c.Kind);
    ASSERT_NE(button, nullptr);
    // The file is read right after the click with no event loop in between, so the export has to
    // finish inside the click handler.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(Read(base + QLatin1String(c.Suffix)).isEmpty());
  }
  // The count is asserted first because the next line indexes the list. Questions arrive in the
  // order of the cases, so entry 0 belongs to the PDF button.
  ASSERT_EQ(m_Chooser->Questions.size(), 5);
  EXPECT_TRUE(m_Chooser->Questions[0].contains(QStringLiteral("|客户报表.pdf|PDF (*.pdf)")));
  // Content is checked per format: the PDF header, the customer's name decoded as UTF-8, the UTF-8
  // byte order mark of the CSV, and a JPEG that really decodes.
  EXPECT_TRUE(Read(base + ".pdf").startsWith("%PDF"));
  EXPECT_TRUE(QString::fromUtf8(Read(base + ".html")).contains(QStringLiteral("王小明")));
  EXPECT_TRUE(Read(base + ".csv").startsWith("\xEF\xBB\xBF"));
  QImage page;
  EXPECT_TRUE(page.loadFromData(Read(base + ".jpg"), "JPG"));
}

TEST_F(ReportPreview, ACancelledChoiceWritesNothing) {
  // With no folder the chooser answers with an empty name, which stands for a cancelled choice.
  m_Chooser->Folder.clear();
  TfrmReportPreview window;
  window.Prepare(*m_Report);
  EXPECT_FALSE(window.Export(TReportExport::Pdf));
  EXPECT_EQ(m_Chooser->Questions.size(), 1);
  EXPECT_TRUE(QDir(m_Dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ReportPreview, TheInstalledPreviewIsTheReportViewer) {
  InstallReportPreview();
  int runs = 0;
  QString pages;
  // The driver stands in for the user while the modal runner has the dialog: it shows the window,
  // presses the close button and hands back the result.
  SetDialogDriverForTests([&](QDialog& dialog) {
    ++runs;
    auto* window = dynamic_cast<TfrmReportPreview*>(&dialog);
    EXPECT_NE(window, nullptr);
    // EXPECT does not stop the lambda, so this return keeps a null window from being used below.
    if (!window) return static_cast<int>(QDialog::Rejected);
    window->show();
    pages = window->PageText();
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    return dialog.result();
  });
  ShowReportDocument(*m_Report);
  // The checks inside the driver prove nothing if it never ran, so the number of runs is verified
  // as well.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(pages, QStringLiteral("第 1 / 1 页"));
}

}  // namespace
