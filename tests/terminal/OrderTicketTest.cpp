// The rules of the order dialogs without any widget: lot arithmetic, bounds,
// presets, the orders built, the checks, the receipts and the page machine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/GbkText.h"
#include "client/UClientTrading.h"
#include "records/UCustBillItem.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "records/USYSResources.h"
#include "terminal/OrderPages.h"
#include "terminal/OrderTicket.h"

namespace {

// A currency pair quoted with four decimals and one pip of 0.0001.
TProductItem Pair(double bid, double ask, int digit = 4) {
  TProductItem p;
  p.Symbol = "EURUSD";
  p.sName = "EUR/USD";
  p.Bid = bid;
  p.Ask = ask;
  // Digit counts the decimals of a price while dUnit stays 0.0001, so with five decimals a pip is
  // ten times the last one.
  p.Digit = digit;
  p.dUnit = 0.0001;
  p.StopPips = 20;
  p.LimitPips = 20;
  p.HangPips = 10;
  p.DAmount = 100000;
  p.Rate = 1;
  p.MRate = 1;
  return p;
}

TCustomerItem Account(int unitSize) {
  TCustomerItem c;
  c.CustId = "800001";
  c.UnitSize = unitSize;
  c.Leverage = 100;
  return c;
}

// --- Lots ---------------------------------------------------------------------------

TEST(OrderLots, ExactForEveryAccountLotSize) {
  // The accepted rows follow one rule. The order unit is unitSize * dAmount / 100000 and qty is
  // the whole part of lots * dAmount over that unit: 2.1 lots at 70000 make 210000 / 70000 = 3,
  // and 0.5 lots of a 100-unit contract at 50000 make 50 / 50 = 1.
  struct Case {
    int unitSize, dAmount;
    double lots;
    long long qty, orderUnit, amount, shown;
    bool ok;
  };
  const std::vector<Case> cases = {
      {70000, 100000, 0.7, 1, 70000, 70000, 70000, true},  // the float form gave 69999
      {70000, 100000, 2.1, 3, 70000, 210000, 210000, true},
      {10000, 100000, 0.3, 3, 10000, 30000, 30000, true},  // the float form gave Qty 2
      {100000, 100000, 2.3, 2, 100000, 200000, 230000, true},
      {100000, 100000, 1000, 1000, 100000, 100000000, 100000000, true},
      {1000, 100, 0.01, 1, 1, 1, 1, true},
      {50000, 100, 0.5, 1, 50, 50, 50, true},
      {100000, 1, 0.3, 0, 1, 0, 0, false},                                        // less than one account lot
      {50000, 100000, 0.3, 0, 50000, 0, 30000, false},                            // Qty 0
      {0, 100000, 1, 0, 0, 0, 100000, false},                                     // no account lot size
      {100000, 100000, 30000, 30000, 100000, 3000000000LL, 3000000000LL, false},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unitSize << " x " << c.dAmount << " lots " << c.lots);
    const TLotAmounts a = LotAmounts(c.lots, c.unitSize, c.dAmount);
    EXPECT_EQ(a.Ok, c.ok);
    // For a refused size just Ok is compared; the qty, unit and amount in the rows with ok false
    // are not checked.
    if (c.ok) {
      EXPECT_EQ(a.Qty, c.qty);
      EXPECT_EQ(a.UnitSize, c.orderUnit);
      EXPECT_EQ(a.Amount, c.amount);
    }
    // The shown amount is lots * dAmount, independent of the account lot size and checked for
    // refused sizes as well. For 2.3 lots at 100000 it is 230000 while the order carries 200000.
    EXPECT_EQ(ShownAmount(c.lots, c.dAmount), c.shown);
  }
}

TEST(OrderLots, GroupedEntryIsTakenByItsValue) {
  const TLotList list = OrderLotList("1;1000", 1.0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].Text, "1,000");
  const TLotAmounts a = LotAmounts(list[1].Value, 100000, 100000);
  EXPECT_TRUE(a.Ok);
  EXPECT_EQ(a.Qty, 1000);
}

TEST(OrderLots, ListsOfNewOrdersAndOpenPositions) {
  const TLotList builtIn = OrderLotList("", 0.1);
  ASSERT_EQ(builtIn.size(), 22u);
  EXPECT_EQ(builtIn[0].Text, "0.1");
  EXPECT_EQ(builtIn[21].Text, "10");
  // Qty 3 with 1 closed: the built-in sizes for 1 and 2, the one for 2 selected.
  const TLotList open = OpenLotList("", 3 - 1, 1.0);
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].Text, "1.0");
  EXPECT_EQ(open[1].Text, "2.0");
  // The entry to preselect is found by value, not by text: the two remaining units at 1.0 lot each
  // are 2.0, the second entry.
  EXPECT_EQ(IndexOfValue(open, 2 * 1.0), 1);
  // The company's list: sizes up to q, q put in front when missing.
  const TLotList company = OpenLotList("1;5;10", 2, 0.1);
  // With q 2 and a unit of 0.1 lot, 5 and 10 fall away and 1 becomes 0.1. The 2 is not in the
  // company's list, so 0.2 is added in front and the list runs downwards.
  ASSERT_EQ(company.size(), 2u);
  EXPECT_EQ(company[0].Text, "0.2");
  EXPECT_EQ(company[1].Text, "0.1");
  EXPECT_EQ(IndexOfValue(company, 2 * 0.1), 0);
}

// --- Bounds ----------------------------------------------------------------------------

TEST(OrderBounds, MarketRangesAndChecks) {
  const TProductItem p = Pair(1.2325, 1.2345);
  const TPriceRange sellStop = RangeOf(StopBound(p, true));
  // A sell is closed at the ask, so its stop must lie at or above 1.2345 + 20 * 0.0001 = 1.2365.
  // The bound has one side; RangeOf fills the open side with kMarketRangeTop, or with 0 for an
  // upper bound.
  EXPECT_DOUBLE_EQ(sellStop.Min, 1.2365);
  EXPECT_EQ(sellStop.Max, kMarketRangeTop);
  const TPriceRange buyStop = RangeOf(StopBound(p, false));
  EXPECT_EQ(buyStop.Min, 0);
  EXPECT_DOUBLE_EQ(buyStop.Max, 1.2305);

  struct Case {
    bool sell;
    double stop, limit;
    TOrderField expected;
  };
  const std::vector<Case> cases = {
      {true, 1.2360, 0, TOrderField::Stop},  // sell stop below Ask + 20 pips
      {true, 1.2365, 0, TOrderField::None},
      {true, 0, 1.2330, TOrderField::Limit},  // sell limit above Ask - 20 pips
      {true, 0, 1.2325, TOrderField::None},
      {false, 1.2306, 0, TOrderField::Stop},  // buy stop above Bid - 20 pips
      {false, 1.2305, 1.2345, TOrderField::None},
      {false, 0, 1.2344, TOrderField::Limit},
  };
  const TCustomerItem c = Account(100000);
  for (const Case& k : cases) {
    TCustBillItem order;
    TOrderField fault;
    // The braces hold, in order: pending, sell, lots, stop ticked, stop, limit ticked, limit and
    // entry price. BuildOrder accepts a level that is too near; ValidateOrder is the step that
    // names the offending field.
    ASSERT_TRUE(BuildOrder(p, c, {false, k.sell, 1, k.stop != 0, k.stop, k.limit != 0, k.limit, 0}, order, fault));
    EXPECT_EQ(ValidateOrder(p, order), k.expected) << k.sell << " " << k.stop << " " << k.limit;
  }
}

TEST(OrderBounds, PriceOnItsBoundPassesDespiteBinaryRounding) {
  // Ask 1.2107 + 20 pips is 1.2127000000000001 as a double.
  const TProductItem p = Pair(1.2087, 1.2107);
  // Makes sure the doubles really show the rounding error; without it the bound could equal the
  // typed price and the test would prove nothing.
  ASSERT_GT(1.2107 + 20 * 0.0001, 1.2127);
  TCustBillItem order;
  TOrderField fault;
  ASSERT_TRUE(BuildOrder(p, Account(100000), {false, true, 1, true, 1.2127, false, 0, 0}, order, fault));
  EXPECT_EQ(ValidateOrder(p, order), TOrderField::None);
  // One step of the fourth decimal inside the bound is still refused, so the tolerance for
  // rounding stays smaller than the last digit shown.
  order.Stop = 1.2126;
  EXPECT_EQ(ValidateOrder(p, order), TOrderField::Stop);
  EXPECT_TRUE(KeepsBound(1.2127, StopBound(p, true), p.Digit));
}

TEST(OrderBounds, PendingOrderKindFollowsItsPriceAndIsChecked) {
  const TProductItem p = Pair(1.2000, 1.2002);
  const TCustomerItem c = Account(100000);
  // The order is given no kind: BuildOrder derives stype by comparing the entry with the ask for a
  // buy and the bid for a sell. An entry of 0 counts as below the bid and becomes ES, and
  // ValidateOrder then refuses it.
  struct Case {
    bool sell;
    double entry, stop, limit;
    const char* stype;
    TOrderField expected;
  };
  // HangPips 10: the nearest entries are Ask +/- 0.0010 for a buy and Bid
  // +/- 0.0010 for a sell; pending stop and limit keep StopPips / LimitPips
  // (20 * 10^-4) from the entry.
  const std::vector<Case> cases = {
      {false, 1.2012, 0, 0, "ES", TOrderField::None},       // buy above the ask: stop entry
      {false, 1.2011, 0, 0, "ES", TOrderField::StopLimit},  // too near
      {false, 1.1992, 0, 0, "EL", TOrderField::None},       // buy below the ask: limit entry
      {false, 1.2002, 0, 0, "EL", TOrderField::StopLimit},  // at the ask: limit, too near
      {true, 1.2010, 0, 0, "EL", TOrderField::None},        // sell above the bid: limit entry
      {true, 1.1990, 0, 0, "ES", TOrderField::None},        // sell below the bid: stop entry
      {true, 0, 0, 0, "ES", TOrderField::StopLimit},        // no entry price
      {false, 1.2012, 1.1992, 1.2032, "ES", TOrderField::None},
      {false, 1.2012, 1.1993, 0, "ES", TOrderField::Stop2},
      {false, 1.2012, 0, 1.2031, "ES", TOrderField::Limit2},
      {true, 1.2010, 1.2030, 1.1990, "EL", TOrderField::None},
      {true, 1.2010, 1.2029, 0, "EL", TOrderField::Stop2},
      {true, 1.2010, 0, 1.1991, "EL", TOrderField::Limit2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sell << " " << k.entry << " " << k.stop << " " << k.limit);
    TCustBillItem order;
    TOrderField fault;
    ASSERT_TRUE(BuildOrder(p, c, {true, k.sell, 1, k.stop != 0, k.stop, k.limit != 0, k.limit, k.entry}, order, fault));
    EXPECT_EQ(order.stype, k.stype);
    EXPECT_EQ(order.State, 2);
    // Price keeps the current market price of the order's side, not the entry the customer asked
    // for.
    EXPECT_EQ(order.Price, k.sell ? p.Bid : p.Ask);
    // A fault in a pending order comes back as StopLimit for the entry and as Stop2 or Limit2 for
    // the levels. For a buy at 1.2012 the bounds are 1.2012 - 0.0020 = 1.1992 and 1.2012 + 0.0020
    // = 1.2032, with the bound itself allowed.
    EXPECT_EQ(ValidateOrder(p, order), k.expected);
  }
}

TEST(OrderBounds, PositionStopLimitChange) {
  // A sell position with Ask 1.23456, StopPips 30, dUnit 0.0001, Digit 5.
  TProductItem p = Pair(1.23436, 1.23456, 5);
  // StopPips now differs from LimitPips, which stays 20: the stop bound is 1.23456 + 0.0030 =
  // 1.23756, the limit bound 1.23456 - 0.0020 = 1.23256.
  p.StopPips = 30;
  TCustBillItem position;
  position.itype = 0;
  EXPECT_EQ(ValidateStopLimit(p, position, 1.23755, 0), TOrderField::Stop2);
  EXPECT_EQ(ValidateStopLimit(p, position, 1.23756, 0), TOrderField::None);
  // An unchanged or removed level is never checked.
  position.Stop = 1.2300;
  EXPECT_EQ(ValidateStopLimit(p, position, 1.2300, 0), TOrderField::None);
  EXPECT_EQ(ValidateStopLimit(p, position, 0, 0), TOrderField::None);
  // The limit bound (Ask - 20 pips = 1.23256) is taken unrounded.
  EXPECT_EQ(ValidateStopLimit(p, position, 0, 1.23257), TOrderField::Limit2);
  EXPECT_EQ(ValidateStopLimit(p, position, 0, 1.23256), TOrderField::None);
}

TEST(OrderBounds, PendingOrderStopLimitChange) {
  TProductItem p = Pair(1.2480, 1.2482, 5);
  TCustBillItem order;
  order.itype = 1;
  // The pending levels are measured from this open price, not from the market, and in units of the
  // last decimal rather than dUnit. With Digit 5 the 20 pips are 0.00020, so the stop may reach
  // 1.24980 and the limit starts at 1.25020.
  order.OpenPrice = 1.25000;
  EXPECT_EQ(ValidatePendStopLimit(p, order, 1.24981, 0), TOrderField::Stop2);
  EXPECT_EQ(ValidatePendStopLimit(p, order, 1.24980, 0), TOrderField::None);
  EXPECT_EQ(ValidatePendStopLimit(p, order, 0, 1.25019), TOrderField::Limit2);
  EXPECT_EQ(ValidatePendStopLimit(p, order, 0, 1.25020), TOrderField::None);
  order.Stop = 1.2499;  // present levels are not checked
  EXPECT_EQ(ValidatePendStopLimit(p, order, 1.2499, 0), TOrderField::None);
  const TPriceRange stop = PendingStopRange(p, order);
  const TPriceRange limit = PendingLimitRange(p, order);
  EXPECT_EQ(stop.Min, 0);
  EXPECT_DOUBLE_EQ(stop.Max, 1.2498);
  EXPECT_DOUBLE_EQ(limit.Min, 1.2502);
  EXPECT_EQ(limit.Max, kPendingRangeTop);
  // Turning the order into a sell puts the stop above the open price and the limit below it, each
  // 0.00020 away.
  order.itype = 0;
  EXPECT_DOUBLE_EQ(PendingStopPreset(p, order), 1.2502);
  EXPECT_DOUBLE_EQ(PendingLimitPreset(p, order), 1.2498);
}

TEST(OrderBounds, PendKindItems) {
  struct Case {
    int itype;
    const char* stype;
    int item;
  };
  // The item number is itype * 2, plus 1 for a stop entry, so a buy stop entry gives 1 * 2 + 1 =
  // 3.
  for (const Case& k : std::vector<Case>{{0, "EL", 0}, {0, "ES", 1}, {1, "EL", 2}, {1, "ES", 3}}) {
    TCustBillItem order;
    order.itype = k.itype;
    order.stype = k.stype;
    EXPECT_EQ(PendKindItem(order), k.item) << k.itype << k.stype;
  }
}

// --- Presets ---------------------------------------------------------------------------

TEST(OrderPresets, SpinButtonsJumpOntoTheBoundFromNothing) {
  // From an empty field a button lands on the bound that is set, even when down is pressed with a
  // lower bound; from a real value it moves one increment, 1.25 to 1.26. With neither bound set
  // there is nothing to jump to and no step results.
  struct Case {
    double value, increment, min, max;
    bool up;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {0, 0.01, 1.2365, 1000000, false, 1.2365},    // lower bound: onto it
      {0, 0.01, 0, 1.2305, true, 1.2305},           // upper bound
      {0.01, 0.01, 1.2365, 1000000, true, 1.2365},  // the value equal to the step counts as empty
      {0, 0.01, 0, 0, true, std::nullopt},         {1.25, 0.01, 1.2365, 1000000, true, 1.26},
      {1.25, 0.01, 1.2365, 1000000, false, 1.24},  // the editor then clamps
  };
  for (const Case& k : cases) {
    const auto step = SpinStep(k.value, k.increment, {k.min, k.max}, k.up);
    ASSERT_EQ(step.has_value(), k.expected.has_value()) << k.value;
    if (step) {
      EXPECT_DOUBLE_EQ(*step, *k.expected) << k.value;
    }
  }
}

TEST(OrderPresets, EntryPriceFollowsKindAndSide) {
  const TProductItem p = Pair(1.2000, 1.2002);  // h = 10 * 10^-4
  // An empty result means the entry is kept, as it already lies far enough out. For a sell limit
  // entry the nearest price is 1.2000 + 0.0010 = 1.2010: 0 and 1.2005 are replaced by it, 1.2020
  // stays.
  struct Case {
    bool sell, stopEntry;
    double entry;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {true, false, 0, 1.2010},  {true, false, 1.2005, 1.2010},  {true, false, 1.2020, std::nullopt},
      {true, true, 0, 1.1990},   {true, true, 1.1995, 1.1990},   {true, true, 1.1980, std::nullopt},
      {false, false, 0, 1.1992}, {false, false, 1.1995, 1.1992}, {false, false, 1.1980, std::nullopt},
      {false, true, 0, 1.2012},  {false, true, 1.2005, 1.2012},  {false, true, 1.2030, std::nullopt},
  };
  for (const Case& k : cases) {
    const auto e = EntryPresetForKind(p, k.sell, k.stopEntry, k.entry);
    ASSERT_EQ(e.has_value(), k.expected.has_value()) << k.sell << k.stopEntry << " " << k.entry;
    if (e) {
      EXPECT_DOUBLE_EQ(*e, *k.expected);
    }
  }
  // The side: sell shows the limit entry, buy the stop entry, each preset by
  // its own rule (what is shown is what is sent).
  const TSidePreset buy = EntryPresetForSide(p, false, 0);
  EXPECT_EQ(buy.KindItem, 1);
  EXPECT_DOUBLE_EQ(*buy.Entry, 1.2012);
  EXPECT_FALSE(EntryPresetForSide(p, false, 1.2050).Entry);
  const TSidePreset sell = EntryPresetForSide(p, true, 1.1000);
  EXPECT_EQ(sell.KindItem, 0);
  EXPECT_DOUBLE_EQ(*sell.Entry, 1.2010);
}

TEST(OrderPresets, PositionLevels) {
  TProductItem p = Pair(1.2000, 1.2002);
  // Presets count from the price at which the position would close, the ask for a sell and the bid
  // for a buy: 1.2002 + 0.0020 = 1.2022 against 1.2000 - 0.0020 = 1.1980.
  EXPECT_DOUBLE_EQ(PositionStopPreset(p, true), 1.2022);
  EXPECT_DOUBLE_EQ(PositionLimitPreset(p, true), 1.1982);
  EXPECT_DOUBLE_EQ(PositionStopPreset(p, false), 1.1980);
  EXPECT_DOUBLE_EQ(PositionLimitPreset(p, false), 1.2020);
  EXPECT_EQ(DistanceHint("距离当前价格 "_gbk, 20, p), "距离当前价格 0.0020"_gbk);
  EXPECT_EQ(DistanceHint("距离当前价格 "_gbk, 0, p), "距离当前价格 "_gbk);
}

// --- Orders built ----------------------------------------------------------------------

TEST(OrderBuild, MarketOrderRecord) {
  TProductItem p = Pair(1.2000, 1.2002);
  // Rate and MRate differ, so each total shows which one it used: TradeNum is 30000 * 0.0001 * 1.5
  // = 4.5 and the margin 30000 / 100 * 2 = 600.
  p.Rate = 1.5;
  p.MRate = 2;
  TCustomerItem c = Account(10000);
  TCustBillItem order;
  order.Comm = 7;  // a field no submission sets keeps what it holds
  TOrderField fault;
  ASSERT_TRUE(BuildOrder(p, c, {false, false, 0.3, true, 1.1970, false, 1.3000, 0}, order, fault));
  EXPECT_EQ(order.Symbol, "EURUSD");
  EXPECT_EQ(order.CustId, "800001");
  EXPECT_EQ(order.itype, 1);
  EXPECT_EQ(order.stype, "MO");
  EXPECT_EQ(order.OpenPrice, 1.2002);
  EXPECT_EQ(order.ClosePrice, 1.2000);
  EXPECT_EQ(order.Stop, 1.1970);
  EXPECT_EQ(order.Limit, 0);  // unticked: not set, whatever the editor holds
  EXPECT_EQ(order.Qty, 3);
  EXPECT_EQ(order.UnitSize, 10000);
  EXPECT_EQ(order.Amount, 30000);
  EXPECT_EQ(order.dUnit, 0.0001);
  EXPECT_EQ(order.Leverage, 100);
  EXPECT_DOUBLE_EQ(order.TradeNum, 30000 * 0.0001 * 1.5);
  EXPECT_DOUBLE_EQ(order.usedMrg, 30000.0 / 100 * 2);
  EXPECT_EQ(order.State, 1);
  EXPECT_EQ(order.Comm, 7);

  // Leverage 0 gives a margin of 0 instead of a division by zero. The record is reused, so the 600
  // from the first order has to be overwritten.
  c.Leverage = 0;
  ASSERT_TRUE(BuildOrder(p, c, {false, true, 0.3, false, 0, false, 0, 0}, order, fault));
  EXPECT_EQ(order.usedMrg, 0);
  EXPECT_EQ(order.OpenPrice, 1.2000);
  EXPECT_EQ(order.ClosePrice, 1.2002);

  c.UnitSize = 0;
  // A marker: a refused build must leave this field as it was.
  order.Qty = 99;
  EXPECT_FALSE(BuildOrder(p, c, {false, true, 0.3, false, 0, false, 0, 0}, order, fault));
  EXPECT_EQ(fault, TOrderField::Qty);
  EXPECT_EQ(order.Qty, 99);
}

TEST(OrderBuild, ClosingOrderOfATenthOfALot) {
  TCustBillItem position;
  position.BillId = "B000123";
  position.FId = 55;
  position.itype = 1;
  position.stype = "MO";
  position.Symbol = "EURUSD";
  position.UnitSize = 10000;
  position.Qty = 3;
  position.CloseQty = 1;
  position.Amount = 30000;
  position.CloseAmount = 10000;
  position.OpenPrice = 1.2345;
  position.reserved_1 = 9;
  position.CustId = "800001";
  TCustBillItem order;
  // 0.1 lot at an account lot size of 10000 is one unit, and Amount is that unit times the
  // position's UnitSize. The order takes symbol, open price and customer from the position, turns
  // to the opposite side, resets identity and closed amounts, and refers back through RefBillId.
  ASSERT_TRUE(BuildCloseOrder(position, 0.1, 10000, order));
  EXPECT_EQ(order.Qty, 1);
  EXPECT_EQ(order.Amount, 10000);
  EXPECT_EQ(order.itype, 0);
  EXPECT_EQ(order.RefBillId, "B000123");
  EXPECT_EQ(order.BillId, "");
  EXPECT_EQ(order.stype, "CT");
  EXPECT_EQ(order.FId, 0);
  EXPECT_EQ(order.reserved_1, 0);
  EXPECT_EQ(order.CloseQty, 0);
  EXPECT_EQ(order.CloseAmount, 0);
  EXPECT_EQ(order.Symbol, "EURUSD");
  EXPECT_EQ(order.OpenPrice, 1.2345);
  EXPECT_EQ(order.CustId, "800001");
  EXPECT_FALSE(BuildCloseOrder(position, 0.01, 10000, order));  // less than one lot of the account
  EXPECT_FALSE(BuildCloseOrder(position, 0.1, 0, order));
}

// --- Receipts ----------------------------------------------------------------------

struct ReceiptTable {
  // With DAmount 100 the receipts print lots as Amount / 100, so 250 becomes 2.50.
  ReceiptTable() {
    auto gold = products.Add();
    gold->Symbol = "XAU";
    gold->sName = "Gold";
    gold->DAmount = 100;
  }
  TTradeResult Result(const char* billId, double price) {
    TTradeResult r;
    SetTradeResultBillId(r, billId);
    r.Price = price;
    r.Status = kTradeStatusDone;
    return r;
  }
  TSYSResources resources;
  TProducts products;
};

TEST(OrderReceipts, NewOrders) {
  ReceiptTable t;
  // The kind of receipt follows stype: MO gives the market text, EL and ES the pending one. An
  // Amount of 0 leaves the lots blank, and 0.1 + 0.2 prints as 0.3 although the double is slightly
  // larger.
  struct Case {
    int itype;
    const char* stype;
    int amount;
    double price;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {1, "MO", 100, 1234.5, "市价订单 #B0001 \n\n买入 1.00 Gold \n\n于价位: 1234.5 成功"},
      {0, "MO", 250, 1234.25, "市价订单 #B0001 \n\n卖出 2.50 Gold \n\n于价位: 1234.25 成功"},
      {0, "EL", 100, 1240, "预约订单 #B0001 \n\n卖出限价 1.00 Gold \n\n于价位: 1240 成功"},
      {1, "ES", 100, 0.1 + 0.2, "预约订单 #B0001 \n\n买入止损 1.00 Gold \n\n于价位: 0.3 成功"},
      {1, "EL", 0, 1, "预约订单 #B0001 \n\n买入限价  Gold \n\n于价位: 1 成功"},
  };
  for (const Case& k : cases) {
    TCustBillItem order;
    order.Symbol = "XAU";
    order.itype = k.itype;
    order.stype = k.stype;
    order.Amount = k.amount;
    EXPECT_EQ(NewOrderReceipt(t.resources, t.products, order, t.Result("B0001", k.price)), Utf8ToGbk(k.expected));
  }
}

TEST(OrderReceipts, CloseAndRefusals) {
  ReceiptTable t;
  TCustBillItem position;
  position.Symbol = "XAU";
  position.itype = 0;
  position.Amount = 200;
  position.OpenPrice = 1234.5;
  TCustBillItem close;
  close.Symbol = "XAU";
  close.Amount = 100;
  // The receipt joins three records: 2.00 lots and 1234.5 come from the position, 1.00 from the
  // closing order and 1236.75 from the result. The long bill id appears shortened, without its
  // last digits.
  EXPECT_EQ(CloseReceipt(t.resources, t.products, position, close, t.Result("C0000000000099", 1236.75)),
            "市价订单 #C00000000000 \n\n卖出 2.00 Gold 于价位: 1234.5 成功\n\n平仓 1.00 于价位 1236.75"_gbk);
  EXPECT_EQ(TradeErrorText(t.resources, 30008), "交易保证金不足，交易失败."_gbk);
  EXPECT_EQ(TradeErrorText(t.resources, 39999), "交易发生未知错误."_gbk);
  // A text set later replaces the built-in one in the very next receipt, so the wording is looked
  // up per call.
  t.resources.SetText("", "Sell", true, "Sell");
  const std::string& start = "市价订单 #C1 \n\nSell 2.00"_gbk;
  EXPECT_EQ(CloseReceipt(t.resources, t.products, position, close, t.Result("C1", 1236.75)).substr(0, start.size()),
            start);
}

// --- Page machine ------------------------------------------------------------------

TEST(OrderPagesMachine, Sequences) {
  enum Ev { SubmitSent, SubmitFailed, Done, Refused, Back, ShowPending, ShowMarket };
  // MayClose is false just on the Waiting page, where a sent order has no answer yet. In these
  // sequences a result counts on that page alone, so a repeated or late one changes nothing.
  struct Case {
    const char* name;
    TOrderPage start;
    std::vector<Ev> events;
    TOrderPage page;
    bool mayClose;
  };
  const std::vector<Case> cases = {
      {"sent", TOrderPage::Market, {SubmitSent}, TOrderPage::Waiting, false},
      {"done", TOrderPage::Market, {SubmitSent, Done}, TOrderPage::Done, true},
      {"refused", TOrderPage::Market, {SubmitSent, Refused}, TOrderPage::Failed, true},
      {"refused, back", TOrderPage::Pending, {SubmitSent, Refused, Back}, TOrderPage::Pending, true},
      {"send failed, back", TOrderPage::Market, {SubmitFailed, Back}, TOrderPage::Market, true},
      {"kind changed, sent", TOrderPage::Market, {ShowPending, SubmitSent, Refused, Back}, TOrderPage::Pending, true},
      {"late result on the entry page", TOrderPage::Market, {Done}, TOrderPage::Market, true},
      {"second result on the OK page", TOrderPage::Market, {SubmitSent, Done, Refused}, TOrderPage::Done, true},
      {"result on the failed page", TOrderPage::Market, {SubmitFailed, Done}, TOrderPage::Failed, true},
      {"no submit while waiting", TOrderPage::Market, {SubmitSent, SubmitSent}, TOrderPage::Waiting, false},
      {"no back from waiting", TOrderPage::Market, {SubmitSent, Back}, TOrderPage::Waiting, false},
  };
  for (const Case& k : cases) {
    // The start page is also the entry page that Back returns to, until ShowEntry names another
    // one.
    TOrderPages pages(k.start);
    for (Ev e : k.events) {
      switch (e) {
        case SubmitSent: pages.Submitted(true); break;
        case SubmitFailed: pages.Submitted(false); break;
        case Done: pages.Result(true); break;
        case Refused: pages.Result(false); break;
        case Back: pages.Back(); break;
        case ShowPending: pages.ShowEntry(TOrderPage::Pending); break;
        case ShowMarket: pages.ShowEntry(TOrderPage::Market); break;
      }
    }
    EXPECT_EQ(pages.Page(), k.page) << k.name;
    EXPECT_EQ(pages.MayClose(), k.mayClose) << k.name;
  }
}

}  // namespace
