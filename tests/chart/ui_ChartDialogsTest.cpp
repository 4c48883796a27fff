// The chart's dialogs driven on their real widgets: the object list, the
// text dialog with its flat buttons and colour dialog, the flat button's
// hover highlight, the indicator library dialog and the definition editor
// with its compile test. Modal runs go through the test's dialog driver;
// message boxes are recorded. Each dialog's picture is saved for looking
// ($DEXARO_SCREENSHOT_DIR).
#include "tests/support/RecordingServices.h"
#include "tests/support/SaveShot.h"

#include "chart/AddString.h"
#include "chart/FlatGP.h"
#include "chart/FuncStr.h"
#include "chart/UChartObjs.h"
#include "chart/UIndContent.h"
#include "chart/UIndicatorsCfg.h"

#include "foundation/ui/DialogRunner.h"
#include "foundation/ui/ColorConvert.h"
#include "foundation/GbkText.h"
#include "terminal/UTerminalLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the chart dialogs through complete modal runs without blocking: a test installs a driver,
// the dialog's own entry method calls it in place of a real modal loop, and the driver edits
// widgets and supplies the result. FillLibrary gives the indicator tests a small library with
// known rows, built with this helper, which starts a parameter's value at its default.
// LibraryDialog::Run keeps the library dialog apart from the dialogs it opens, which go to
// m_Inner. Drivers and hover hooks hold references to a test's locals, so TearDown has to clear
// them.
void AddParameter(TIndicator& indicator, const char* name, const char* title, const char* from, const char* to,
                  const char* value) {
  auto p = indicator.Parameters.Add();
  p->SName = name;
  p->STitle = title;
  p->VRangeS = from;
  p->VRangeE = to;
  p->VDefault = value;
  p->Value = value;
}

// MACD (three parameters), KDJ (a parameter whose title is not its name) and
// MA (price pane).
void FillLibrary(TIndicators& library) {
  // The order of the three is relied on below: row 0 is MACD, row 1 is KDJ and row 2 is MA.
  auto macd = library.Add();
  macd->SName = "MACD";
  macd->STitle = "指数平滑异同平均线"_gbk;
  macd->GroupName = "趋势"_gbk;
  macd->SProgram = "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\r\nDEA:EMA(DIF,MID);\r\nMACD:2*(DIF-DEA),COLORSTICK;";
  macd->Remark = "*平滑异同移动平均线"_gbk;
  // Ranges and values are texts, as the grid shows them. The order of the calls is the order of
  // the parameter rows: SHORT, LONG, MID.
  AddParameter(*macd, "SHORT", "SHORT", "2", "200", "12");
  AddParameter(*macd, "LONG", "LONG", "2", "200", "26");
  AddParameter(*macd, "MID", "MID", "2", "200", "9");
  auto kdj = library.Add();
  kdj->SName = "KDJ";
  kdj->STitle = "随机指标"_gbk;
  kdj->GroupName = "超买超卖"_gbk;
  kdj->SProgram = "K:SMA(CLOSE,N,1);";
  // The converted title is a temporary that lives until this statement ends, which covers the
  // whole call.
  AddParameter(*kdj, "N", "周期"_gbk.c_str(), "1", "100", "9");
  auto ma = library.Add();
  ma->SName = "MA";
  ma->STitle = "均线"_gbk;
  ma->GroupName = "均线"_gbk;
  ma->MainWin = true;
  ma->SProgram = "MA1:MA(CLOSE,P1);";
  AddParameter(*ma, "P1", "P1", "1", "250", "5");
}

// Message boxes are recorded by the services object, which exists for the whole test, so no box
// waits for a user.
class ChartDialogs : public ::testing::Test {
 protected:
  void SetUp() override { ApplyTerminalLook(*qApp); }
  // The hover hooks are static members of TFlatGP and would otherwise carry over into the next
  // test.
  void TearDown() override {
    SetDialogDriverForTests(nullptr);
    TFlatGP::SetWidgetUnderMouseForTests({});
    TFlatGP::SetHoverIntervalForTests(0);
  }
  TRecordingMessageBoxes& Boxes() { return m_Services.Boxes(); }

 private:
  TRecordingServices m_Services;
};

// ---- object list

TEST_F(ChartDialogs, ObjectListKeepsTheCheckedNames) {
  TIndicators library;
  FillLibrary(library);
  // XYZ is not in the library. It must still be listed, and it must survive when it stays checked.
  const std::vector<std::string> start = {"MACD", "XYZ", "KDJ"};

  struct Case {
    const char* What;
    std::vector<int> Unchecked;
    int Result;
    bool Removed;
    std::vector<std::string> Left;
  };
  // Unchecked holds row numbers in the start list: taking out row 1 leaves MACD and KDJ. The last
  // case unchecks two rows and cancels, so the list must come back whole.
  const Case cases[] = {
      {"second unchecked", {1}, QDialog::Accepted, true, {"MACD", "KDJ"}},
      {"first and last unchecked", {0, 2}, QDialog::Accepted, true, {"XYZ"}},
      {"all checked", {}, QDialog::Accepted, false, start},
      {"cancel", {0, 1}, QDialog::Rejected, false, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TfrmChartObjs dialog;
    dialog.SetLibrary(&library);
    QStringList titles;
    // The driver runs inside ShowObjectList below, so it can use the dialog's widgets after they
    // have been filled from the names.
    SetDialogDriverForTests([&](QDialog& d) {
      d.show();
      QTreeWidget& items = dialog.lvItems();
      for (int row = 0; row < items.topLevelItemCount(); ++row) {
        titles << items.topLevelItem(row)->text(1);
        EXPECT_EQ(items.topLevelItem(row)->checkState(0), Qt::Checked);
        EXPECT_EQ(items.topLevelItem(row)->text(2), QString::fromUtf8("指标"));
      }
      for (int row : c.Unchecked) items.topLevelItem(row)->setCheckState(0, Qt::Unchecked);
      // Just one case unchecks a single row, so the picture is saved once.
      if (c.Unchecked.size() == 1) SaveShot(d, "chart_object_list");
      (c.Result == QDialog::Accepted ? dialog.Button5() : dialog.Button6()).click();
      return d.result();
    });
    std::vector<std::string> names = start;
    // True needs both OK and a removed name: accepting with everything checked gives false, just
    // as cancel does.
    EXPECT_EQ(dialog.ShowObjectList(names), c.Removed);
    EXPECT_EQ(names, c.Left);
    // A name the library does not hold shows an empty title.
    EXPECT_EQ(titles, QStringList({QString::fromUtf8("指数平滑异同平均线"), QString(), QString::fromUtf8("随机指标")}));
  }
  EXPECT_EQ(TfrmChartObjs().windowTitle(), QString::fromUtf8("对象列表"));
}

// ---- text dialog and flat buttons

TEST_F(ChartDialogs, TextDialogEndsWithItsFlatButtonAndKeepsTheChosenColour) {
  TAddStr dialog;
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("添加文字"));
  EXPECT_EQ(dialog.size(), QSize(TAddStr::kWidth, TAddStr::kHeight));
  EXPECT_EQ(dialog.Edit1().minimum(), 1);
  EXPECT_EQ(dialog.Edit1().maximum(), 100);
  // 1 is the value of QDialog::Accepted, so this flat button ends the dialog as an OK button
  // would.
  EXPECT_EQ(dialog.FlatGP1().ModalResult(), 1);
  EXPECT_EQ(dialog.FlatGP1().ColorBorder(), TColor(0x008000));
  EXPECT_EQ(dialog.FColor().size(), QSize(28, 17));

  const TColor blue = TColor::FromRgb(0x20, 0x60, 0xF0);
  std::vector<std::string> shown;
  bool acceptColour = true;
  // The colour dialog opens from inside the text dialog's run, so the driver is entered again and
  // tells the two apart by address.
  SetDialogDriverForTests([&](QDialog& d) {
    if (&d == &dialog.ColorDialog1()) {
      shown.push_back("colour");
      EXPECT_EQ(dialog.ColorDialog1().currentColor(), TColorToQColor(dialog.FColor().Color().Value));
      // A cancelled choice sets yellow first, so a dialog that ignored the cancel would show
      // yellow and not blue.
      dialog.ColorDialog1().setCurrentColor(acceptColour ? QColor(0x20, 0x60, 0xF0) : QColor(Qt::yellow));
      return int(acceptColour ? QDialog::Accepted : QDialog::Rejected);
    }
    shown.push_back("text");
    d.show();
    dialog.Memo1().setPlainText(QString::fromUtf8("支撑位"));
    dialog.Edit1().setValue(14);
    QTest::mouseClick(&dialog.FColor(), Qt::LeftButton);  // picks blue
    EXPECT_EQ(dialog.FColor().Color(), blue);
    acceptColour = false;
    QTest::mouseClick(&dialog.FColor(), Qt::LeftButton);  // cancelled: stays blue
    EXPECT_EQ(dialog.FColor().Color(), blue);
    SaveShot(d, "chart_text_dialog");
    // The click itself closes the dialog and sets the result, which is why d.result() is returned
    // and not a fixed code.
    QTest::mouseClick(&dialog.FlatGP1(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    return d.result();
  });
  std::string text = "old";
  TColor color = clRed;
  int size = 8;
  ASSERT_TRUE(dialog.ExecuteText(text, color, size));
  // The outer run comes first, then one colour run for each click on the colour button.
  EXPECT_EQ(shown, (std::vector<std::string>{"text", "colour", "colour"}));
  EXPECT_EQ(text, "支撑位"_gbk);
  EXPECT_EQ(color, blue);
  EXPECT_EQ(size, 14);

  // Closed any other way the values stay.
  SetDialogDriverForTests([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(dialog.ExecuteText(text, color, size));
  EXPECT_EQ(text, "支撑位"_gbk);
}

// A double click on a grid cell as a user makes it: a click, then the
// double click.
void DoubleClickCell(QTableWidget& grid, int row, int column) {
  // The item's rectangle is in viewport coordinates, so the events go to the viewport. The grid
  // must be shown for the rectangle to mean anything.
  const QPoint at = grid.visualItemRect(grid.item(row, column)).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
}

// Sends the move straight to the widget without touching the real pointer. What the button
// believes to be under the mouse comes from the test hook, so set that first.
void MoveOver(QWidget& widget) {
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), widget.mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

TEST_F(ChartDialogs, HoverMovesBetweenFlatButtonsAndEndsWhenTheMouseLeaves) {
  // Walks one highlight through its life: refused without an active window, taken, handed to a
  // second button, dropped when the mouse leaves, and dropped when its button is destroyed.
  QWidget window;
  window.resize(300, 100);
  auto* a = new TFlatGP(&window);
  a->setGeometry(10, 10, 80, 30);
  auto* b = new TFlatGP(&window);
  b->setGeometry(100, 10, 80, 30);
  QWidget* under = nullptr;
  // The hook reads the variable at each call, so assigning it later moves the pretended mouse.
  TFlatGP::SetWidgetUnderMouseForTests([&] { return under; });
  // A short interval lets the timer notice a departed mouse well within the wait of 1000 ms used
  // below.
  TFlatGP::SetHoverIntervalForTests(10);

  // No active window: nothing lights up.
  QApplication::setActiveWindow(nullptr);
  under = a;
  MoveOver(*a);
  EXPECT_FALSE(a->Highlighted());
  EXPECT_EQ(TFlatGP::HighlightedButton(), nullptr);

  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  MoveOver(*a);
  EXPECT_TRUE(a->Highlighted());
  EXPECT_TRUE(TFlatGP::HoverTimerActive());
  under = b;
  MoveOver(*b);
  EXPECT_TRUE(b->Highlighted());
  // Just one button is highlighted at a time: lighting b has to put out a.
  EXPECT_FALSE(a->Highlighted());
  EXPECT_EQ(TFlatGP::HighlightedButton(), b);

  // No event is sent for leaving, so only the timer can find that the mouse is gone. It must then
  // also stop itself.
  under = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(!b->Highlighted(), 1000);
  EXPECT_EQ(TFlatGP::HighlightedButton(), nullptr);
  EXPECT_FALSE(TFlatGP::HoverTimerActive());

  // The focus highlights an enabled button; destroying the highlighted one
  // stops the timer.
  under = a;
  MoveOver(*a);
  ASSERT_TRUE(TFlatGP::HoverTimerActive());
  // Deleting a child takes it out of the window's list, so the window does not delete it again.
  // The shared pointer to the highlighted button has to be cleared with it.
  delete a;
  EXPECT_FALSE(TFlatGP::HoverTimerActive());
  EXPECT_EQ(TFlatGP::HighlightedButton(), nullptr);
  b->setFocus();
  EXPECT_TRUE(b->Highlighted());
  b->clearFocus();
  EXPECT_FALSE(b->Highlighted());
}

TEST_F(ChartDialogs, FlatButtonPaintsItsGradientBorderAndHighlight) {
  TFlatGP button;
  button.resize(60, 20);
  button.SetColor(TColor::FromRgb(10, 20, 30));
  // The button is 60 by 20, so its outermost pixels are columns 0 and 59 and rows 0 and 19. The
  // checks below read those edges and one pixel in the middle.
  button.SetEdgeBorders(ebLeft | ebBottom);
  QImage plain = button.grab().toImage();
  EXPECT_EQ(plain.pixelColor(30, 10), QColor(10, 20, 30));
  EXPECT_EQ(plain.pixelColor(0, 5), QColor(0, 0x80, 0));    // left border in clGreen
  EXPECT_EQ(plain.pixelColor(30, 19), QColor(0, 0x80, 0));  // bottom
  EXPECT_EQ(plain.pixelColor(59, 5), QColor(10, 20, 30));   // no right border

  button.SetFlatStyle(fsColor);
  // The gradient is a strip 5 pixels wide at the button's height of 20, and it is stretched across
  // the width when painted.
  ASSERT_EQ(button.GradientPicture().size(), QSize(5, 20));
  EXPECT_TRUE(button.Stretch());
  const QImage gradient = button.grab().toImage();
  EXPECT_EQ(gradient.pixelColor(30, 0), QColor(128, 128, 128));  // BeginColor at the top

  button.SetFlatStyle(fsNone);
  button.SetFlatX(FxLeft);
  // Leaving the gradient style must also drop the strip made for it.
  EXPECT_TRUE(button.GradientPicture().isNull());
  button.setFocus();
}

// ---- indicator library dialog

class LibraryDialog : public ChartDialogs {
 protected:
  // The base step sets the look before a dialog is made; the library is filled afresh for each
  // test.
  void SetUp() override {
    ChartDialogs::SetUp();
    FillLibrary(m_Library);
  }
  // Runs the dialog; body drives it while shown and returns the result.
  bool Run(bool editable, const std::function<int(TfrmIndicatorsCfg&)>& body) {
    // The dialog exists only during this call, while the driver that refers to it stays installed
    // until the next Run or TearDown.
    TfrmIndicatorsCfg dialog;
    SetDialogDriverForTests([&](QDialog& d) {
      // A nested dialog is cancelled when a test gave no m_Inner, so an unexpected one does not
      // change anything.
      if (&d != &dialog) return m_Inner ? m_Inner(d) : int(QDialog::Rejected);
      d.show();
      return body(dialog);
    });
    return dialog.EditLibrary(m_Library, editable);
  }
  // Setting the text of an item raises the grid's change signal, so the dialog reacts as it does
  // to typing. Column 1 is the value in the parameter grid and the title in the indicator grid.
  static void EditCell(QTableWidget& grid, int row, int column, const char* utf8) {
    grid.item(row, column)->setText(QString::fromUtf8(utf8));
  }

  TIndicators m_Library;
  std::function<int(QDialog&)> m_Inner;  // dialogs opened from the library dialog
};

TEST_F(LibraryDialog, ListsTheLibraryAndShowsTheFirstIndicator) {
  Run(false, [&](TfrmIndicatorsCfg& d) {
    EXPECT_EQ(d.grdInds().rowCount(), 3);
    EXPECT_EQ(d.grdInds().item(1, 0)->text(), "KDJ");
    EXPECT_EQ(d.grdInds().item(1, 1)->text(), QString::fromUtf8("随机指标"));
    EXPECT_EQ(d.grdInds().item(1, 2)->text(), QString::fromUtf8("超买超卖"));
    // The first row is selected on opening, without a click, and fills the caption, the parameters
    // and the remark.
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("MACD - 指数平滑异同平均线"));
    EXPECT_EQ(d.grdParms().rowCount(), 3);
    EXPECT_EQ(d.grdParms().item(2, 1)->text(), "9");
    EXPECT_EQ(d.mmRemark().toPlainText(), QString::fromUtf8("*平滑异同移动平均线"));
    d.grdInds().setCurrentCell(1, 0);
    EXPECT_EQ(d.Current()->SName, "KDJ");
    // The row shows the parameter's title, not its name N, so a value cannot be matched to its
    // parameter by the text in column 0.
    EXPECT_EQ(d.grdParms().item(0, 0)->text(), QString::fromUtf8("周期"));
    SaveShot(d, "indicator_library");
    return int(QDialog::Rejected);
  });
}

TEST_F(LibraryDialog, AValueReachesOnlyTheCopyUntilOK) {
  for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    SCOPED_TRACE(result);
    // Filled again so that both passes start from 12 and 9.
    m_Library.Clear();
    FillLibrary(m_Library);
    const bool ok = Run(false, [&](TfrmIndicatorsCfg& d) {
      EditCell(d.grdParms(), 0, 1, "15");
      EXPECT_EQ(d.Copy().FindIndicator("MACD")->Parameters.Items(0)->Value, "15");
      // While the dialog is open the caller's library still holds 12, although the copy already
      // has 15. EditLibrary carries the change over on OK.
      EXPECT_EQ(m_Library.FindIndicator("MACD")->Parameters.Items(0)->Value, "12");
      // The parameter is found by its row: KDJ's N is titled 周期.
      d.grdInds().setCurrentCell(1, 0);
      EditCell(d.grdParms(), 0, 1, "21");
      EXPECT_EQ(d.Copy().FindIndicator("KDJ")->Parameters.Items(0)->Value, "21");
      return result;
    });
    EXPECT_EQ(ok, result == QDialog::Accepted);
    EXPECT_EQ(m_Library.FindIndicator("MACD")->Parameters.Items(0)->Value, ok ? "15" : "12");
    EXPECT_EQ(m_Library.FindIndicator("KDJ")->Parameters.Items(0)->Value, ok ? "21" : "9");
  }
}

TEST_F(LibraryDialog, ABadValueKeepsTheOldOneAndMarksTheCell) {
  Run(false, [&](TfrmIndicatorsCfg& d) {
    // LONG accepts 2 to 200. The entries are no number, one above, one below, a text that merely
    // begins with a digit, and nothing; after each one both the copy and the cell are back at 26.
    for (const char* bad : {"abc", "201", "1", "5);C=O;X:=(1", ""}) {
      SCOPED_TRACE(bad);
      EditCell(d.grdParms(), 1, 1, bad);
      EXPECT_EQ(d.Copy().FindIndicator("MACD")->Parameters.Items(1)->Value, "26");
      EXPECT_EQ(d.grdParms().item(1, 1)->text(), "26");
      EXPECT_EQ(d.grdParms().item(1, 1)->foreground().color().red(), 0xFF);
      EXPECT_EQ(d.grdParms().item(1, 1)->toolTip(), QString::fromUtf8("取值范围: 2 - 200"));
    }
    // Blanks around a number are cut off, and a good value also takes away the range hint left by
    // the bad ones.
    EditCell(d.grdParms(), 1, 1, " 30 ");
    EXPECT_EQ(d.Copy().FindIndicator("MACD")->Parameters.Items(1)->Value, "30");
    EXPECT_EQ(d.grdParms().item(1, 1)->text(), "30");
    EXPECT_TRUE(d.grdParms().item(1, 1)->toolTip().isEmpty());
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(m_Library.FindIndicator("MACD")->Parameters.Items(1)->Value, "30");
}

TEST_F(LibraryDialog, OutsideDebugConfigurationOnlyValuesChange) {
  int innerRuns = 0;
  // Accepts whatever opens, so a nested dialog that slipped through would be counted and would
  // also leave a change.
  m_Inner = [&](QDialog&) {
    ++innerRuns;
    return int(QDialog::Accepted);
  };
  Run(false, [&](TfrmIndicatorsCfg& d) {
    EXPECT_FALSE(d.Button3().isVisible());
    EXPECT_FALSE(d.Button1().isVisible());
    EXPECT_EQ(d.grdInds().editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(d.grdInds().item(0, 1)->flags() & Qt::ItemIsEditable);
    DoubleClickCell(d.grdInds(), 0, 0);
    d.grdIndsDblClick();
    // The handlers are called directly, past the hidden buttons and the locked grid, so each has
    // to check the mode for itself.
    d.grdIndsSetEditText(1, "X", 0);
    d.Button3Click();
    d.Button1Click();
    EXPECT_EQ(d.Copy().Count(), 3);
    EXPECT_EQ(d.Copy().FindIndicator("MACD")->STitle, "指数平滑异同平均线"_gbk);
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(innerRuns, 0);
  // Deleting stops before the question, not after it.
  EXPECT_TRUE(Boxes().Questions.empty());
}

TEST_F(LibraryDialog, DeletingAMiddleRowMovesTheRestUp) {
  Boxes().Answer = false;
  Run(true, [&](TfrmIndicatorsCfg& d) {
    EXPECT_TRUE(d.Button3().isVisible());
    d.grdInds().setCurrentCell(1, 0);
    d.Button1().click();  // answered No
    EXPECT_EQ(d.Copy().Count(), 3);
    Boxes().Answer = true;
    // The row is selected again after the refused deletion, so the second click works on KDJ
    // whatever the first one left selected.
    d.grdInds().setCurrentCell(1, 0);
    d.Button1().click();
    EXPECT_EQ(d.grdInds().rowCount(), 2);
    // MA moves from row 2 to row 1 and the grid shrinks to two rows. The library is checked in the
    // same order after OK.
    EXPECT_EQ(d.grdInds().item(1, 0)->text(), "MA");
    return int(QDialog::Accepted);
  });
  // Two clicks on delete, two questions: the first was answered No and the second Yes.
  ASSERT_EQ(Boxes().Questions.size(), 2u);
  EXPECT_EQ(Boxes().Questions[0], "是否确定要删除该指标？"_gbk);
  ASSERT_EQ(m_Library.Count(), 2);
  EXPECT_EQ(m_Library.IndicatorAt(0)->SName, "MACD");
  EXPECT_EQ(m_Library.IndicatorAt(1)->SName, "MA");
}

TEST_F(LibraryDialog, AddingRefusesEmptyAndExistingNames) {
  // An empty name and one of blanks are refused without a message. macd clashes with MACD, as case
  // is ignored, and the message repeats it as typed. BBI is the one that gets in.
  std::vector<QString> answers = {QString(), QString::fromUtf8("  "), "macd", "BBI"};
  std::size_t next = 0;
  m_Inner = [&](QDialog& box) {
    auto* input = qobject_cast<QInputDialog*>(&box);
    EXPECT_NE(input, nullptr);
    // A lambda that returns a value cannot use ASSERT, so the null case is reported by EXPECT and
    // then left by hand.
    if (!input) return int(QDialog::Rejected);
    EXPECT_EQ(input->windowTitle(), QString::fromUtf8("指标"));
    EXPECT_EQ(input->labelText(), QString::fromUtf8("请输入名称:"));
    input->setTextValue(answers[next++]);
    return int(QDialog::Accepted);
  };
  Run(true, [&](TfrmIndicatorsCfg& d) {
    for (std::size_t i = 0; i < answers.size(); ++i) d.Button3().click();
    EXPECT_EQ(d.grdInds().rowCount(), 4);
    EXPECT_EQ(d.grdInds().item(3, 0)->text(), "BBI");
    // The added row becomes the current one, so edits that follow apply to it.
    EXPECT_EQ(d.grdInds().currentRow(), 3);
    return int(QDialog::Accepted);
  });
  ASSERT_EQ(Boxes().Infos.size(), 1u);
  EXPECT_EQ(Boxes().Infos[0], "指标已存在: macd"_gbk);
  ASSERT_EQ(m_Library.Count(), 4);
  EXPECT_EQ(m_Library.IndicatorAt(3)->SName, "BBI");
}

TEST_F(LibraryDialog, TitleGroupAndDefinitionEditsReachTheRow) {
  m_Inner = [&](QDialog& box) {
    auto* editor = qobject_cast<TfrmIndContent*>(&box);
    EXPECT_NE(editor, nullptr);
    if (!editor) return int(QDialog::Rejected);
    EXPECT_EQ(editor->windowTitle(), "KDJ");
    const QString text = editor->mmConent().toPlainText();
    // The editor's text is made up from the indicator's fields: header lines first, then a line
    // for each parameter, then the program.
    EXPECT_TRUE(text.startsWith("TECHNAME:=KDJ;\nTECHTITLE:=")) << text.toStdString();
    EXPECT_TRUE(text.contains("N:=INPUT(1,100,9,9);"));
    // The new text changes title and group and brings a second parameter, M, which the program
    // then uses.
    editor->mmConent().setPlainText(QString::fromUtf8(
        "TECHNAME:=KDJ;\nTECHTITLE:=随机;\nTECHGROUP:=摆动;\nTECHWIN:=1;\nN:=INPUT(1,100,9,9);\nM:=INPUT(1,50,3,3);\n"
        "K:SMA(CLOSE,N,M);"));
    box.show();
    SaveShot(box, "indicator_definition");
    return int(QDialog::Accepted);
  };
  Run(true, [&](TfrmIndicatorsCfg& d) {
    EditCell(d.grdInds(), 0, 1, "Title");
    EditCell(d.grdInds(), 0, 2, "Group");
    EXPECT_EQ(d.Copy().FindIndicator("MACD")->STitle, "Title");
    EXPECT_EQ(d.Copy().FindIndicator("MACD")->GroupName, "Group");
    // A renamed row finds nothing until the name is typed back.
    EditCell(d.grdInds(), 2, 0, "MA2");
    // An edit is filed under the name in column 0. No indicator is called MA2, so the title typed
    // here goes nowhere and MA keeps its own.
    EditCell(d.grdInds(), 2, 1, "lost");
    EXPECT_EQ(d.Copy().FindIndicator("MA")->STitle, "均线"_gbk);

    DoubleClickCell(d.grdInds(), 1, 0);
    // The accepted text is taken apart again, and the row, the parameter grid and the caption are
    // refreshed from it.
    EXPECT_EQ(d.grdInds().item(1, 1)->text(), QString::fromUtf8("随机"));
    EXPECT_EQ(d.grdInds().item(1, 2)->text(), QString::fromUtf8("摆动"));
    EXPECT_EQ(d.grdParms().rowCount(), 2);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("KDJ - 随机"));
    return int(QDialog::Accepted);
  });
  const auto kdj = m_Library.FindIndicator("KDJ");
  EXPECT_EQ(kdj->Parameters.Count(), 2);
  // Header and parameter lines have gone into the fields, so only the formula is left, ending in
  // CR LF. TECHWIN of 1 means a pane of its own, hence MainWin is false.
  EXPECT_EQ(kdj->SProgram, "K:SMA(CLOSE,N,M);\r\n");
  EXPECT_FALSE(kdj->MainWin);
}

// ---- definition editor

TEST_F(ChartDialogs, CompileTestVerdicts) {
  struct Case {
    const char* Text;
    std::size_t Count;
    const char* First;  // part of the first box
    const char* Last;   // the last box
  };
  // A good program gives one box, which is both first and last. A bad one gives two: the reason,
  // then the general verdict.
  const Case cases[] = {
      {"MA5:MA(C,5);", 1, "编译通过", "编译通过"},
      {"X:=FOO(C+1);", 2, " 尚不支持!", "代码错误"},
      {"", 2, "程序长度不能为空!", "代码错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // The boxes collect over the whole test, so they are cleared for the count to belong to this
    // case.
    Boxes().Infos.clear();
    TfrmIndContent editor;
    editor.PrepareDefinition("T", c.Text);
    editor.Button1().click();
    ASSERT_EQ(Boxes().Infos.size(), c.Count);
    // The recorded texts are GBK, so the expected ones are converted before comparing. The first
    // box may hold more than the part given here.
    EXPECT_NE(Boxes().Infos.front().find(Utf8ToGbk(c.First)), std::string::npos);
    EXPECT_EQ(Boxes().Infos.back(), Utf8ToGbk(c.Last));
  }
}

TEST_F(ChartDialogs, DefinitionEditorHandsBackItsTextOnOKOnly) {
  TfrmIndContent editor;
  SetDialogDriverForTests([&](QDialog&) {
    editor.mmConent().setPlainText("A:=1;\nB:A+1;");
    return int(QDialog::Accepted);
  });
  std::string text = "old";
  ASSERT_TRUE(editor.EditDefinition("MACD", text));
  // The widget separates lines with a line feed; the text handed back has CR LF between them and
  // nothing added after the last.
  EXPECT_EQ(text, "A:=1;\r\nB:A+1;");
  EXPECT_EQ(editor.windowTitle(), "MACD");
  SetDialogDriverForTests([&](QDialog&) {
    editor.mmConent().setPlainText("changed");
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(editor.EditDefinition("MACD", text));
  // The editor held other text when it was cancelled, yet the caller's string still has the result
  // of the accepted run.
  EXPECT_EQ(text, "A:=1;\r\nB:A+1;");
}

}  // namespace
