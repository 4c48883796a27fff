/*
 * Drives the open positions, the pending orders and the summaries per symbol through ticks, merges
 * and buffers, and checks the values they keep. A tick goes to the products first, then to the two
 * bill lists and last to the summaries, because bills are valued with the product's fresh rate and
 * the summaries add up the bills' fresh profits. Most tests share a fixture with one product,
 * EURUSD, add bills by hand and then send a tick or merge a delta. The last two need no fixture
 * and check that report tables take record fields by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/MemTable.h"
#include "records/UCustBills.h"
#include "records/UCustHistorys.h"
#include "records/UProducts.h"
#include "tests/client/URecordsTestUtil.h"

namespace {

using recordtest::CountLogLines;
using recordtest::Tick;
using recordtest::UniqueSymbol;

// Each test gets its own fixture, so bills, prices and flags do not carry over. The lists point to
// the product list beside them, which is declared first and so outlives them.
class CustBills : public ::testing::Test {
 protected:
  // With itype 1 the product's rate is 1, so the profits expected below are simply the amount
  // times the price difference: 100000 x 0.0015 = 150.
  void SetUp() override {
    m_Eur = m_Products.Add();
    m_Eur->Symbol = "EURUSD";
    m_Eur->itype = 1;
    m_Eur->Digit = 4;
    m_Open.Products = &m_Products;
    m_Pending.Products = &m_Products;
    m_Summs.Bills = &m_Open;
    m_Summs.Products = &m_Products;
  }

  // Runs one tick through the observers in the order the data module registers them.
  void SendTick(const std::string& symbol, double bid, double ask) {
    const TTickRecord t = Tick(symbol, bid, ask);
    // Products and pending orders share this flag, and it must still be false after both. Open
    // positions and summaries report into members instead, which the tests read after the call.
    bool changed = false;
    m_Products.DoTick(t, changed);
    m_Open.DoTick(t, m_OpenChanged);
    m_Pending.DoTick(t, changed);
    EXPECT_FALSE(changed);
    m_Summs.DoTick(t, m_SummChanged);
  }

  // In these tests itype 1 is a buy and 0 a sell, State 1 is an open position and 2 a pending
  // order. AddBill needs the id at once, as it decides the place in the sorted list; the other
  // fields are filled in while the bill is already held.
  static std::shared_ptr<TCustBillItem> AddTo(TCustBills& list, const std::string& id, int itype, int state,
                                              const std::string& symbol = "EURUSD") {
    auto b = list.AddBill(id);
    b->itype = itype;
    b->State = state;
    b->Symbol = symbol;
    b->Amount = 100000;
    b->OpenPrice = 1.2000;
    b->dUnit = 0.0001;
    return b;
  }

  TProducts m_Products;
  std::shared_ptr<TProductItem> m_Eur;
  TCustBills m_Open{TCustBills::kModeOpen};
  TCustBills m_Pending{TCustBills::kModePending};
  TCustBillSumms m_Summs;
  bool m_OpenChanged = false;
  bool m_SummChanged = false;
};

// A buy is valued at the bid: 1.2015 - 1.2000 is 15 pips, and 0.0015 x 100000 gives 150. A sell is
// valued at the ask with the sign turned: 1.2000 - 1.2017 is -17 pips and -170.
TEST_F(CustBills, OpenPositionsAreValuedOnTicks) {
  auto buy = AddTo(m_Open, "B1", 1, 1);
  auto sell = AddTo(m_Open, "B2", 0, 1);
  SendTick("EURUSD", 1.2015, 1.2017);
  EXPECT_DOUBLE_EQ(buy->ClosePrice, 1.2015);
  EXPECT_EQ(buy->pips, 15);
  EXPECT_NEAR(buy->MTMpl, 150, 1e-6);
  EXPECT_NEAR(buy->TradeNum, 10, 1e-9);  // 100000 x 0.0001 x Rate 1
  EXPECT_DOUBLE_EQ(sell->ClosePrice, 1.2017);
  EXPECT_EQ(sell->pips, -17);
  EXPECT_NEAR(sell->MTMpl, -170, 1e-6);
  EXPECT_TRUE(m_OpenChanged);
  EXPECT_TRUE(m_Open.TickChanged);
}

TEST_F(CustBills, TheOpenAmountAndTheRateScaleTheProfit) {
  auto buy = AddTo(m_Open, "B1", 1, 1);
  // Leaves 100000 - 40000 = 60000 open. At the rate 1 / 1.25 = 0.8 the profit is 60000 x 0.0015 x
  // 0.8 = 72 and the TradeNum 60000 x 0.0001 x 0.8 = 4.8.
  buy->CloseAmount = 40000;
  m_Eur->itype = 2;  // a rate of 1 / Ask
  m_Eur->Digit = 4;
  SendTick("EURUSD", 1.2015, 1.25);
  EXPECT_DOUBLE_EQ(m_Eur->Rate, 0.8);
  EXPECT_NEAR(buy->MTMpl, 60000 * 0.8 * 0.0015, 1e-6);
  EXPECT_NEAR(buy->TradeNum, 60000 * 0.0001 * 0.8, 1e-9);
}

TEST_F(CustBills, TickChangedOnlyForTicksOfHeldPositions) {
  auto gbp = m_Products.Add();
  gbp->Symbol = "GBPUSD";
  gbp->itype = 1;
  gbp->Digit = 4;
  // The open position is in another symbol than the first tick, so that tick must leave the open
  // list's flags alone although the product itself is known.
  AddTo(m_Open, "B1", 1, 1);
  auto order = AddTo(m_Pending, "P1", 1, 2, "GBPUSD");
  SendTick("GBPUSD", 1.3000, 1.3003);
  EXPECT_FALSE(m_OpenChanged);
  EXPECT_FALSE(m_Open.TickChanged);
  EXPECT_FALSE(m_Pending.TickChanged);
  EXPECT_DOUBLE_EQ(order->ClosePrice, 1.3003);  // a buy order opens at the ask
  EXPECT_EQ(order->pips, 0);                    // nothing else of a pending order moves
  // The lower-case symbol still reaches the EURUSD position.
  SendTick("eurusd", 1.2015, 1.2017);
  EXPECT_TRUE(m_OpenChanged);
  EXPECT_TRUE(m_Open.TickChanged);
  SendTick("NOSUCH", 1, 1);  // no product of the symbol
  // The flag was true after the tick before, so a tick without a product has to set it back.
  EXPECT_FALSE(m_Open.TickChanged);
}

TEST_F(CustBills, ABillWithoutPipSizeGetsZeroPipsAndTheOthersAreStillValued) {
  // The id becomes part of the log text, which ties the counted lines to this bill.
  const std::string id = UniqueSymbol('Z');
  auto broken = AddTo(m_Open, id, 1, 1);
  broken->dUnit = 0;
  // Sorts right after the broken bill, so it is valued only if the loop goes on past that one.
  auto good = AddTo(m_Open, id + "X", 1, 1);
  const std::string logText = "BillId:" + id + "  Symbol:EURUSD  dUnit is 0";
  const int before = CountLogLines(logText);
  SendTick("EURUSD", 1.2015, 1.2017);
  SendTick("EURUSD", 1.2016, 1.2018);
  EXPECT_EQ(broken->pips, 0);
  // The profit does not need the pip size: 0.0016 x 100000 = 160. The pips would have to be
  // divided by it, so they stay 0, and TradeNum is multiplied by it and becomes 0.
  EXPECT_NEAR(broken->MTMpl, 160, 1e-6);
  EXPECT_EQ(broken->TradeNum, 0);
  EXPECT_EQ(good->pips, 16);
  EXPECT_TRUE(m_Open.TickChanged);
  // Two ticks leave one line: the message is not repeated for the same bill.
  EXPECT_EQ(CountLogLines(logText) - before, 1);

  // A merge that brings such a bill first still merges the bills after it.
  TCustBills delta(TCustBills::kModeOpen);
  AddTo(delta, id, 1, 1)->dUnit = 0;
  AddTo(delta, id + "Y", 1, 1);
  m_Open.MergeBills(delta);
  std::shared_ptr<TCustBillItem> merged;
  ASSERT_TRUE(m_Open.FindBill(id + "Y", merged));
  // No tick follows the merge; the 16 pips come from the bid of 1.2016 that the product still
  // holds.
  EXPECT_EQ(merged->pips, 16);
  // The delta's first bill has an id already held, so it adds no entry: the list holds the two
  // earlier bills and the new one.
  EXPECT_EQ(m_Open.Count(), 3);
}

TEST_F(CustBills, TicksFollowBillsAddedRemovedAndMovedBetweenSymbols) {
  auto gbp = m_Products.Add();
  gbp->Symbol = "GBPUSD";
  gbp->itype = 1;
  gbp->Digit = 4;
  auto b1 = AddTo(m_Open, "B1", 1, 1);
  SendTick("EURUSD", 1.2015, 1.2017);
  m_Open.BeginUpdate();  // a removal inside an update raises no change event
  m_Open.DeleteBill("B1");
  b1.reset();  // the deleted bill is freed: no tick may reach it
  // Sent while the update is still open, so the removal must already have taken effect for ticks
  // before EndUpdate.
  SendTick("EURUSD", 1.2015, 1.2017);
  m_Open.EndUpdate();
  auto b2 = AddTo(m_Open, "B2", 1, 1);
  SendTick("EURUSD", 1.2016, 1.2018);
  EXPECT_EQ(b2->pips, 16);

  b2->Symbol = "gbpusd";  // changed in place, then announced
  // Writing the Symbol field does not tell the list anything; this call lets it file the bill
  // under the new symbol, so that a GBPUSD tick reaches it.
  b2->Changed();
  SendTick("GBPUSD", 1.2010, 1.2012);
  EXPECT_EQ(b2->pips, 10);

  TCustBills delta(TCustBills::kModeOpen);
  AddTo(delta, "B2", 1, 1, "EURUSD");  // a merge moves it back
  m_Open.MergeBills(delta);
  SendTick("EURUSD", 1.2020, 1.2022);
  // b2 was taken before the merge and still shows the new pips, so the merge wrote into the held
  // record instead of putting another in its place.
  EXPECT_EQ(b2->pips, 20);
  EXPECT_EQ(m_Open.BillsOfSymbol("eurusd").size(), 1u);
  EXPECT_TRUE(m_Open.BillsOfSymbol("GBPUSD").empty());
}

// Letter case is ignored in the order as well: a1 comes before B2, while a plain byte comparison
// would put both capitals first.
TEST_F(CustBills, ListsStaySortedByBillIdAndFindIgnoresCase) {
  for (const char* id : {"B3", "a1", "B2"}) AddTo(m_Open, id, 1, 1);
  ASSERT_EQ(m_Open.Count(), 3);
  EXPECT_EQ(m_Open.At(0).BillId, "a1");
  EXPECT_EQ(m_Open.At(1).BillId, "B2");
  EXPECT_EQ(m_Open.At(2).BillId, "B3");
  int index = -1;
  EXPECT_TRUE(m_Open.FindBillIndex("b2", index));
  EXPECT_EQ(index, 1);
  std::shared_ptr<TCustBillItem> bill;
  EXPECT_FALSE(m_Open.FindBill("B4", bill));
  EXPECT_TRUE(m_Open.DeleteBill("B4"));  // true also when nothing was held
  EXPECT_TRUE(m_Open.DeleteBill("A1"));
  EXPECT_EQ(m_Open.Count(), 2);
}

TEST_F(CustBills, ADeltaMovesABillBetweenTheLists) {
  auto held = AddTo(m_Open, "B1", 1, 1);
  AddTo(m_Open, "B2", 1, 1);
  SendTick("EURUSD", 1.2015, 1.2017);

  // The delta: B1 is now a pending order, B3 a new open position.
  TCustBills delta(TCustBills::kModeOpen);
  auto moved = AddTo(delta, "B1", 0, 2);
  moved->OpenPrice = 1.2100;
  auto added = AddTo(delta, "B3", 1, 1);
  added->Amount = 200000;

  // The tick above left the flag true; clearing it here shows that the merge sets it by itself.
  m_Open.TickChanged = false;
  // Both lists get the same delta and each picks by State. The open list drops B1, now State 2,
  // and takes B3; the pending list takes B1 and ignores B3.
  m_Open.MergeBills(delta);
  m_Pending.MergeBills(delta);
  std::shared_ptr<TCustBillItem> bill;
  EXPECT_FALSE(m_Open.FindBill("B1", bill));
  ASSERT_TRUE(m_Open.FindBill("B3", bill));
  EXPECT_EQ(bill->Amount, 200000);
  // The new bill has twice the usual amount: 200000 x 0.0015 = 300.
  EXPECT_NEAR(bill->MTMpl, 300, 1e-6);  // valued from the product at once
  EXPECT_TRUE(m_Open.TickChanged);
  EXPECT_TRUE(m_Open.FindBill("B2", bill));  // not mentioned: kept
  ASSERT_EQ(m_Pending.Count(), 1);
  EXPECT_EQ(m_Pending.At(0).BillId, "B1");
  EXPECT_EQ(held->State, 1);  // the record a window may still hold is not touched
}

TEST_F(CustBills, MergedPendingOrdersShowTheSameSideAsTheirTicks) {
  // Gives the product its prices first, as the merge below takes the closing prices from it
  // without another tick.
  SendTick("EURUSD", 1.2015, 1.2017);
  TCustBills delta(TCustBills::kModePending);
  AddTo(delta, "P1", 0, 2);  // a sell order opens at the bid
  AddTo(delta, "P2", 1, 2);  // a buy order opens at the ask
  m_Pending.MergeBills(delta);
  std::shared_ptr<TCustBillItem> sell, buy;
  ASSERT_TRUE(m_Pending.FindBill("P1", sell));
  ASSERT_TRUE(m_Pending.FindBill("P2", buy));
  EXPECT_DOUBLE_EQ(sell->ClosePrice, 1.2015);
  EXPECT_DOUBLE_EQ(buy->ClosePrice, 1.2017);
  SendTick("EURUSD", 1.2020, 1.2022);
  EXPECT_DOUBLE_EQ(sell->ClosePrice, 1.2020);
  EXPECT_DOUBLE_EQ(buy->ClosePrice, 1.2022);
}

TEST_F(CustBills, AFullListArrivingOutOfOrderIsKeptInBillIdOrder) {
  TKQCollectionT<TCustBillItem> source;  // an unsorted list writes C, A, B
  for (const char* id : {"C", "A", "B"}) {
    auto b = source.Add();
    b->BillId = id;
    b->State = 1;
  }
  std::vector<uint8_t> buf(8192);
  int64_t length = 0;
  ASSERT_TRUE(source.WriteToBuf(buf.data(), static_cast<int64_t>(buf.size()), length));
  // Takes the length that was written, not the size of the buffer, whose rest holds no records.
  ASSERT_TRUE(m_Open.ReadFromBuf(buf.data(), length, true));
  ASSERT_EQ(m_Open.Count(), 3);
  EXPECT_EQ(m_Open.At(0).BillId, "A");
  EXPECT_EQ(m_Open.At(2).BillId, "C");
  std::shared_ptr<TCustBillItem> bill;
  EXPECT_TRUE(m_Open.FindBill("b", bill));
}

TEST_F(CustBills, SummariesTotalPerSymbolAndSide) {
  auto b1 = AddTo(m_Open, "B1", 1, 1);
  auto b2 = AddTo(m_Open, "B2", 1, 1);
  b2->OpenPrice = 1.2010;
  b1->Qty = 1;
  b2->Qty = 2;
  auto s1 = AddTo(m_Open, "B3", 0, 1);
  s1->Qty = 5;
  m_Summs.RecalcSumms();
  ASSERT_EQ(m_Summs.Count(), 2);
  // These references are read again after the tick, so the tick must update the rows in place;
  // rebuilding them would leave the references dangling.
  const TCustBillSummItem& buys = m_Summs.At(0);
  const TCustBillSummItem& sells = m_Summs.At(1);
  EXPECT_EQ(buys.itype, 1);
  EXPECT_EQ(buys.Qty, 3);
  EXPECT_EQ(buys.Amount, 200000);
  // A plain sum of 1.2000 and 1.2010, not weighted by Qty or Amount.
  EXPECT_DOUBLE_EQ(buys.OpenPriceSum, 2.4010);
  EXPECT_EQ(sells.Qty, 5);

  SendTick("EURUSD", 1.2015, 1.2017);
  EXPECT_TRUE(m_SummChanged);
  // B1 earns 0.0015 x 100000 = 150 and B2, opened at 1.2010, earns 0.0005 x 100000 = 50.
  EXPECT_NEAR(buys.MTMplSum, 150 + 50, 1e-6);
  EXPECT_DOUBLE_EQ(buys.ClosePrice, 1.2015);
  EXPECT_NEAR(sells.MTMplSum, -170, 1e-6);
  SendTick("GBPUSD", 1, 1);
  EXPECT_FALSE(m_SummChanged);
}

// Two amounts of 2000000000 make 4000000000, more than a 32-bit int can hold, so the total stops
// at its maximum of 2147483647.
TEST_F(CustBills, SummarySumsSaturateInsteadOfOverflowing) {
  AddTo(m_Open, "B1", 1, 1)->Amount = 2000000000;
  AddTo(m_Open, "B2", 1, 1)->Amount = 2000000000;
  m_Summs.RecalcSumms();
  ASSERT_EQ(m_Summs.Count(), 1);
  EXPECT_EQ(m_Summs.At(0).Amount, 2147483647);
}

TEST(CustBillsReport, LayoutTakesTheBillsByName) {
  MemTable table;
  TCustBills::DefineReportFields(table);
  // The count changes with any field added to or dropped from the layout, so this number has to
  // follow.
  EXPECT_EQ(table.FieldCount(), 31);
  table.Open();
  TCustBills bills(TCustBills::kModeOpen);
  auto b = bills.AddBill("B1");
  b->AlertEmail = "a@b.c";
  b->validDt = 45000.5;
  ASSERT_TRUE(bills.SaveToDataSet(&table));
  table.First();
  EXPECT_EQ(table.AsString(table.FieldByName("BillId")), "B1");
  EXPECT_EQ(table.AsString(table.FieldByName("AlertEmail")), "a@b.c");
  EXPECT_EQ(table.AsFloat(table.FieldByName("validDt")), 45000.5);
}

// The record spells its fields in capitals and the layout often does not, so CUSTID has to find
// CustId. A column without a matching record field stays null.
TEST(CustHistorysReport, LayoutTakesTheClosedTradesByNameIgnoringCase) {
  MemTable table;
  TCustHistorys::DefineReportFields(table);
  EXPECT_EQ(table.FieldCount(), 24);
  table.Open();
  TCustHistorys trades;
  auto t = trades.Add();
  t->CUSTID = "8001";
  t->OPENPRICE = 1.2;
  t->PIPS = -17;
  t->MTMPL = -170;
  t->CLOSEDT = 45000.5;
  ASSERT_TRUE(trades.SaveToDataSet(&table));
  table.First();
  EXPECT_EQ(table.AsString(table.FieldByName("CustId")), "8001");
  EXPECT_EQ(table.AsFloat(table.FieldByName("OpenPrice")), 1.2);
  EXPECT_EQ(table.AsInteger(table.FieldByName("pips")), -17);
  EXPECT_EQ(table.AsFloat(table.FieldByName("MTMpl")), -170);
  EXPECT_EQ(table.AsFloat(table.FieldByName("CLOSEDT")), 45000.5);
  EXPECT_TRUE(table.IsNull(table.FieldByName("TradeNum"))) << "not a field of the record";
}

}  // namespace
