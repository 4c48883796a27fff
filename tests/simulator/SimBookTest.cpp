// The dealing book of the development server: fills, profit in the account
// currency for every conversion kind, margin, refusals, pending orders,
// stops, limits and stop-out as the quotes move, partial closes, statements
// and accounts. Expected figures are worked out by hand from the quotes set.
#include "simulator/SimAccounts.h"
#include "simulator/SimBook.h"

#include "foundation/FrameCompression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

const std::string kPractice = kSimPracticeCustId;

// Gives each test its own market and book, so balances, positions and bill numbers start afresh.
// Tests set a quote on the market, send bills built by Order or CloseOf to the book, and check the
// returned SimChanges as well as the account kept inside the book.
class Book : public ::testing::Test {
 protected:
  // An order of whole lots as the order dialog sends it for an account with
  // a lot factor of 1 (UnitSize = the product's DAmount).
  TCustBillItem Order(const std::string& symbol, int itype, int lots, const char* stype = "MO") {
    TCustBillItem b;
    b.CustId = kPractice;
    b.Symbol = symbol;
    b.itype = itype;
    b.stype = stype;
    const SimProduct* p = m_Market.FindProduct(symbol);
    // The lot size differs by product: one lot is 100000 for EURUSD but 100 for XAUUSD, which is
    // why a gold move of 9.50 earns 950. The fallback only serves symbols the market does not
    // know.
    b.UnitSize = p ? p->DAmount : 100000;
    b.Qty = lots;
    b.Amount = lots * b.UnitSize;
    return b;
  }

  // The closing order the close dialog sends for Lots of a position.
  TCustBillItem CloseOf(const TCustBillItem& pos, int lots) {
    // Starts from a copy of the position and turns it into an order of its own: no bill number
    // yet, the opposite side, and RefBillId naming the position to reduce. Fewer lots than the
    // position holds make a partial close.
    TCustBillItem c = pos;
    c.BillId.clear();
    c.stype = "CT";
    c.itype = pos.itype == 1 ? 0 : 1;
    c.Qty = lots;
    c.Amount = lots * pos.UnitSize;
    c.RefBillId = pos.BillId;
    return c;
  }

  std::vector<SimChanges> Move(const char* symbol, double bid) {
    // SetQuote alone changes the price; the OnQuotes call is what makes the book act on pending
    // orders, stops, limits and stop-out. An empty result means that nothing was triggered. EXPECT
    // is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(m_Market.SetQuote(symbol, bid));
    return m_B.OnQuotes(m_Market.Quotes());
  }

  // Refers to the live account, not a copy, so a later call shows what the book has changed. The
  // account must exist, as the pointer from Find is followed unchecked.
  SimAccount& Acc() { return *m_B.Find(kPractice); }

  // Gives -1 unless there is exactly one result, so a check for code 0 also proves that the
  // request was answered once.
  static int Code(const SimChanges& ch) { return ch.Results.size() == 1 ? ch.Results[0].ErrorCode : -1; }

  SimMarket m_Market;
  // Must stay below m_Market: members are built in the order they are declared, and the book is
  // built from the market.
  SimBook m_B{m_Market};
};

// Opens and closes one bought lot per row. For EURUSD the fill is at the ask 1.0852, the margin is
// one percent at the mid price, 100000 x 1.0851 / 100 = 1085.10, and the profit is (1.0900 -
// 1.0852) x 100000 = 480.
TEST_F(Book, MarketOrdersFillAtTheQuoteAndCloseWithProfitInTheAccountCurrency) {
  struct Case {
    const char* Symbol;
    double OpenBid;        // bid when the order is placed (a cross: EURUSD's bid)
    double CloseBid;       // bid when it is closed
    double OpenAsk;        // the fill price (ask of a buy)
    double ClosePrice;     // the bid it closes at
    double Margin;         // used margin at the open
    double Profit;         // in USD
  };
  // USDJPY: (156.00 - 155.22) x 100000 / 156.02 (its ask at the close).
  // EURJPY (EURUSD x USDJPY 150.00): (166.50 - 165.03) x 100000 / 150.02,
  // margin at EURUSD's mid 1.1001.
  const Case cases[] = {
      {"EURUSD", 1.0850, 1.0900, 1.0852, 1.0900, 1085.10, 480.00},
      {"USDJPY", 155.20, 156.00, 155.22, 156.00, 1000.00, 499.94},
      {"XAUUSD", 2330.00, 2340.00, 2330.50, 2340.00, 2330.25, 950.00},
      {"EURJPY", 1.1000, 1.1100, 165.03, 166.50, 1100.10, 979.87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Symbol);
    // No quote is set for the cross itself. It follows from its two legs, so 1.1000 x 150.00 gives
    // a bid of 165.00, and the buy fills 0.03 higher. Only the EURUSD leg moves before the close.
    const bool cross = std::string(c.Symbol) == "EURJPY";
    if (cross) {
      ASSERT_TRUE(m_Market.SetQuote("USDJPY", 150.00));
    }
    ASSERT_TRUE(m_Market.SetQuote(cross ? "EURUSD" : c.Symbol, c.OpenBid));
    // The rows share one account and earlier profits stay in it, so the profit is checked as a
    // difference from this balance.
    const double before = Acc().Customer.Balance;

    const SimChanges open = m_B.NewOrder(kPractice, Order(c.Symbol, 1, 1));
    ASSERT_EQ(open.Results.size(), 1u);
    EXPECT_EQ(open.Results[0].Status, kSimStatusDone);
    EXPECT_DOUBLE_EQ(open.Results[0].Price, c.OpenAsk);
    ASSERT_EQ(open.OpenDelta.size(), 1u);
    const TCustBillItem pos = open.OpenDelta[0];
    EXPECT_EQ(pos.State, kSimBillOpen);
    EXPECT_EQ(pos.BillId, open.Results[0].BillId);
    EXPECT_LE(pos.BillId.size(), 12u);
    EXPECT_NEAR(pos.usedMrg, c.Margin, 0.005);
    EXPECT_TRUE(open.AccountChanged);
    EXPECT_NEAR(m_B.Customer(kPractice).usedMrg, c.Margin, 0.005);

    ASSERT_TRUE(m_Market.SetQuote(cross ? "EURUSD" : c.Symbol, c.CloseBid));
    const SimChanges close = m_B.CloseOrder(kPractice, CloseOf(pos, 1));
    ASSERT_EQ(Code(close), 0);
    EXPECT_DOUBLE_EQ(close.Results[0].Price, c.ClosePrice);
    // The close gets a bill number of its own. The history row then ties the two together through
    // OPENBILLID and CLOSEBILLID.
    EXPECT_NE(close.Results[0].BillId, pos.BillId);
    ASSERT_EQ(close.OpenDelta.size(), 1u);
    EXPECT_EQ(close.OpenDelta[0].State, kSimBillClosed);  // leaves the terminal's positions
    ASSERT_EQ(close.Closed.size(), 1u);
    const TCustHistoryItem& h = close.Closed[0];
    EXPECT_EQ(h.OPENBILLID, pos.BillId);
    EXPECT_EQ(h.CLOSEBILLID, close.Results[0].BillId);
    EXPECT_DOUBLE_EQ(h.CLOSEPRICE, c.ClosePrice);
    EXPECT_NEAR(h.MTMPL, c.Profit, 0.005);
    EXPECT_NEAR(h.Netpl, c.Profit, 0.005);
    EXPECT_NEAR(Acc().Customer.Balance - before, c.Profit, 0.005);
    ASSERT_FALSE(Acc().Funds.empty());
    EXPECT_EQ(Acc().Funds.back().FUNDTYPE, "PL");
    EXPECT_NEAR(Acc().Funds.back().AMOUNT, c.Profit, 0.005);
    EXPECT_TRUE(Acc().Positions.empty());
    EXPECT_EQ(m_B.Customer(kPractice).usedMrg, 0);
  }
}

TEST_F(Book, AccountFiguresFollowTheQuotes) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  ASSERT_EQ(Code(m_B.NewOrder(kPractice, Order("EURUSD", 0, 2))), 0);  // sell 2 lots at 1.0850
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0830));                    // closes at the ask 1.0832
  // The test does not call OnQuotes after the second quote, so Customer has to give figures at the
  // current price and not those stored at the open. Used margin is the exception: it keeps the
  // price of the opening.
  const TCustomerItem c = m_B.Customer(kPractice);
  EXPECT_NEAR(c.MTMpl, 360.00, 0.005);  // 0.0018 x 200000
  EXPECT_NEAR(c.Equity, kSimPracticeStartBalance + 360.00, 0.005);
  EXPECT_NEAR(c.usedMrg, 2170.20, 0.005);  // 200000 x 1.0851 / 100 at the open
  EXPECT_NEAR(c.usblMrg, c.Equity - c.usedMrg, 0.005);
  EXPECT_NEAR(c.usedMrgScale, c.usedMrg / c.Equity * 100, 0.005);
  EXPECT_EQ(c.OpenTrades, 1);
  EXPECT_EQ(c.Amount, 200000);
  EXPECT_EQ(c.Qty, 2);
  ASSERT_EQ(Acc().Positions.size(), 1u);
  // Pips are counted from the fill to the closing side of the quote: (1.0850 - 1.0832) / 0.0001 =
  // 18.
  EXPECT_EQ(Acc().Positions[0].pips, 18);
}

TEST_F(Book, RefusesOrdersItCannotFill) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  struct Case {
    const char* Name;
    std::function<void(TCustBillItem&)> Change;
    int Code;
  };
  // Each row spoils an otherwise good one-lot buy. The 100-lot row needs 10000000 x 1.0851 / 100 =
  // 108,510 of margin, more than the 100,000 in the account. The 600-lot row would lack margin
  // too, so its code shows that the order limit is checked first.
  const Case cases[] = {
      {"unknown symbol", [](TCustBillItem& b) { b.Symbol = "XXXYYY"; }, kSimErrBadProduct},
      {"reference symbol", [](TCustBillItem& b) { b.Symbol = "USDX"; }, kSimErrBadProduct},
      {"side 2", [](TCustBillItem& b) { b.itype = 2; }, kSimErrTradeType},
      {"unknown kind", [](TCustBillItem& b) { b.stype = "XX"; }, kSimErrTradeType},
      {"no quantity", [](TCustBillItem& b) { b.Qty = 0; b.Amount = 0; }, kSimErrBadQuantity},
      {"amount not quantity x unit", [](TCustBillItem& b) { b.Amount += 1; }, kSimErrBadQuantity},
      {"negative amount", [](TCustBillItem& b) { b.Qty = -1; b.Amount = -100000; }, kSimErrBadQuantity},
      {"above the order limit", [](TCustBillItem& b) { b.Qty = 600; b.Amount = 60000000; }, kSimErrTradeLimit},
      {"beyond the margin", [](TCustBillItem& b) { b.Qty = 100; b.Amount = 10000000; }, kSimErrMargin},
      {"buy stop nearer than 10 pips", [](TCustBillItem& b) { b.Stop = 1.0845; }, kSimErrPriceChanged},
      {"buy stop above the market", [](TCustBillItem& b) { b.Stop = 1.0900; }, kSimErrPriceChanged},
      {"buy limit nearer than 10 pips", [](TCustBillItem& b) { b.Limit = 1.0855; }, kSimErrPriceChanged},
      {"negative stop", [](TCustBillItem& b) { b.Stop = -1; }, kSimErrBadOrder},
      {"stop not a number", [](TCustBillItem& b) { b.Stop = std::nan(""); }, kSimErrBadOrder},
      {"another account", [](TCustBillItem& b) { b.CustId = kSimLiveCustId; }, kSimErrBadAccount},
      {"a long alert text", [](TCustBillItem& b) { b.AlertEmail.assign(101, 'a'); }, kSimErrBadOrder},
  };
  for (const Case& c : cases) {
    TCustBillItem b = Order("EURUSD", 1, 1);
    c.Change(b);
    const SimChanges ch = m_B.NewOrder(kPractice, b);
    ASSERT_EQ(ch.Results.size(), 1u) << c.Name;
    EXPECT_EQ(ch.Results[0].Status, kSimStatusRefused) << c.Name;
    EXPECT_EQ(ch.Results[0].ErrorCode, c.Code) << c.Name;
    // A refusal must leave no trace; the position count at the end of the test relies on that as
    // well.
    EXPECT_TRUE(ch.OpenDelta.empty() && !ch.AccountChanged) << c.Name;
  }
  // The least distances themselves are allowed: stop 10 pips below the bid.
  TCustBillItem onBound = Order("EURUSD", 1, 1);
  // Both prices lie exactly 10 pips from the bid. Subtracting such doubles can give slightly less
  // than 0.0010, so the distance check has to allow for rounding.
  onBound.Stop = 1.0840;
  onBound.Limit = 1.0860;
  EXPECT_EQ(Code(m_B.NewOrder(kPractice, onBound)), 0);

  m_B.SetCompParam("GBPUSD", false);
  EXPECT_EQ(Code(m_B.NewOrder(kPractice, Order("GBPUSD", 1, 1))), kSimErrBadProduct);
  m_B.SetTradingHalted(true);
  EXPECT_EQ(Code(m_B.NewOrder(kPractice, Order("EURUSD", 1, 1))), kSimErrTradingHalted);
  // Trading is still halted here, so this code also shows that the account is checked before the
  // halt.
  EXPECT_EQ(Code(m_B.NewOrder("nobody", Order("EURUSD", 1, 1))), kSimErrBadAccount);
  // The one position is the order placed on the bounds; none of the refused orders added another.
  EXPECT_EQ(Acc().Positions.size(), 1u);
}

TEST_F(Book, PendingOrdersKeepTheirDistanceAndFillWhenTheQuoteReachesThem) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));  // ask 1.0852, least distance 10 pips
  struct Placement {
    int itype;
    const char* stype;
    double Entry;
    bool Accepted;
  };
  // Distances are measured from the side an order would fill at: the ask 1.0852 for a buy and the
  // bid 1.0850 for a sell. The rows come in pairs, one on the bound and one a pip too near, and
  // the last has no entry price.
  const Placement placements[] = {
      {1, "ES", 1.0862, true},  {1, "ES", 1.0861, false},  // buy stop: at least ask + 10 pips
      {1, "EL", 1.0842, true},  {1, "EL", 1.0843, false},  // buy limit: at most ask - 10 pips
      {0, "ES", 1.0840, true},  {0, "ES", 1.0841, false},  // sell stop: at most bid - 10 pips
      {0, "EL", 1.0860, true},  {0, "EL", 1.0859, false},  // sell limit: at least bid + 10 pips
      {1, "ES", 0, false},
  };
  for (const Placement& p : placements) {
    TCustBillItem b = Order("EURUSD", p.itype, 1, p.stype);
    b.OpenPrice = p.Entry;
    const SimChanges ch = m_B.NewOrder(kPractice, b);
    EXPECT_EQ(Code(ch), p.Accepted ? 0 : kSimErrBadOrder) << p.itype << p.stype << p.Entry;
    if (p.Accepted) {
      ASSERT_EQ(ch.PendDelta.size(), 1u);
      EXPECT_EQ(ch.PendDelta[0].State, kSimBillPending);
      EXPECT_DOUBLE_EQ(ch.Results[0].Price, p.Entry);
    }
  }
  ASSERT_EQ(Acc().Pending.size(), 4u);
  EXPECT_EQ(m_B.Customer(kPractice).usedMrg, 0);  // pending orders hold no margin

  // Up to bid 1.0859 (ask 1.0861): nothing reached; the sell limit at 1.0860
  // and the buy stop at 1.0862 fill at bid 1.0860 / ask 1.0862.
  EXPECT_TRUE(Move("EURUSD", 1.0859).empty());
  auto moved = Move("EURUSD", 1.0860);
  ASSERT_EQ(moved.size(), 1u);
  // Both fills come back in one SimChanges for the account. A filled order is reported twice: in
  // PendDelta with the open state, so that it leaves the pending list, and in OpenDelta as the new
  // position.
  EXPECT_EQ(moved[0].PendDelta.size(), 2u);
  for (const TCustBillItem& b : moved[0].PendDelta) EXPECT_EQ(b.State, kSimBillOpen);
  ASSERT_EQ(moved[0].OpenDelta.size(), 2u);
  // The indexes rely on fills following the order of placement: the buy stop was placed before the
  // sell limit.
  EXPECT_DOUBLE_EQ(moved[0].OpenDelta[0].OpenPrice, 1.0862);  // the buy at the ask
  EXPECT_DOUBLE_EQ(moved[0].OpenDelta[1].OpenPrice, 1.0860);  // the sell at the bid
  // Results answer a request from the client. A fill caused by a quote has no request behind it,
  // so the list stays empty.
  EXPECT_TRUE(moved[0].Results.empty());
  EXPECT_TRUE(moved[0].AccountChanged);
  EXPECT_EQ(Acc().Pending.size(), 2u);
  EXPECT_EQ(Acc().Positions.size(), 2u);
  EXPECT_GT(m_B.Customer(kPractice).usedMrg, 0);
}

TEST_F(Book, APendingOrderWithoutMarginIsCancelledWhenReached) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  ASSERT_EQ(Code(m_B.NewOrder(kPractice, Order("EURUSD", 1, 80))), 0);  // 86,808 of margin
  TCustBillItem b = Order("EURUSD", 1, 30, "ES");  // 32,613 of margin, 27,592 free when reached
  b.OpenPrice = 1.0870;
  // Accepted although only 11,592 is free: 100,000 less the 1,600 spread loss and the 86,808 in
  // use. Margin for a pending order is checked when it fills, not when it is placed.
  ASSERT_EQ(Code(m_B.NewOrder(kPractice, b)), 0);
  // The ask is now 1.0872, past the entry. The open position has gained 0.0018 x 8000000 = 14,400,
  // and 114,400 - 86,808 leaves 27,592, still short of what the order needs.
  const auto moved = Move("EURUSD", 1.0870);
  ASSERT_EQ(moved.size(), 1u);
  ASSERT_EQ(moved[0].PendDelta.size(), 1u);
  EXPECT_EQ(moved[0].PendDelta[0].State, kSimBillCancelled);
  EXPECT_TRUE(moved[0].OpenDelta.empty());
  EXPECT_EQ(moved[0].Mails.size(), 1u);
  EXPECT_TRUE(Acc().Pending.empty());
  EXPECT_EQ(Acc().Positions.size(), 1u);
}

TEST_F(Book, StopsAndLimitsCloseAtTheQuoteThatReachedThem) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  TCustBillItem buy = Order("EURUSD", 1, 1);
  // A buy is closed at the bid, so both its levels are compared with the bid, while the sell below
  // watches the ask.
  buy.Stop = 1.0800;
  buy.Limit = 1.0900;
  TCustBillItem sell = Order("EURUSD", 0, 1);
  sell.Stop = 1.0880;  // a sell closes at the ask
  ASSERT_EQ(Code(m_B.NewOrder(kPractice, buy)), 0);
  ASSERT_EQ(Code(m_B.NewOrder(kPractice, sell)), 0);

  // One pip short of the sell's stop, and still under the buy's limit of 1.0900, so neither may
  // close.
  EXPECT_TRUE(Move("EURUSD", 1.0877).empty());  // ask 1.0879
  auto moved = Move("EURUSD", 1.0878);           // ask 1.0880: the sell's stop
  ASSERT_EQ(moved.size(), 1u);
  ASSERT_EQ(moved[0].Closed.size(), 1u);
  EXPECT_DOUBLE_EQ(moved[0].Closed[0].CLOSEPRICE, 1.0880);
  EXPECT_NEAR(moved[0].Closed[0].MTMPL, -300.00, 0.005);  // sold at 1.0850
  EXPECT_EQ(moved[0].Closed[0].ITYPE, 0);

  // The bid jumps over the limit of 1.0900, and the close takes the market price, not the limit:
  // (1.0905 - 1.0852) x 100000 = 530.
  moved = Move("EURUSD", 1.0905);  // the buy's limit, passed
  ASSERT_EQ(moved.size(), 1u);
  ASSERT_EQ(moved[0].Closed.size(), 1u);
  EXPECT_DOUBLE_EQ(moved[0].Closed[0].CLOSEPRICE, 1.0905);
  EXPECT_NEAR(moved[0].Closed[0].MTMPL, 530.00, 0.005);  // bought at 1.0852
  EXPECT_TRUE(Acc().Positions.empty());
  EXPECT_EQ(Acc().History.size(), 2u);
}

TEST_F(Book, StopOutClosesEverythingBelowTheForceSellLevel) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  // 90 lots bought at 1.0852: 97,659 of margin.
  ASSERT_EQ(Code(m_B.NewOrder(kPractice, Order("EURUSD", 1, 90))), 0);
  // The two quotes lie on either side of the level. The loss is 0.0032 x 9000000 = 28,800 here and
  // 0.0037 x 9000000 = 33,300 at the next one, each taken from 100,000 and divided by the margin.
  EXPECT_TRUE(Move("EURUSD", 1.0820).empty());  // equity 71,200: 72.9 %
  const auto moved = Move("EURUSD", 1.0815);     // equity 66,700: 68.3 %
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].Closed.size(), 1u);
  EXPECT_EQ(moved[0].Mails.size(), 1u);
  EXPECT_TRUE(moved[0].Results.empty());
  EXPECT_TRUE(Acc().Positions.empty());
  EXPECT_NEAR(Acc().Customer.Balance, kSimPracticeStartBalance - 33300.00, 0.005);

  // The last argument switches the parameter off while its value stays 70. The 50 lots bought next
  // lose 0.0452 x 5000000 = 226,000 at 1.0400, far more than the 66,700 left, and the position
  // must still stay open.
  m_B.SetSysParam("Account_ForceSell", "70", 0);  // not in force: no stop-out
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  ASSERT_EQ(Code(m_B.NewOrder(kPractice, Order("EURUSD", 1, 50))), 0);
  EXPECT_TRUE(Move("EURUSD", 1.0400).empty());
}

TEST_F(Book, PartialClosesAndTheirRefusals) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  const SimChanges open = m_B.NewOrder(kPractice, Order("EURUSD", 1, 3));
  ASSERT_EQ(Code(open), 0);
  const TCustBillItem pos = open.OpenDelta[0];

  // Each bill breaks one rule of closing: the same side as the position, a bill number that is not
  // open, four lots of three, and another user's account. All of them must leave the three lots
  // whole for the partial close below.
  TCustBillItem sameSide = CloseOf(pos, 1);
  sameSide.itype = 1;
  TCustBillItem unknown = CloseOf(pos, 1);
  unknown.RefBillId = "DX99999999";
  EXPECT_EQ(Code(m_B.CloseOrder(kPractice, sameSide)), kSimErrTradeType);
  EXPECT_EQ(Code(m_B.CloseOrder(kPractice, unknown)), kSimErrAlreadyClosed);
  EXPECT_EQ(Code(m_B.CloseOrder(kPractice, CloseOf(pos, 4))), kSimErrBadQuantity);
  EXPECT_EQ(Code(m_B.CloseOrder(kSimLiveCustId, CloseOf(pos, 1))), kSimErrBadAccount);

  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0870));
  const SimChanges part = m_B.CloseOrder(kPractice, CloseOf(pos, 1));
  ASSERT_EQ(Code(part), 0);
  ASSERT_EQ(part.OpenDelta.size(), 1u);
  // The remainder keeps the bill number's row and records what has been closed in CloseAmount and
  // CloseQty. Margin shrinks in proportion, from 3,255.30 for three lots to 2,170.20 for two.
  const TCustBillItem& rest = part.OpenDelta[0];
  EXPECT_EQ(rest.State, kSimBillOpen);
  EXPECT_EQ(rest.CloseAmount, 100000);
  EXPECT_EQ(rest.CloseQty, 1);
  EXPECT_NEAR(rest.usedMrg, pos.usedMrg * 2 / 3, 0.01);
  EXPECT_NEAR(rest.MTMpl, 360.00, 0.005);  // 200000 still open, 18 pips
  ASSERT_EQ(part.Closed.size(), 1u);
  EXPECT_EQ(part.Closed[0].AMOUNT, 100000);
  EXPECT_EQ(part.Closed[0].QTY, 1);
  EXPECT_NEAR(part.Closed[0].MTMPL, 180.00, 0.005);

  const SimChanges all = m_B.CloseAll(kPractice);
  ASSERT_EQ(all.Results.size(), 1u);
  EXPECT_EQ(all.Results[0].Status, kSimStatusDone);
  EXPECT_TRUE(Acc().Positions.empty());
  // An account without positions gives no results at all, neither a refusal nor an error.
  EXPECT_TRUE(m_B.CloseAll(kPractice).Results.empty());  // nothing left to close
}

TEST_F(Book, ModifyAndCancel) {
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  // If the order were refused, at(0) would throw and fail the test, where an index into an empty
  // list would be undefined. The bill is copied before the temporary SimChanges goes away.
  const TCustBillItem pos = m_B.NewOrder(kPractice, Order("EURUSD", 1, 1)).OpenDelta.at(0);
  TCustBillItem entry = Order("EURUSD", 1, 1, "EL");
  entry.OpenPrice = 1.0800;
  const TCustBillItem pend = m_B.NewOrder(kPractice, entry).PendDelta.at(0);

  TCustBillItem m = pos;
  m.Stop = 1.0845;  // nearer than 10 pips to the bid
  EXPECT_EQ(Code(m_B.Modify(kPractice, m)), kSimErrPriceChanged);
  m.Stop = 1.0830;
  m.Limit = 1.0900;
  SimChanges ch = m_B.Modify(kPractice, m);
  ASSERT_EQ(Code(ch), 0);
  ASSERT_EQ(ch.OpenDelta.size(), 1u);
  EXPECT_DOUBLE_EQ(ch.OpenDelta[0].Stop, 1.0830);
  // The market comes near the stop; changing only the limit is still allowed.
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0835));
  // The unchanged stop of 1.0830 is now only 5 pips below the bid of 1.0835. Checking it again
  // would refuse the request, so only a level that differs from the stored one may be measured.
  m.Limit = 1.0950;
  EXPECT_EQ(Code(m_B.Modify(kPractice, m)), 0);

  TCustBillItem pm = pend;
  // For a pending order the distance counts from its entry price of 1.0800, not from the market,
  // and the refusal code differs from that of an open position.
  pm.Stop = 1.0795;  // nearer than 10 pips below the entry
  EXPECT_EQ(Code(m_B.Modify(kPractice, pm)), kSimErrBadOrder);
  pm.Stop = 1.0790;
  ch = m_B.Modify(kPractice, pm);
  ASSERT_EQ(Code(ch), 0);
  ASSERT_EQ(ch.PendDelta.size(), 1u);
  EXPECT_EQ(ch.PendDelta[0].State, kSimBillPending);

  // An open position and an unknown bill number give different codes. An order already cancelled
  // counts as unknown, as the last check shows.
  EXPECT_EQ(Code(m_B.CancelPending(kPractice, pos)), kSimErrCannotCancel);
  TCustBillItem none = pend;
  none.BillId = "DX00000000";
  EXPECT_EQ(Code(m_B.CancelPending(kPractice, none)), kSimErrNotPending);
  ch = m_B.CancelPending(kPractice, pend);
  ASSERT_EQ(Code(ch), 0);
  ASSERT_EQ(ch.PendDelta.size(), 1u);
  EXPECT_EQ(ch.PendDelta[0].State, kSimBillCancelled);
  EXPECT_EQ(Code(m_B.CancelPending(kPractice, pend)), kSimErrNotPending);
}

TEST_F(Book, StatementsCoverTheirPeriod) {
  double now = 70000.25;
  // The lambda holds now by reference, so assigning to it moves the book's clock. Times count in
  // days, and the book must not ask for the time once this body has ended.
  m_B.SetClock([&] { return now; });
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0850));
  m_B.Deposit(kPractice, 5000, "in");  // before the period
  now = 70001.25;
  const TCustBillItem pos = m_B.NewOrder(kPractice, Order("EURUSD", 1, 2)).OpenDelta.at(0);
  ASSERT_TRUE(m_Market.SetQuote("EURUSD", 1.0870));
  ASSERT_EQ(Code(m_B.CloseOrder(kPractice, CloseOf(pos, 2))), 0);  // +360
  m_B.Deposit(kPractice, -1000, "out");
  now = 70003.25;
  m_B.Deposit(kPractice, 700, "after");

  TCustFund_Query q;
  // Only the entries at 70001.25 fall in the period. The deposit of 5000 comes before it and shows
  // only in the starting balance, 105,000; the 700 comes after it and shows only in Balance,
  // 105,060, not in Balance_End, 104,360.
  q.dtStart = 70001;
  q.dtEnd = 70002;
  const auto summary = m_B.QueryFundSummary(kPractice, q);
  ASSERT_EQ(summary.size(), 1u);
  const TCustFundSummItem& s = summary[0];
  EXPECT_NEAR(s.Balance_Start, kSimPracticeStartBalance + 5000, 0.005);
  EXPECT_NEAR(s.Amount_PL, 360.00, 0.005);
  // A negative deposit is booked as a withdrawal of type WH, so it does not lower Amount_DP, which
  // stays 0.
  EXPECT_NEAR(s.Amount_WH, -1000.00, 0.005);
  EXPECT_EQ(s.Amount_DP, 0);
  EXPECT_NEAR(s.Balance_End, kSimPracticeStartBalance + 5000 + 360 - 1000, 0.005);
  EXPECT_NEAR(s.Balance, kSimPracticeStartBalance + 5000 + 360 - 1000 + 700, 0.005);
  EXPECT_EQ(s.HBillNum, 1);
  EXPECT_EQ(s.HBillQty, 2);
  EXPECT_EQ(s.HBillAmount, 200000);
  EXPECT_EQ(s.CustId, kPractice);

  const auto funds = m_B.QueryFunds(kPractice, q);
  ASSERT_EQ(funds.size(), 2u);
  EXPECT_EQ(funds[0].FUNDTYPE, "PL");
  EXPECT_EQ(funds[0].BILLID, pos.BillId);
  EXPECT_EQ(funds[1].FUNDTYPE, "WH");
  // With stype left empty the query returned both kinds of entry; setting it keeps just the
  // matching one.
  q.stype = "PL";
  EXPECT_EQ(m_B.QueryFunds(kPractice, q).size(), 1u);

  TCustBill_Query h;
  h.dtStart = 70001;
  h.dtEnd = 70002;
  EXPECT_EQ(m_B.QueryHistory(kPractice, h).size(), 1u);
  h.dtStart = 70002;
  h.dtEnd = 70003;
  EXPECT_TRUE(m_B.QueryHistory(kPractice, h).empty());
}

TEST_F(Book, LoginPasswordAndRegistration) {
  auto login = [&](const std::string& id, const std::string& hash, int type) {
    TCustomerItem c;
    c.CustId = id;
    c.password = hash;
    c.itype = type;
    return m_B.CheckLogin(c);
  };
  const std::string practiceHash = PasswordHash(kSimPracticePassword);
  EXPECT_EQ(login(kPractice, practiceHash, 0), 0);
  EXPECT_EQ(login(kSimLiveCustId, PasswordHash(kSimLivePassword), 1), 0);
  EXPECT_EQ(login(kPractice, PasswordHash("wrong"), 0), kSimErrWrongPassword);
  EXPECT_EQ(login(kPractice, "", 0), kSimErrWrongPassword);
  // The password is right but the type is not, so the account counts as missing for that type; a
  // wrong password has its own code.
  EXPECT_EQ(login(kPractice, practiceHash, 1), kSimErrAccountMissing);  // not a live account
  EXPECT_EQ(login("123", practiceHash, 0), kSimErrAccountMissing);
  EXPECT_EQ(login(" ", practiceHash, 0), kSimErrAccountEmpty);

  // This one has the right length and fails on its capital letters alone, while the next is too
  // short. Neither attempt may change the stored hash.
  EXPECT_EQ(m_B.ChangePassword(kPractice, "ABCDEF0123456789"), kSimErrPasswordChange);  // not lower case
  EXPECT_EQ(m_B.ChangePassword(kPractice, "abc"), kSimErrPasswordChange);
  const std::string newHash = PasswordHash("new-one");
  EXPECT_EQ(m_B.ChangePassword(kPractice, newHash), 0);
  EXPECT_EQ(login(kPractice, practiceHash, 0), kSimErrWrongPassword);
  EXPECT_EQ(login(kPractice, newHash, 0), 0);

  TCustomerItem req;
  // The spaces around the name are there to be trimmed; the created account must hold it without
  // them.
  req.FirstName = "  Li Lei ";
  req.IDCard = "11010119900307123X";
  req.Area = "BJ";
  req.Tel = "010-12345678";
  TCustomerItem created;
  ASSERT_EQ(m_B.Register(req, created), 0);
  EXPECT_EQ(created.CustId, std::to_string(kSimFirstRegisteredId));
  EXPECT_EQ(created.FirstName, "Li Lei");
  EXPECT_EQ(created.Area, "BJ");
  EXPECT_EQ(created.itype, 0);
  EXPECT_EQ(created.password, PasswordHash(created.CustId));  // the id is the password
  EXPECT_EQ(created.Balance, kSimPracticeStartBalance);
  EXPECT_EQ(login(created.CustId, PasswordHash(created.CustId), 0), 0);

  TCustomerItem again;
  EXPECT_EQ(m_B.Register(req, again), kSimErrRegisterDuplicate);
  TCustomerItem noName;
  EXPECT_EQ(m_B.Register(noName, again), kSimErrRegisterNoName);
  TCustomerItem tooLong = req;
  // The card number is cleared here and for the live request below, so that these refusals cannot
  // come from the duplicate check.
  tooLong.IDCard.clear();
  tooLong.Address.assign(5000, 'a');
  EXPECT_EQ(m_B.Register(tooLong, again), kSimErrRegisterUnknown);
  TCustomerItem live = req;
  live.IDCard.clear();
  // Registration is still open at this point, so the refusal shows that live accounts cannot be
  // registered at all. After it is closed, a practice request gets the same code.
  live.itype = 1;
  EXPECT_EQ(m_B.Register(live, again), kSimErrRegisterClosed);
  m_B.SetRegistrationOpen(false);
  live.itype = 0;
  EXPECT_EQ(m_B.Register(live, again), kSimErrRegisterClosed);
}

TEST_F(Book, ProductsCarryTheMarketsQuotesAndTerms) {
  ASSERT_TRUE(m_Market.SetQuote("USDJPY", 150.00));
  const auto products = m_B.Products();
  ASSERT_EQ(products.size(), m_Market.Products().size());
  int main = 0, reference = 0;
  for (const TProductItem& p : products) {
    SimQuote q;
    ASSERT_TRUE(m_Market.Quote(p.Symbol, q));
    EXPECT_EQ(p.Bid, q.Bid) << p.Symbol;
    EXPECT_EQ(p.Ask, q.Ask) << p.Symbol;
    // The sequence number alone separates the reference symbols, which carry state 0, from the
    // products that can be traded.
    if (p.Seq >= kSimReferenceSeq) {
      ++reference;
      EXPECT_EQ(p.State, 0) << p.Symbol;  // reference symbols are not traded
    } else {
      ++main;
      EXPECT_EQ(p.State, 1) << p.Symbol;
    }
    if (p.Symbol == "USDJPY") {
      // 1 / 150.02 is 0.006666, so the expected rate is rounded to four decimals.
      EXPECT_DOUBLE_EQ(p.Rate, 0.0067);  // 1 / 150.02
    }
  }
  EXPECT_EQ(reference, 2);
  EXPECT_EQ(main, 8);
  m_B.SetCompParam("US30", false);
  const auto rows = m_B.CompParams(kSimOwnCompId);
  // The eight rows match the traded products, without the two reference symbols. A product
  // switched off keeps its row and only its CanTrade turns to 0.
  EXPECT_EQ(rows.size(), 8u);
  for (const TCompParamItem& r : rows) EXPECT_EQ(r.CanTrade, r.Symbol == "US30" ? 0 : 1) << r.Symbol;
  EXPECT_TRUE(m_B.CompParams("nobody").empty());
}

}  // namespace
