// The data grids as widgets: titles from the language table, the quote
// board fed with ticks and double-clicked through the real view, the
// position, pending-order, history and account grids over small record
// lists. Changes must reach the view as dataChanged of what changed only.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "records/UCustBills.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSResources.h"
#include "foundation/GbkText.h"
#include "foundation/FormatSettings.h"
#include "foundation/ui/ColorConvert.h"
#include "terminal/UKQAccountInfoGrid.h"
#include "terminal/UKQHistOrderGrid.h"
#include "terminal/UKQOrderGridS.h"
#include "terminal/UKQPendOrderGridS.h"
#include "terminal/UKQRateGrid.h"

namespace {

// The cells a dataChanged spy saw, as (row, column) pairs.
std::set<std::pair<int, int>> ChangedCells(const QSignalSpy& spy) {
  // Each signal carries the corners of a rectangle, which is expanded into single cells. The set
  // merges overlaps, so a test compares what changed and not how the grid split it into signals:
  // one signal for columns 2 to 3 equals two signals of one cell.
  std::set<std::pair<int, int>> cells;
  for (const QList<QVariant>& args : spy) {
    const QModelIndex tl = args[0].toModelIndex(), br = args[1].toModelIndex();
    for (int r = tl.row(); r <= br.row(); ++r) {
      for (int c = tl.column(); c <= br.column(); ++c) cells.insert({r, c});
    }
  }
  return cells;
}

TGridColor FontOf(TKQColGrid& g, int row, int col) {
  // Model indexes take the row first, while GetDataCell and CellPicture take the column first. Row
  // 0 is the first data row in both, since the header is not part of the model's rows.
  return QColorToTColor(g.Model().data(g.Model().index(row, col), Qt::ForegroundRole).value<QColor>());
}

TTickRecord Tick(const char* symbol, double bid, double ask, int direction) {
  TTickRecord t;
  SetTickSymbol(t, symbol);
  t.Bid = bid;
  t.Ask = ask;
  t.Direction = static_cast<std::int8_t>(direction);
  return t;
}

class GridsTest : public ::testing::Test {
 protected:
  // Expected texts such as "1,234,567.50" depend on the global format settings, so each test
  // starts from the defaults and resets them afterwards.
  void SetUp() override { SetFormatSettings(TFormatSettings{}); }
  void TearDown() override { ResetFormatSettings(); }

  void AddProduct(const char* symbol, int seq, int state, int digit = 4) {
    auto p = m_Products.Add();
    p->Symbol = symbol;
    // The prefix makes the name differ from the symbol, so a test can tell which of the two a cell
    // shows.
    p->sName = std::string("N-") + symbol;
    p->Seq = seq;
    p->State = state;
    p->Digit = digit;
    p->DAmount = 100000;
  }

  TProducts m_Products;
};

// ---------------------------------------------------------------------------
// Titles

TEST_F(GridsTest, TitlesComeFromTheTableAndMissingKeysAreAdded) {
  TSYSResources res;
  // The number in the key is the column. The table has a title for column 2 alone, so column 3
  // must fall back to the built-in text, and SetTitles must write that default back into the
  // table.
  res.SetText("TKQRateGrid", "TKQRateGrid_GridTitle(2)", true, "Bid");
  TKQRateGrid board;
  board.SetSYSResources(&res);
  board.SetTitles();
  EXPECT_EQ(board.ColumnTitle(2), "Bid");
  EXPECT_EQ(board.ColumnTitle(3), "买价"_gbk);
  const int added = res.IndexOfText("TKQRateGrid", "TKQRateGrid_GridTitle(3)");
  ASSERT_GE(added, 0);
  EXPECT_EQ(res.Items(added)->Resource, "买价"_gbk);
  EXPECT_EQ(board.Model().headerData(2, Qt::Horizontal).toString(), "Bid");

  // Without a table: the defaults, and nothing is added anywhere.
  TSYSResources untouched;
  const int before = untouched.Count();
  TKQOrderGridS grid;
  grid.SetTitles();
  EXPECT_EQ(grid.ColumnTitle(12), "时间"_gbk);
  EXPECT_EQ(untouched.Count(), before);
}

// ---------------------------------------------------------------------------
// Quote board

class BoardTest : public GridsTest {
 protected:
  // The sequence numbers sit around the group limits: up to 999 goes to the traded board, 1000 and
  // 1001 to the reference board, and 2000 to neither. That gives four traded rows and two
  // reference rows. Rows keep the order of adding, so "usdx" with Seq 5 is row 3, behind XAUUSD
  // with 999; the tests below rely on these row numbers.
  void SetUp() override {
    GridsTest::SetUp();
    AddProduct("EURUSD", 1, 1);
    AddProduct("GBPUSD", 2, 0);
    AddProduct("XAUUSD", 999, 2, 2);
    AddProduct("usdx", 5, 1);
    AddProduct("USDX", 1000, 1);
    AddProduct("USDCNY", 1001, 1);
    AddProduct("FAR", 2000, 1);
  }
};

TEST_F(BoardTest, GroupsBySeqAndSelectsTheFirstRowOnce) {
  TKQRateGrid traded, reference;
  std::vector<std::string> selected;
  // The handler is set before SetProducts because filling the board already selects the first row
  // and reports it. Set later, it would miss that report.
  traded.OnSymbolSelected = [&](TKQRateGrid&, const std::string& s) { selected.push_back(s); };
  traded.ApplyTerminalScheme();
  traded.SetProducts(&m_Products);
  // The group is chosen before the products are set, since it decides which of them become rows.
  reference.SetGroup(1);
  reference.SetProducts(&m_Products);

  ASSERT_EQ(traded.DataRowCount(), 4);
  EXPECT_EQ(traded.Rows()[2].Symbol, "XAUUSD");  // Seq 999: traded board only
  EXPECT_EQ(traded.GetDataCell(1, 0), "N-EURUSD");
  // Comparing the whole list proves that loading four rows reports a single selection.
  EXPECT_EQ(selected, std::vector<std::string>{"EURUSD"});
  EXPECT_EQ(traded.SelectedSymbol(), "EURUSD");
  EXPECT_TRUE(traded.FlickerActive());
  EXPECT_TRUE(traded.FlashTimerObject().isActive());
  EXPECT_EQ(traded.FlashTimerObject().interval(), 500);

  ASSERT_EQ(reference.DataRowCount(), 2);  // Seq 1000 on the reference board only
  EXPECT_EQ(reference.Rows()[0].Symbol, "USDX");

  // The chart picture on every row but the reference indices.
  EXPECT_FALSE(traded.CellPicture(TKQRateGrid::kColChart, 0).isNull());
  EXPECT_TRUE(traded.CellPicture(TKQRateGrid::kColChart, 3).isNull());     // usdx
  EXPECT_TRUE(reference.CellPicture(TKQRateGrid::kColChart, 1).isNull());  // USDCNY
  // Prices stay empty until the first tick.
  EXPECT_EQ(traded.GetDataCell(2, 0), "");
}

TEST_F(BoardTest, TicksWriteTheirRowOnly) {
  TKQRateGrid board;
  board.ApplyTerminalScheme();
  board.SetProducts(&m_Products);
  // The spy is attached after the board is filled, so it records the ticks and not the first fill.
  QSignalSpy spy(&board.Model(), &QAbstractItemModel::dataChanged);

  board.UpdateTick(Tick("eurusd", 1.23456, 1.2349, 1));  // letter case ignored
  EXPECT_EQ(board.GetDataCell(2, 0), "1.2346");
  EXPECT_EQ(board.GetDataCell(3, 0), "1.2349");
  // At four decimals 1.23456 rounds to 1.2346. The tick reports columns 0 to 3 of its own row and
  // leaves out the chart column, which does not depend on prices.
  EXPECT_EQ(ChangedCells(spy), (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(FontOf(board, 0, 2), kSchemeUpColor);

  spy.clear();
  // The board was left in its default group, so a symbol of the reference group has no row here
  // and is treated like an unknown one.
  board.UpdateTick(Tick("USDCNY", 7, 7.1, 1));  // the other group's symbol
  board.UpdateTick(Tick("NOSUCH", 1, 1, 1));    // no product at all
  EXPECT_EQ(spy.count(), 0);

  // Ask 0 empties the ask, bid 0 shows zero with the row's decimals.
  board.UpdateTick(Tick("EURUSD", 0, 0, -1));
  EXPECT_EQ(board.GetDataCell(2, 0), "0.0000");
  EXPECT_EQ(board.GetDataCell(3, 0), "");
  // The ask cell takes the colour of the falling tick even though its text is empty.
  EXPECT_EQ(FontOf(board, 0, 3), kSchemeDownColor);
}

TEST_F(BoardTest, FlashTimerRepaintsThePricesOfTheRowsItChanged) {
  TKQRateGrid board;
  board.ApplyTerminalScheme();
  board.SetProducts(&m_Products);
  // The ticks come before the spy, so the cells collected below are the timer's own repaints.
  // FlashTimer is called directly, and with no event loop running here the real 500 ms timer
  // cannot add a step.
  board.UpdateTick(Tick("EURUSD", 1.1, 1.2, 1));
  board.UpdateTick(Tick("XAUUSD", 1900, 1901, 0));
  QSignalSpy spy(&board.Model(), &QAbstractItemModel::dataChanged);

  board.FlashTimer();  // EURUSD 1200 -> 700, XAUUSD (no direction) -> 0
  EXPECT_EQ(ChangedCells(spy), (std::set<std::pair<int, int>>{{0, 2}, {0, 3}, {2, 2}, {2, 3}}));
  EXPECT_EQ(FontOf(board, 0, 2), kSchemeUpColor);
  // A tick without direction has no flash to run down, yet its prices are repainted once, in the
  // normal colour.
  EXPECT_EQ(FontOf(board, 2, 2), kSchemeFontColor);
  spy.clear();
  board.FlashTimer();  // EURUSD -> 200: the flash ends
  EXPECT_EQ(ChangedCells(spy), (std::set<std::pair<int, int>>{{0, 2}, {0, 3}}));
  EXPECT_EQ(FontOf(board, 0, 2), kSchemeFontColor);
  spy.clear();
  // The flash of EURUSD has ended, so another repaint would be needless work on every timer beat.
  board.FlashTimer();  // nothing changes any more
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(BoardTest, GreysUntradableRowsAndColoursNames) {
  TKQRateGrid traded, reference;
  for (TKQRateGrid* b : {&traded, &reference}) {
    if (b == &reference) b->SetGroup(1);
    b->ApplyTerminalScheme();
    b->SetProducts(&m_Products);
  }
  EXPECT_EQ(FontOf(traded, 0, 1), kTradedNameColor);
  EXPECT_EQ(FontOf(traded, 1, 1), clInactiveCaption);  // GBPUSD, State 0
  // State 2 keeps the normal name colour, while RowDirection reports the same row as not tradable.
  // The name turns grey for State 0 and not for 2, so the two must not be derived from each other.
  EXPECT_EQ(FontOf(traded, 2, 1), kTradedNameColor);   // XAUUSD, State 2
  EXPECT_EQ(FontOf(reference, 0, 1), kSchemeFontColor);
  EXPECT_EQ(traded.RowDirection(1), kRowNotTradable);
  EXPECT_EQ(traded.RowDirection(2), kRowNotTradable);  // tradable byte 2
  // A row beyond the board gives 0 instead of reading past the row list.
  EXPECT_EQ(traded.RowDirection(99), 0);
}

// The double-click table through the real view.
TEST_F(BoardTest, DoubleClicksThroughTheView) {
  TKQRateGrid board;
  board.ApplyTerminalScheme();
  board.SetProducts(&m_Products);
  // The clicks are aimed at points, so the board must be large enough to show the tested cells,
  // and it must be exposed before their rectangles are taken.
  board.resize(300, 400);
  board.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));

  std::vector<std::pair<std::string, TTradeType>> trades;
  std::vector<std::string> charts;
  board.OnSymbolTrade = [&](TKQRateGrid&, const std::string& s, TTradeType t) { trades.emplace_back(s, t); };
  const auto click = [&](int row, int col) {
    // What the window system delivers: a click, then the double-click.
    const QPoint at = board.visualRect(board.Model().index(row, col)).center();
    QTest::mouseClick(board.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(board.viewport(), Qt::LeftButton, {}, at);
  };

  struct Case {
    int Row, Col;
    bool ChartHandler;
    std::vector<std::pair<std::string, TTradeType>> Trades;
    std::vector<std::string> Charts;
  } cases[] = {
      {0, 2, true, {{"EURUSD", ttSell}}, {}},
      {0, 3, true, {{"EURUSD", ttBuy}}, {}},
      {0, 1, true, {{"EURUSD", ttAll}}, {}},
      {0, 4, true, {}, {"EURUSD"}},
      {0, 4, false, {{"EURUSD", ttAll}}, {}},  // the chart column without a chart handler trades
      {3, 4, true, {}, {}},                    // "usdx" has no chart
      {1, 2, true, {}, {}},                    // State 0: nothing
      {2, 3, true, {{"XAUUSD", ttBuy}}, {}},   // State 2 still asks; the main window refuses it
  };
  for (const Case& c : cases) {
    trades.clear();
    charts.clear();
    // The handler is removed first, so the case without a chart handler does not inherit the one
    // from the row before it.
    board.OnSymbolNewChart = nullptr;
    if (c.ChartHandler) board.OnSymbolNewChart = [&](TKQRateGrid&, const std::string& s) { charts.push_back(s); };
    click(c.Row, c.Col);
    // Each case sends a click and then a double-click. Comparing the whole lists shows that the
    // single click adds no report of its own.
    EXPECT_EQ(trades, c.Trades) << c.Row << "," << c.Col;
    EXPECT_EQ(charts, c.Charts) << c.Row << "," << c.Col;
  }

  // The header row reports nothing.
  trades.clear();
  charts.clear();
  QHeaderView* header = board.horizontalHeader();
  // Five pixels into section 2 is the bid column, where a double-click on a data row would ask for
  // a sale. A header click wrongly mapped to a row would therefore show up here.
  const QPoint onHeader(header->sectionViewportPosition(2) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onHeader);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, onHeader);
  EXPECT_TRUE(trades.empty());
  EXPECT_TRUE(charts.empty());
}

TEST_F(BoardTest, RightClickSelectsTheRowUnderTheMouse) {
  TKQRateGrid board;
  board.ApplyTerminalScheme();
  board.SetProducts(&m_Products);
  board.resize(300, 400);
  board.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
  std::vector<std::string> selected;
  // The handler is set after the board was filled, so the automatic selection of the first row is
  // not in the list and XAUUSD must be the one entry.
  board.OnSymbolSelected = [&](TKQRateGrid&, const std::string& s) { selected.push_back(s); };
  const QPoint at = board.visualRect(board.Model().index(2, 1)).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, board.viewport()->mapToGlobal(at));
  // The event goes to the viewport, whose coordinates visualRect uses. Sent to the grid itself,
  // the point would be off by the header.
  QApplication::sendEvent(board.viewport(), &menu);
  EXPECT_EQ(selected, std::vector<std::string>{"XAUUSD"});
  EXPECT_EQ(board.CurrentDataRow(), 2);
}

// ---------------------------------------------------------------------------
// Positions, pending orders, history

class OrderGridsTest : public GridsTest {
 protected:
  void SetUp() override {
    GridsTest::SetUp();
    AddProduct("EURUSD", 1, 1);
    AddProduct("USDJPY", 2, 1, 2);
  }
  // The returned pointer lets a test alter the record after it was added. Profit is a parameter
  // because the tests on colours and sorting of ticks depend on it; the rest is fixed.
  std::shared_ptr<TCustBillItem> AddBill(TCustBills& list, const char* id, const char* symbol, double profit) {
    auto b = list.AddBill(id);
    b->Symbol = symbol;
    b->Amount = 100000;
    b->OpenPrice = 1.1;
    b->MTMpl = profit;
    b->stype = "MO";
    return b;
  }
  // A positions grid in the terminal's look over the bills.
  void Show(TKQOrderGridS& grid, TCustBills& bills) {
    // The bills come last because setting them builds the rows, which take names and decimals from
    // the products.
    grid.ApplyTerminalScheme();
    grid.SetProducts(&m_Products);
    grid.SetBills(&bills);
  }
};

TEST_F(OrderGridsTest, PositionsReloadReportsTheFirstBillOnce) {
  TCustBills bills(TCustBills::kModeOpen);
  AddBill(bills, "B1", "EURUSD", 1);
  AddBill(bills, "B2", "USDJPY", -1);
  AddBill(bills, "B3", "EURUSD", 0);
  TKQOrderGridS grid;
  grid.ApplyTerminalScheme();
  grid.SetProducts(&m_Products);
  std::vector<std::pair<std::string, std::string>> selected;
  // The handler must be in place before SetBills, which reports the first bill while it fills the
  // grid.
  grid.OnBillSelected = [&](TKQColGrid&, const std::string& id, const std::string& st) {
    selected.emplace_back(id, st);
  };
  grid.SetBills(&bills);
  EXPECT_EQ(grid.DataRowCount(), 3);
  EXPECT_EQ(selected, (std::vector<std::pair<std::string, std::string>>{{"B1", "MO"}}));
  EXPECT_EQ(grid.GetDataCell(0, 1), "B2");
  EXPECT_EQ(grid.GetDataCell(1, 1), "N-USDJPY");

  // An empty list: no rows and nothing reported.
  selected.clear();
  TCustBills none(TCustBills::kModeOpen);
  grid.SetBills(&none);
  EXPECT_EQ(grid.DataRowCount(), 0);
  EXPECT_TRUE(selected.empty());
}

TEST_F(OrderGridsTest, BillsTickRewritesPriceMarginAndProfitOfTheSymbolsRows) {
  TCustBills bills(TCustBills::kModeOpen);
  AddBill(bills, "B1", "EURUSD", 1);
  AddBill(bills, "B2", "USDJPY", -1);
  AddBill(bills, "B3", "EURUSD", 0);
  TKQOrderGridS grid;
  Show(grid, bills);
  // The records change behind the grid's back. It goes on showing the old texts until a tick of
  // the symbol makes it read the records again.
  for (int i : {0, 2}) {
    bills.At(i).ClosePrice = 1.2;
    bills.At(i).usedMrg = 500;
    bills.At(i).MTMpl = -3;
  }
  bills.At(1).MTMpl = 77;  // another symbol: must stay as shown
  QSignalSpy spy(&grid.Model(), &QAbstractItemModel::dataChanged);
  grid.BillsTick(Tick("eurusd", 1.2, 1.2002, 1));
  // Columns 5, 8 and 9 are price, margin and profit. The tick's lower-case symbol matches rows 0
  // and 2, and no other cell of these rows is reported.
  EXPECT_EQ(ChangedCells(spy), (std::set<std::pair<int, int>>{{0, 5}, {0, 8}, {0, 9}, {2, 5}, {2, 8}, {2, 9}}));
  EXPECT_EQ(grid.GetDataCell(5, 2), "1.2000");
  EXPECT_EQ(grid.GetDataCell(8, 2), "500.00");
  EXPECT_EQ(grid.GetDataCell(9, 2), "-3.00");
  // The record of row 1 already holds 77, but the tick was for another symbol, so the cell still
  // shows the -1 from the reload.
  EXPECT_EQ(grid.GetDataCell(9, 1), "-1.00");
  EXPECT_EQ(FontOf(grid, 2, 9), kSchemeDownColor);

  // A list that grew since the last reload: only rows the grid has are written.
  AddBill(bills, "B4", "EURUSD", 5);
  spy.clear();
  grid.BillsTick(Tick("EURUSD", 1.2, 1.2002, 1));
  for (const auto& cell : ChangedCells(spy)) EXPECT_LT(cell.first, 3);
}

TEST_F(OrderGridsTest, PositionDoubleClicksAndProfitColours) {
  TCustBills bills(TCustBills::kModeOpen);
  AddBill(bills, "B1", "EURUSD", 1);
  AddBill(bills, "B2", "EURUSD", -1);
  AddBill(bills, "B3", "EURUSD", 0);
  AddBill(bills, "B4", "EURUSD", -0.004);
  TKQOrderGridS grid;
  Show(grid, bills);

  EXPECT_EQ(FontOf(grid, 0, 9), kSchemeUpColor);
  EXPECT_EQ(FontOf(grid, 1, 9), kSchemeDownColor);
  EXPECT_EQ(FontOf(grid, 2, 9), kSchemeFontColor);
  EXPECT_EQ(FontOf(grid, 3, 9), kSchemeFontColor);  // -0.004 shows "0.00": the normal colour
  // The minus sign is dropped along with the digits that rounding removes, so text and colour
  // agree that there is no loss.
  EXPECT_EQ(grid.GetDataCell(9, 3), "0.00");
  EXPECT_EQ(FontOf(grid, 0, 8), kSchemeFontColor);

  std::vector<std::string> events;
  // Without handlers nothing happens on any column.
  for (int col = 0; col < 13; ++col) grid.GridDblClickCell(1 + TKQColGrid::FixedRows, col);
  grid.OnBillCloseTradeEvent = [&](TKQColGrid&, const std::string& id) { events.push_back("close " + id); };
  grid.GridDblClickCell(2, 6);  // stop column without its handler: nothing
  grid.GridDblClickCell(2, 3);
  grid.OnBillStopLimit = [&](TKQColGrid&, const std::string& id, TTradePendType t) {
    events.push_back((t == tpStop ? "stop " : "limit ") + id);
  };
  grid.GridDblClickCell(2, 6);
  grid.GridDblClickCell(2, 7);
  grid.GridDblClickCell(0, 3);  // the header row
  // Row 5 stands for data row 4, one past the last of the four bills.
  grid.GridDblClickCell(5, 3);  // beyond the rows
  EXPECT_EQ(events, (std::vector<std::string>{"close B2", "stop B2", "limit B2"}));
}

TEST_F(OrderGridsTest, PendingGridShowsItsSelectionAndOpensAnyColumn) {
  TCustBills pend(TCustBills::kModePending);
  auto b = AddBill(pend, "P1", "EURUSD", 0);
  // The stype and itype set here decide the kind shown in column 2; together they give the
  // buy-stop text checked below.
  b->stype = "ES";
  b->itype = 1;
  AddBill(pend, "P2", "GONE", 0);
  TKQPendOrderGridS grid;
  grid.ApplyTerminalScheme();
  grid.SetProducts(&m_Products);
  grid.SetPendBills(&pend);
  EXPECT_TRUE(grid.ShowSelection());
  // The positions grid reports its first bill after a reload, but here the user has to pick an
  // order first.
  EXPECT_EQ(grid.CurrentDataRow(), -1);  // nothing selected after a reload
  EXPECT_EQ(grid.GetDataCell(2, 0), "买入止损"_gbk);
  // The row stays although it has nothing to show, so grid rows and list positions still match.
  EXPECT_EQ(grid.GetDataCell(0, 1), "");  // the product is gone: an empty row
  std::vector<std::string> viewed;
  grid.OnBillPendViewEvent = [&](TKQColGrid&, const std::string& id) { viewed.push_back(id); };
  for (int col : {0, 5, 12}) grid.DataCellDblClick(0, col);
  // DataCellDblClick takes data rows without the header. Row 2 lies past the two orders and must
  // report nothing.
  grid.DataCellDblClick(2, 0);
  EXPECT_EQ(viewed, (std::vector<std::string>{"P1", "P1", "P1"}));

  TKQOrderGridS positions;
  positions.ApplyTerminalScheme();
  EXPECT_FALSE(positions.ShowSelection());
}

TEST_F(OrderGridsTest, HistoryRowsCarryTheirPicture) {
  TCustHistorys hist;
  for (double profit : {0.0, -5.0}) {
    auto h = hist.Add();
    h->OPENBILLID = profit == 0 ? "H1" : "H2";
    h->SYMBOL = "EURUSD";
    h->AMOUNT = 100000;
    h->MTMPL = profit;
  }
  hist.Add()->SYMBOL = "GONE";
  TKQHistOrderGrid grid;
  grid.ApplyTerminalScheme();
  grid.SetProducts(&m_Products);
  grid.SetHistorys(&hist);
  ASSERT_EQ(grid.DataRowCount(), 3);
  EXPECT_EQ(grid.GetDataCell(0, 0), "H1");
  // The pictures are turned into QImage because its comparison looks at the pixels. A profit of 0
  // and one of -5 must look different, and the bill whose product is missing gets no picture.
  const QImage up = grid.CellPicture(0, 0).toImage(), down = grid.CellPicture(0, 1).toImage();
  EXPECT_FALSE(up.isNull());
  EXPECT_FALSE(down.isNull());
  EXPECT_NE(up, down);
  EXPECT_TRUE(grid.CellPicture(0, 2).isNull());
}

// ---------------------------------------------------------------------------
// Account

TEST_F(GridsTest, AccountGridRowsLabelsAndRefresh) {
  TKQAccountInfoGrid grid;
  grid.ApplyTerminalScheme();
  // A missing account is allowed: the eight rows and the title stay, and the value column is
  // empty.
  grid.SetAccount(nullptr);
  EXPECT_EQ(grid.DataRowCount(), 8);
  EXPECT_EQ(grid.ColumnTitle(0), "基本信息资料"_gbk);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(grid.GetDataCell(1, r), "") << r;

  auto customer = std::make_shared<TCustomerItem>();
  customer->CustId = "8001";
  customer->FirstName = "Trader";
  customer->Balance = 1234567.5;
  TSYSResources res;
  res.SetText("TKQAccountInfoGrid", "TKQAccountInfoGrid_GridTitle(1)", true, "Cash");
  grid.SetAccount(customer);
  grid.SetSYSResources(&res);
  // SetTitles comes last because it reads the labels from the table set just before it.
  grid.SetTitles();
  EXPECT_EQ(grid.GetDataCell(0, 0), "8001");
  EXPECT_EQ(grid.GetDataCell(1, 0), "Trader");
  EXPECT_EQ(grid.GetDataCell(0, 1), "Cash");
  EXPECT_EQ(grid.GetDataCell(0, 2), "净值"_gbk);
  EXPECT_EQ(grid.GetDataCell(1, 1), "1,234,567.50");
  EXPECT_EQ(grid.GetDataCell(1, 7), "0.00%");
  EXPECT_GE(res.IndexOfText("TKQAccountInfoGrid", "TKQAccountInfoGrid_GridTitle(7)"), 0);
  // In this grid the key numbers stand for rows. Row 0 shows the account id as its label, so it
  // asks the table for nothing and no key for it is added.
  EXPECT_LT(res.IndexOfText("TKQAccountInfoGrid", "TKQAccountInfoGrid_GridTitle(0)"), 0);
  EXPECT_TRUE(grid.Model().data(grid.Model().index(3, 0), Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(grid.Model().data(grid.Model().index(3, 1), Qt::FontRole).value<QFont>().bold());

  // The grid shares this customer object, so the new equity shows after a refresh without another
  // SetAccount.
  customer->Equity = 99;
  QSignalSpy spy(&grid.Model(), &QAbstractItemModel::dataChanged);
  grid.RefreshAccountValues();
  for (const auto& cell : ChangedCells(spy)) EXPECT_EQ(cell.second, 1);
  // The refresh reports the value cell of all eight rows and leaves the labels in column 0 alone.
  EXPECT_EQ(ChangedCells(spy).size(), 8u);
  EXPECT_EQ(grid.GetDataCell(1, 2), "99.00");
  EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

}  // namespace
