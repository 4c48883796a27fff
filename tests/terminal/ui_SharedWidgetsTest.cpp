// The shared widget pieces of the terminal's windows: form translation, the
// decimal price editor and the safe rich-text viewer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "foundation/GbkText.h"
#include "records/USYSResources.h"
#include "terminal/DecimalSpinEdit.h"
#include "terminal/FormTranslation.h"
#include "terminal/SafeTextBrowser.h"
#include "tests/support/RecordingServices.h"

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Scanning the whole table makes duplicates visible: a key added twice gives 2, which a lookup by
// key would not reveal.
int RecordsOf(const TSYSResources& table, const std::string& section, const std::string& key) {
  int n = 0;
  for (int i = 0; i < table.Count(); ++i) {
    const TResItem& r = table.At(i);
    if (GbkSameText(r.ClassId, section) && GbkSameText(r.ResID, key)) ++n;
  }
  return n;
}

// A small form with every kind of caption the walk knows, and the cases it
// must leave alone.
struct SmallForm {
  // The form is a member and directly or indirectly the parent of everything created here, so it
  // deletes the parts and the raw pointers stay valid as long as the SmallForm does.
  SmallForm() {
    form.setObjectName("frmSmall");
    form.setWindowTitle(Q("小窗口"));
    auto* layout = new QVBoxLayout(&form);
    label = new QLabel(Q("账号"), &form);
    label->setObjectName("Label1");
    layout->addWidget(label);
    fixed = new QLabel("B0001", &form);
    fixed->setObjectName("Label25");
    SetObjectTag(*fixed, 99);
    layout->addWidget(fixed);
    unnamed = new QLabel(Q("无名"), &form);
    layout->addWidget(unnamed);
    button = new QPushButton(Q("确定"), &form);
    button->setObjectName("btnOK");
    layout->addWidget(button);
    group = new QGroupBox(Q("选项"), &form);
    group->setObjectName("GroupBox1");
    layout->addWidget(group);
    action = new QAction(Q("刷新"), &form);
    action->setObjectName("actRefresh");
    // What marks this action as a separator is its text "-"; setSeparator is not called.
    separator = new QAction("-", &form);
    separator->setObjectName("N1");
    tool = new QToolButton(&form);
    tool->setObjectName("ToolButton1");
    // Qt copies the action's text to the button and updates it when the action changes, so
    // translating actRefresh also changes what the button shows.
    tool->setDefaultAction(action);
    layout->addWidget(tool);
    menu = new QMenu(Q("文件"), &form);
    menu->setObjectName("mnuFile");
    tabs = new QTabWidget(&form);
    tabs->setObjectName("PageControl1");
    // The page starts without a parent; addTab gives it to the tab widget. Its caption lives in
    // the tab, not in the page.
    auto* page = new QWidget;
    page->setObjectName("tbsOne");
    tabs->addTab(page, Q("第一页"));
    layout->addWidget(tabs);
    emptyLabel = new QLabel(&form);
    emptyLabel->setObjectName("Label9");
    layout->addWidget(emptyLabel);
    // A dialog with a parent is still a window of its own, yet its label is a descendant of the
    // form. This checks that the walk stops at child windows.
    child = new QDialog(&form);
    child->setObjectName("frmChild");
    childLabel = new QLabel(Q("子窗口"), child);
    childLabel->setObjectName("Label1x");
  }
  QWidget form;
  QLabel* label;
  QLabel* fixed;
  QLabel* unnamed;
  QPushButton* button;
  QGroupBox* group;
  QAction* action;
  QAction* separator;
  QToolButton* tool;
  QMenu* menu;
  QTabWidget* tabs;
  QLabel* emptyLabel;
  QDialog* child;
  QLabel* childLabel;
};

TEST(TranslateForm, ReplacesNamedCaptionsAndCollectsMissingOnes) {
  TSYSResources table;
  table.SetText("frmSmall", "Caption", true, "Small window");
  table.SetText("frmSmall", "Label1", true, "Account");
  table.SetText("frmSmall", "btnOK", true, "OK");
  table.SetText("frmSmall", "GroupBox1", true, "Options");
  table.SetText("frmSmall", "actRefresh", true, "Refresh");
  table.SetText("frmSmall", "mnuFile", true, "File");
  table.SetText("frmSmall", "tbsOne", true, "First page");
  // These last three keys belong to controls the walk must skip. Giving them texts makes a wrongly
  // visited control show up in the checks.
  table.SetText("frmSmall", "Label25", true, "must not show");
  table.SetText("frmSmall", "ToolButton1", true, "must not show");
  table.SetText("frmSmall", "Label1x", true, "must not show");

  SmallForm f;
  TranslateForm(table, f.form);
  EXPECT_EQ(f.form.windowTitle(), "Small window");
  EXPECT_EQ(f.label->text(), "Account");
  EXPECT_EQ(f.button->text(), "OK");
  EXPECT_EQ(f.group->title(), "Options");
  EXPECT_EQ(f.action->text(), "Refresh");
  EXPECT_EQ(f.menu->title(), "File");
  EXPECT_EQ(f.tabs->tabText(0), "First page");
  // Tag 99, a child window and a tool button bound to an action keep their texts.
  EXPECT_EQ(f.fixed->text(), "B0001");
  EXPECT_EQ(f.childLabel->text(), Q("子窗口"));
  EXPECT_EQ(f.tool->text(), "Refresh");  // from its action, not from its own key
  EXPECT_EQ(f.unnamed->text(), Q("无名"));
  // Painting must be enabled again once the walk is over, or the form would stay frozen on screen.
  EXPECT_TRUE(f.form.updatesEnabled());
}

TEST(TranslateForm, AddsOneRecordPerKeyAndNeverSeparatorsEmptyTextsOrSkippedControls) {
  TSYSResources table;
  // Counts are compared with the starting size, so the test does not depend on a new table being
  // empty.
  const int before = table.Count();
  SmallForm f;
  TranslateForm(table, f.form);
  TranslateForm(table, f.form);  // a second window of the same form adds nothing
  EXPECT_EQ(RecordsOf(table, "frmSmall", "Caption"), 1);
  EXPECT_EQ(RecordsOf(table, "frmSmall", "Label1"), 1);
  // The missing caption is stored as GBK bytes. The fallback "x" differs from it, so a lookup that
  // finds nothing cannot pass.
  EXPECT_EQ(table.GetText("frmSmall", "Label1", "x"), "账号"_gbk);
  EXPECT_EQ(RecordsOf(table, "frmSmall", "btnOK"), 1);
  EXPECT_EQ(RecordsOf(table, "frmSmall", "GroupBox1"), 1);
  EXPECT_EQ(RecordsOf(table, "frmSmall", "actRefresh"), 1);
  EXPECT_EQ(RecordsOf(table, "frmSmall", "mnuFile"), 1);
  EXPECT_EQ(RecordsOf(table, "frmSmall", "tbsOne"), 1);
  for (const char* skipped : {"Label25", "N1", "Label9", "ToolButton1", "Label1x", "frmChild", "PageControl1"})
    EXPECT_EQ(RecordsOf(table, "frmSmall", skipped), 0) << skipped;
  // Seven new records match the seven keys checked above, which also proves that the unnamed label
  // added nothing.
  EXPECT_EQ(table.Count(), before + 7);
}

TEST(TranslateForm, EmptyTableTextEmptiesOnlyTheFormCaption) {
  TSYSResources table;
  table.SetText("frmSmall", "Caption", true, "");
  // An empty text counts as a translation for the window title only; for a label it leaves the
  // original caption in place.
  table.SetText("frmSmall", "Label1", true, "");
  SmallForm f;
  TranslateForm(table, f.form);
  EXPECT_EQ(f.form.windowTitle(), "");
  EXPECT_EQ(f.label->text(), Q("账号"));
}

TEST(TranslateForm, GivenSectionAndFormTag99) {
  TSYSResources table;
  table.SetText("other", "Caption", true, "Other caption");
  table.SetText("other", "Label1", true, "Other label");
  SmallForm f;
  // Tag 99 on the form protects just its title; the controls inside are still translated, here
  // from the section "other" instead of the form's object name.
  SetObjectTag(f.form, 99);
  TranslateForm(table, f.form, "other");
  EXPECT_EQ(f.form.windowTitle(), Q("小窗口"));
  EXPECT_EQ(f.label->text(), "Other label");
  EXPECT_EQ(RecordsOf(table, "frmSmall", "Label1"), 0);
}

// --- TDecimalSpinEdit ------------------------------------------------------------

TEST(DecimalSpinEdit, KeepsTheValueUnroundedAndShowsItWithItsDecimals) {
  TDecimalSpinEdit e;
  e.SetDecimalPlaces(4);
  // The sum is about 1.2127 but need not equal that literal bit for bit. Comparing with the same
  // expression shows that the displayed four decimals never replace the stored value.
  e.SetValue(1.2107 + 20 * 0.0001);
  EXPECT_EQ(e.Value(), 1.2107 + 20 * 0.0001);
  EXPECT_EQ(e.text(), "1.2127");
  // Finishing an edit that typed nothing keeps the exact value.
  e.CommitText();
  emit e.editingFinished();
  EXPECT_EQ(e.Value(), 1.2107 + 20 * 0.0001);
}

TEST(DecimalSpinEdit, ClampsWhenSetOnlyWhileTheRangeIsInForce) {
  struct Case {
    double min, max, set, expected;
  };
  const std::vector<Case> cases = {
      {1.2365, 1000000, 1.2360, 1.2365},  // below a lower bound
      {0, 1.2, 1.5, 1.2},                 // above an upper bound
      {1.0, 2.0, 1.5, 1.5},               // inside
      {0, 0, 7.5, 7.5},                   // no range: anything goes
      {2.0, 1.0, 0.5, 0.5},               // reversed range: not in force
  };
  for (const Case& c : cases) {
    // Each case gets a new editor so that bounds do not carry over. The bounds come before the
    // value because only setting a value clamps: 1.2360 with a minimum of 1.2365 becomes 1.2365.
    TDecimalSpinEdit e;
    e.SetMinValue(c.min);
    e.SetMaxValue(c.max);
    e.SetValue(c.set);
    EXPECT_EQ(e.Value(), c.expected) << c.min << ".." << c.max << " set " << c.set;
  }
}

TEST(DecimalSpinEdit, RangeChangeNeverMovesTheValue) {
  TDecimalSpinEdit e;
  e.SetDecimalPlaces(4);
  e.SetValue(1.2500);
  // The spy starts after the first SetValue, so it counts only signals caused by the range
  // changes. The value 1.25 stays although the new minimum is 1.3.
  QSignalSpy spy(&e, &TDecimalSpinEdit::ValueChanged);
  e.SetMinValue(1.3000);
  e.SetMaxValue(1000000);
  EXPECT_EQ(e.Value(), 1.25);
  EXPECT_EQ(e.text(), "1.2500");
  EXPECT_EQ(spy.count(), 0);
  // The next set clamps.
  e.SetValue(1.26);
  EXPECT_EQ(e.Value(), 1.3);
}

TEST(DecimalSpinEdit, StepsByIncrementWithinTheRangeOrCallsTheStepHandlers) {
  TDecimalSpinEdit e;
  e.SetIncrement(0.01);
  e.SetMinValue(1.0);
  e.SetMaxValue(1.015);
  e.SetValue(1.0);
  e.stepBy(1);
  EXPECT_DOUBLE_EQ(e.Value(), 1.01);
  // 1.01 plus 0.01 would be 1.02, above the maximum, so the step lands exactly on 1.015.
  e.stepBy(1);
  EXPECT_EQ(e.Value(), 1.015);  // clamped at the top
  int ups = 0, downs = 0;
  // Once handlers are set, a step only calls them. Without that, the step down would have moved
  // the value to about 1.005.
  e.OnUpClick = [&] { ++ups; };
  e.OnDownClick = [&] { ++downs; };
  e.stepBy(1);
  e.stepBy(-1);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(e.Value(), 1.015);
}

TEST(DecimalSpinEdit, ReadOnlyStepsDoNothing) {
  TDecimalSpinEdit e;
  e.SetIncrement(1);
  e.SetValue(5);
  int ups = 0;
  e.OnUpClick = [&] { ++ups; };
  e.setReadOnly(true);
  e.stepBy(1);
  // The first step covers read-only with a handler, and clearing it lets the next step and the Up
  // key cover the path that would change the value itself.
  e.OnUpClick = nullptr;
  e.stepBy(-1);
  QTest::keyClick(&e, Qt::Key_Up);
  EXPECT_EQ(e.Value(), 5);
  EXPECT_EQ(ups, 0);
}

TEST(DecimalSpinEdit, TypedTextIsTheValueAndIsClampedWhenFinished) {
  TDecimalSpinEdit e;
  e.SetDecimalPlaces(4);
  e.SetMinValue(1.2365);
  e.SetMaxValue(1000000);
  e.SetValue(1.2365);
  e.show();
  // Selecting everything makes the typed keys replace the old text instead of being inserted into
  // it.
  e.findChild<QLineEdit*>()->selectAll();
  // The text is judged after each key: "1.2" is still below 1.2365 and waits, "1.24" is in range
  // and is taken, and the last zeros change nothing.
  QTest::keyClicks(&e, "1.2400");
  EXPECT_EQ(e.Value(), 1.24);  // inside the range: taken at once
  e.findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(&e, "1.2");
  EXPECT_EQ(e.Value(), 1.24);  // below the range: waits
  QTest::keyClick(&e, Qt::Key_Return);
  EXPECT_EQ(e.Value(), 1.2365);
  EXPECT_EQ(e.text(), "1.2365");
  // A text that is not a number puts the value back.
  e.findChild<QLineEdit*>()->setText("abc");
  e.CommitText();
  EXPECT_EQ(e.text(), "1.2365");
}

// --- TSafeTextBrowser -------------------------------------------------------------

TEST(SafeTextBrowser, LoadsNoLocalPicture) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("secret.png");
  // A real, readable red picture is on disk, so a browser that did load it would show red. The
  // page names it twice, as a file URL and as a bare path.
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(path));

  TSafeTextBrowser browser;
  browser.resize(300, 200);
  const QUrl fileUrl = QUrl::fromLocalFile(path);
  browser.setHtml(QString("<p>x<img src=\"%1\"><img src=\"%2\"></p>").arg(fileUrl.toString(), path));
  browser.show();
  (void)browser.grab();  // lays out and paints, which asks for the pictures
  for (const QUrl& url : {fileUrl, QUrl(path)}) {
    const QVariant v = browser.document()->resource(QTextDocument::ImageResource, url);
    const QImage image = v.value<QImage>();
    // Both no image, which has width 0, and a one-pixel placeholder are accepted; the real picture
    // is 40 wide.
    EXPECT_LE(image.width(), 1) << url.toString().toStdString();
    EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::red));
  }
  // The rendered picture holds no red pixel.
  const QImage shot = browser.grab().toImage();
  bool anyRed = false;
  for (int y = 0; y < shot.height() && !anyRed; ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixelColor(x, y) == QColor(Qt::red)) {
        // The break leaves only the current row; the outer loop ends because its condition also
        // tests anyRed.
        anyRed = true;
        break;
      }
  EXPECT_FALSE(anyRed);
}

TEST(SafeTextBrowser, ClickedLinkReachesTheAddressOpenerAndNeverNavigates) {
  TRecordingServices services;
  TSafeTextBrowser browser;
  browser.resize(400, 200);
  browser.setHtml("<p><a href=\"https://example.com/news?id=1\">news link</a></p>");
  browser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
  QTextCursor cursor(browser.document());
  // Position 2 lies inside the word "news", so the click lands on the link whatever the font.
  // cursorRect gives viewport coordinates, which is why the viewport is clicked.
  cursor.setPosition(2);
  const QPoint at = browser.cursorRect(cursor).center();
  QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
  // Comparing the whole list proves that the address arrived once and with its query intact.
  EXPECT_EQ(services.Urls, std::vector<std::string>{"https://example.com/news?id=1"});
  // Text set by setHtml has no source, so a source here would mean that the browser had followed
  // the link itself.
  EXPECT_TRUE(browser.source().isEmpty());
  EXPECT_TRUE(browser.toPlainText().contains("news link"));
}

}  // namespace
