// The grids' logic without widgets: the quote flash, the colour rules and the
// cell texts of positions, pending orders, closed trades and the account.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "records/UCustBillItem.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "foundation/GbkText.h"
#include "foundation/FormatSettings.h"
#include "foundation/DateTimeUtils.h"
#include "terminal/GridCells.h"
#include "terminal/GridColors.h"
#include "terminal/QuoteFlash.h"

namespace {

// Three different values, so each result shows which of the colours was picked.
constexpr TGridColor kUp = 0x000000AA, kDown = 0x00BB0000, kFont = 0x00FFFFFF;

// A rising tick starts the countdown at 1200 and a pass takes off 500: 1200, 700, 200. It then
// stays at 200, and TimerPass returns false because nothing is left to repaint. At 700 the row is
// still coloured, at 200 it has the normal font colour.
TEST(QuoteFlash, RisingTickCountsDownToTheFloorAndColoursOnlyWhileAbove500) {
  TQuoteFlash f;
  f.Tick(1);
  struct Step {
    int Countdown;
    TGridColor Color;
    bool Changed;
  };
  EXPECT_EQ(f.Countdown, 1200);
  EXPECT_EQ(f.PriceColor(kUp, kDown, kFont), kUp);
  const Step steps[] = {{700, kUp, true}, {200, kFont, true}, {200, kFont, false}, {200, kFont, false}};
  for (const Step& s : steps) {
    EXPECT_EQ(f.TimerPass(), s.Changed);
    EXPECT_EQ(f.Countdown, s.Countdown);
    EXPECT_EQ(f.PriceColor(kUp, kDown, kFont), s.Color);
  }
  // The arrow follows the direction and not the countdown, so it stays after the colour has gone.
  EXPECT_TRUE(f.ArrowUp());
}

// Direction 0 is treated as not rising, so it gets the falling colour and no up arrow. A single
// pass takes its countdown to 0, not to the floor of 200 that moving prices keep.
TEST(QuoteFlash, UnchangedTickShowsTheFallingColourUntilTheNextPass) {
  TQuoteFlash f;
  f.Tick(0);
  EXPECT_EQ(f.PriceColor(kUp, kDown, kFont), kDown);
  EXPECT_FALSE(f.ArrowUp());
  EXPECT_TRUE(f.TimerPass());
  EXPECT_EQ(f.Countdown, 0);
  EXPECT_EQ(f.PriceColor(kUp, kDown, kFont), kFont);
  EXPECT_FALSE(f.TimerPass());
}

TEST(QuoteFlash, DirectionByteIsReadSigned) {
  TTickRecord t;
  const unsigned char ff = 0xFF;
  // Copies the raw byte as it would arrive in a record. Read as signed it is -1, a fall; read as
  // unsigned it would be 255 and pass for a rise.
  std::memcpy(&t.Direction, &ff, 1);
  TQuoteFlash f;
  f.Tick(t.Direction);
  EXPECT_EQ(f.Direction, -1);
  EXPECT_FALSE(f.ArrowUp());
  EXPECT_EQ(f.PriceColor(kUp, kDown, kFont), kDown);
  // A falling row keeps its floor like a rising one.
  f.TimerPass();
  f.TimerPass();
  f.TimerPass();
  EXPECT_EQ(f.Countdown, 200);
  // Directions above 1 still point up, to 127, the largest signed byte.
  for (const int dir : {2, 127}) {
    f.Tick(static_cast<std::int8_t>(dir));
    EXPECT_TRUE(f.ArrowUp()) << dir;
  }
}

// An empty result means the hook leaves the font colour alone. Only the directions -1, 1 and 100
// have a colour here; 0 and 5 have none.
TEST(GridColors, FlickerHookTable) {
  struct Case {
    bool Active, Flicker;
    int Direction;
    std::optional<TGridColor> Expected;
  } cases[] = {
      {true, true, -1, kDown},        {true, true, 1, kUp},          {true, true, 100, clInactiveCaption},
      {true, true, 0, std::nullopt},  {true, true, 5, std::nullopt}, {true, false, 1, std::nullopt},
      {false, true, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    // Counts calls of the lambda, so the test can see whether the direction was looked up at all.
    int asked = 0;
    const auto color = FlickerFontColor(
        c.Active, c.Flicker,
        [&] {
          ++asked;
          return c.Direction;
        },
        kUp, kDown);
    EXPECT_EQ(color, c.Expected) << c.Active << c.Flicker << c.Direction;
    // The direction is never asked when flickering is off.
    if (!c.Active) {
      EXPECT_EQ(asked, 0);
    }
  }
  EXPECT_EQ(clInactiveCaption, 0x00808080u);
}

// Only Tradable 0 in group 0 is greyed. Tradable 2 behaves like 1, and group 1 ignores the flag.
TEST(GridColors, BoardGreysUntradableRowsOnTheTradedBoardOnly) {
  struct Case {
    int Group;
    std::uint8_t Tradable;
    bool Greyed;
  } cases[] = {{0, 0, true}, {0, 1, false}, {0, 2, false}, {1, 0, false}, {1, 1, false}, {1, 2, false}};
  for (const Case& c : cases) {
    // Without the cast to int, the 8-bit value would be printed as a character.
    EXPECT_EQ(BoardRowGreyed(c.Group, c.Tradable), c.Greyed) << c.Group << int(c.Tradable);
  }
}

// The value counts as shown with two decimals: 0.004 reads 0.00 and gets no colour, 0.005 reads
// 0.01 and gets the rising one, -0.006 reads -0.01 and gets the falling one. NaN has no colour
// either.
TEST(GridColors, ProfitColourFollowsTheShownValue) {
  struct Case {
    double Value;
    std::optional<TGridColor> Expected;
  } cases[] = {
      {1, kUp},     {-1, kDown},     {0, std::nullopt},           {-0.004, std::nullopt}, {0.004, std::nullopt},
      {0.005, kUp}, {-0.006, kDown}, {std::nan(""), std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ProfitFontColor(c.Value, kUp, kDown), c.Expected) << c.Value;
  // The locale's separators never matter.
  TFormatSettings comma;
  // With the separators swapped, 1234.5 is written 1.234,50 and zero 0,00, so a rule tied to the
  // usual notation would go wrong here.
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  SetFormatSettings(comma);
  EXPECT_EQ(ProfitFontColor(0, kUp, kDown), std::nullopt);
  EXPECT_EQ(ProfitFontColor(1234.5, kUp, kDown), kUp);
  ResetFormatSettings();
}

// ---------------------------------------------------------------------------

class GridCellsTest : public ::testing::Test {
 protected:
  // The format settings are global. Each test starts from the defaults and resets them afterwards,
  // so the expected separators don't depend on which test ran before.
  void SetUp() override { SetFormatSettings(TFormatSettings{}); }
  void TearDown() override { ResetFormatSettings(); }

  static TProductItem Product() {
    TProductItem p;
    p.Symbol = "EURUSD";
    p.sName = "EURUSD";
    p.Digit = 4;
    p.DAmount = 100000;
    return p;
  }
  // An open buy of exactly one lot, since Amount equals the product's DAmount. Stop and Limit are
  // not set, which the row tests rely on for their empty cells.
  static TCustBillItem Bill() {
    TCustBillItem b;
    b.BillId = "B1";
    b.Symbol = "EURUSD";
    b.itype = 1;
    b.Amount = 100000;
    b.OpenPrice = 1.2345;
    b.ClosePrice = 1.25;
    b.usedMrg = 1000;
    b.MTMpl = -12.5;
    b.Comm = 0;
    b.Prms = 1.5;
    EncodeDate(2026, 12, 18, b.dtOpen);
    // EncodeDate stores the whole date, so the time must be added after it: 10.5 / 24 of a day is
    // 10:30.
    b.dtOpen += 10.5 / 24;
    return b;
  }
  // A lookup that marks every text it gives, so the keys show.
  static std::string Marked(std::string_view k, std::string_view) { return "<" + std::string(k) + ">"; }
};

// Lots are the amount still open divided by DAmount: (150000 - 50000) / 100000 gives "1.0", and
// 5000 / 100000 gives "0.05". Positions and pending orders must agree.
TEST_F(GridCellsTest, LotsTable) {
  const TProductItem p = Product();
  struct Case {
    int Amount, Closed;
    const char* Lots;
  } cases[] = {{5000, 0, "0.05"}, {50000, 0, "0.5"}, {100000, 0, "1.0"}, {150000, 50000, "1.0"}, {0, 0, "0.00"}};
  for (const Case& c : cases) {
    TCustBillItem b = Bill();
    b.Amount = c.Amount;
    b.CloseAmount = c.Closed;
    EXPECT_EQ(BillRowCells(b, &p, "S", "B")[3], c.Lots) << c.Amount;
    EXPECT_EQ(PendRowCells(b, &p, Marked)[3], c.Lots) << c.Amount;
  }
  // History lots are grouped; a product without a lot amount gives 0.
  EXPECT_EQ(LotsText(p, 123400000, true), "1,234.0");
  TProductItem none = p;
  // A DAmount of 0 must not be used as a divisor.
  none.DAmount = 0;
  EXPECT_EQ(LotsText(none, 5000, false), "0.00");
  // Amounts far apart never overflow.
  TCustBillItem b = Bill();
  // The open amount is 2147483647 + 2147483648 = 4294967295, too large for a 32-bit int. Divided
  // by 100000 it shows as 42949.7.
  b.Amount = INT32_MAX;
  b.CloseAmount = INT32_MIN;
  EXPECT_EQ(BillRowCells(b, &p, "S", "B")[3], "42949.7");
}

// Prices take their decimals from the product's Digit, so 1.25 appears as "1.2500". Unset Stop and
// Limit give empty cells, while a zero Comm is written as "0.00".
TEST_F(GridCellsTest, PositionRow) {
  const TProductItem p = Product();
  const TOrderRowCells c = BillRowCells(Bill(), &p, "Sell", "Buy");
  const TOrderRowCells expected = {"B1", "EURUSD",   "Buy",    "1.0",  "1.2345", "1.2500",          "",
                                   "",   "1,000.00", "-12.50", "0.00", "1.50",   "2026.12.18 10:30"};
  EXPECT_EQ(c, expected);
  TCustBillItem sell = Bill();
  sell.itype = 0;
  // A close price of 0 means there is none yet, so its cell must be empty and not "0.0000".
  sell.ClosePrice = 0;
  sell.Stop = 1.3;
  sell.Limit = 1.1;
  const TOrderRowCells s = BillRowCells(sell, &p, "Sell", "Buy");
  EXPECT_EQ(s[2], "Sell");
  EXPECT_EQ(s[5], "");
  EXPECT_EQ(s[6], "1.3000");
  EXPECT_EQ(s[7], "1.1000");
}

// Decimals and lot size come from the product, so without one no part of the row is filled, not
// even the id.
TEST_F(GridCellsTest, RecordWithoutProductGivesAnEmptyRow) {
  const TOrderRowCells empty{};
  EXPECT_EQ(BillRowCells(Bill(), nullptr, "S", "B"), empty);
  EXPECT_EQ(PendRowCells(Bill(), nullptr, Marked), empty);
  TCustHistoryItem h;
  h.OPENBILLID = "H1";
  EXPECT_EQ(HistRowCells(h, nullptr, Marked), empty);
}

// The lookup key is the side followed by stype, so 1 with "ES" asks for "BuyES". Any nonzero itype
// tested counts as a buy. The match on stype is case-sensitive, and an unknown stype gives an
// empty text.
TEST_F(GridCellsTest, PendingRowAndTypeTable) {
  struct Case {
    int itype;
    const char* stype;
    const char* Text;
  } cases[] = {{1, "ES", "<BuyES>"}, {1, "EL", "<BuyEL>"}, {0, "ES", "<SellES>"}, {0, "EL", "<SellEL>"},
               {2, "ES", "<BuyES>"}, {1, "MO", ""},        {0, "MO", ""},         {1, "es", ""}};
  for (const Case& c : cases) EXPECT_EQ(PendTypeText(c.itype, c.stype, Marked), c.Text) << c.itype << c.stype;
  // Without a table the local defaults apply.
  EXPECT_EQ(PendTypeText(1, "ES", nullptr), "买入止损"_gbk);
  EXPECT_EQ(PendTypeText(0, "EL", nullptr), "卖出止盈"_gbk);

  // Only the first five cells and the opening time are filled. The bill also carries usedMrg,
  // MTMpl and Prms, but a pending order must not show them.
  const TProductItem p = Product();
  TCustBillItem b = Bill();
  b.stype = "ES";
  const TOrderRowCells c = PendRowCells(b, &p, Marked);
  const TOrderRowCells expected = {"B1", "EURUSD", "<BuyES>", "1.0", "1.2345",          "", "", "",
                                   "",   "",       "",        "",    "2026.12.18 10:30"};
  EXPECT_EQ(c, expected);
}

// Unlike an open position, a history row groups its prices, giving "1,234.50", and carries both
// times. Zero prices and a zero Comm are left empty, but a zero MTMPL is still written as "0.00".
TEST_F(GridCellsTest, HistoryRowGroupsPricesAndPicksItsPicture) {
  TProductItem p = Product();
  p.Digit = 2;
  TCustHistoryItem h;
  h.OPENBILLID = "H1";
  h.SYMBOL = "EURUSD";
  h.ITYPE = 0;
  h.AMOUNT = 200000;
  EncodeDate(2026, 1, 2, h.OPENDT);
  h.OPENDT += 8.0 / 24;
  EncodeDate(2026, 1, 3, h.CLOSEDT);
  h.OPENPRICE = 1234.5;
  h.CLOSEPRICE = 0;
  h.Stop = 0;
  h.Limit = 1300;
  h.MTMPL = 0;
  h.Comm = 0;
  h.Prms = -3;
  const TOrderRowCells c = HistRowCells(h, &p, Marked);
  const TOrderRowCells expected = {
      "H1", "EURUSD", "<Sell>", "2.0",  "2026.01.02 08:00", "1,234.50", "", "1,300.00", "2026.01.03 00:00",
      "",   "0.00",   "",       "-3.00"};
  EXPECT_EQ(c, expected);
  // A result of exactly 0 counts as rising; the first cent of loss turns the picture.
  EXPECT_TRUE(HistRowRising(h));
  h.MTMPL = -0.01;
  EXPECT_FALSE(HistRowRising(h));
  h.ITYPE = 1;
  EXPECT_EQ(HistRowCells(h, &p, nullptr)[2], "买入"_gbk);
}

// usedMrg is still 0 at first, and the rate must then read "0.00%" without a division by zero.
TEST_F(GridCellsTest, AccountRows) {
  TCustomerItem c;
  c.CustId = "8001";
  c.FirstName = "Trader";
  c.Balance = 1234567.5;
  c.Equity = 1000;
  c.MTMpl = -20.256;
  c.usblMrg = 1000;
  const TAccountCells v = AccountValueCells(c);
  const TAccountCells expected = {"Trader", "1,234,567.50", "1,000.00", "0.00", "-20.26", "0.00", "1,000.00", "0.00%"};
  EXPECT_EQ(v, expected);
  c.usedMrg = 400;
  // 1000 / 400 is 2.5, shown as a percentage.
  EXPECT_EQ(AccountValueCells(c)[7], "250.00%");
  EXPECT_EQ(AccountHeaderText(), "基本信息资料"_gbk);
  EXPECT_EQ(DefaultAccountLabels()[1], "余额"_gbk);
  EXPECT_EQ(DefaultAccountLabels()[7], "风险率"_gbk);
}

TEST(GridTitles, KeysAndDefaults) {
  EXPECT_EQ(GridTitleKey("TKQRateGrid", 2), "TKQRateGrid_GridTitle(2)");
  // Stops the test here if the list is shorter, because the next line indexes into it.
  ASSERT_EQ(DefaultGridTitles("TKQRateGrid").size(), 5u);
  EXPECT_EQ(DefaultGridTitles("TKQRateGrid")[2], "卖价"_gbk);
  EXPECT_EQ(DefaultGridTitles("TKQOrderGridS").size(), 13u);
  EXPECT_EQ(DefaultGridTitles("TKQHistOrderGrid")[4], "开仓时间"_gbk);
  // An unknown grid name gives an empty list, so a caller must check the size before indexing.
  EXPECT_TRUE(DefaultGridTitles("Nothing").empty());
}

}  // namespace
