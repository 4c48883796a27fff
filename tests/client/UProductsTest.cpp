/*
 * Checks how products turn ticks into rounded prices and conversion rates, how price bounds and
 * lookups work, and which company row decides whether a symbol may be traded. A tick finds its
 * product by symbol, stores bid and ask, and then sets Rate and MRate by itype. Products of itype
 * 3 take their rates from prices already stored in other products of the same list, so those
 * references need their ticks first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "records/UCompParams.h"
#include "records/UProducts.h"
#include "tests/client/URecordsTestUtil.h"
#include "foundation/NumberUtils.h"

namespace {

using recordtest::CountLogLines;
using recordtest::Tick;
using recordtest::UniqueSymbol;

// The references matter for itype 3: ref names the product that supplies Rate, curRef the one that
// supplies MRate.
std::shared_ptr<TProductItem> AddProduct(TProducts& list, const std::string& symbol, int itype, int digit,
                                         std::string ref = {}, std::string curRef = {}) {
  auto p = list.Add();
  p->Symbol = symbol;
  p->itype = itype;
  p->Digit = digit;
  p->RefSymbol = std::move(ref);
  p->CurrRefSymbol = std::move(curRef);
  return p;
}

// The flag must stay false even when prices move: the product list does not report its changes
// through it.
void SendTick(TProducts& list, const std::string& symbol, double bid, double ask) {
  bool changed = false;
  list.DoTick(Tick(symbol, bid, ask), changed);
  EXPECT_FALSE(changed);
}

TEST(UProducts, ReceivesUnchangedTicks) { EXPECT_TRUE(TProducts().ReceiveUnchangedTicks); }

// With itype 1 Rate is 1 and MRate the middle price, (1.2346 + 1.2348) / 2 = 1.2347. With itype 2
// Rate is 1 / Ask, here 1 / 110.25 = 0.0091, and MRate is 1. With itype 4 Rate is 1 and MRate the
// middle of the rounded prices, 1900.39.
TEST(UProducts, TickRoundsPricesAndDerivesRatesByItype) {
  TProducts list;
  auto eur = AddProduct(list, "EURUSD", 1, 4);
  auto jpy = AddProduct(list, "USDJPY", 2, 2);
  auto gold = AddProduct(list, "XAUUSD", 4, 2);

  SendTick(list, "eurusd", 1.234567, 1.234789);  // letter case of the tick does not matter
  EXPECT_DOUBLE_EQ(eur->Bid, 1.2346);
  EXPECT_DOUBLE_EQ(eur->Ask, 1.2348);
  EXPECT_DOUBLE_EQ(eur->MRate, 1.2347);
  EXPECT_EQ(eur->Rate, 1);

  SendTick(list, "USDJPY", 110.2, 110.25);
  EXPECT_DOUBLE_EQ(jpy->Rate, 0.0091);
  EXPECT_EQ(jpy->MRate, 1);

  SendTick(list, "XAUUSD", 1900.124, 1900.657);
  EXPECT_DOUBLE_EQ(gold->Bid, 1900.12);
  EXPECT_DOUBLE_EQ(gold->Ask, 1900.66);
  EXPECT_EQ(gold->Rate, 1);
  EXPECT_DOUBLE_EQ(gold->MRate, 1900.39);
}

// The symbol search ends at the first match, so a duplicate further down never gets a price from
// ticks.
TEST(UProducts, OnlyTheFirstProductOfASymbolIsRevalued) {
  TProducts list;
  auto first = AddProduct(list, "EURUSD", 1, 4);
  auto second = AddProduct(list, "EURUSD", 1, 4);
  SendTick(list, "EURUSD", 1.1, 1.2);
  EXPECT_DOUBLE_EQ(first->Bid, 1.1);
  EXPECT_EQ(second->Bid, 0);
}

TEST(UProducts, CrossRatesComeFromTheReferenceProducts) {
  TProducts list;
  AddProduct(list, "USDJPY", 2, 2);
  AddProduct(list, "GBPUSD", 1, 4);
  auto cross = AddProduct(list, "GBPJPY", 3, 2, "USDJPY", "GBPUSD");
  // The two references are priced before the cross, since its tick reads their stored prices and
  // does not wait for later ones.
  SendTick(list, "USDJPY", 110.0, 110.25);
  SendTick(list, "GBPUSD", 1.3001, 1.3004);
  SendTick(list, "GBPJPY", 143.10, 143.14);
  EXPECT_DOUBLE_EQ(cross->Rate, 0.0091);   // 1 / 110.25 to 4 decimals
  EXPECT_DOUBLE_EQ(cross->MRate, 1.3);     // mid 1.30025 to 4 decimals, then to Digit 2

  // A reference of itype 1 gives its bid; an itype outside 1 to 4 keeps both rates.
  auto eurgbp = AddProduct(list, "EURGBP", 3, 4, "GBPUSD", "GBPUSD");
  auto odd = AddProduct(list, "ODD", 7, 4, "GBPUSD", "GBPUSD");
  odd->Rate = 2.5;
  odd->MRate = 3.5;
  SendTick(list, "EURGBP", 0.85, 0.8502);
  SendTick(list, "ODD", 1.5, 1.6);
  EXPECT_DOUBLE_EQ(eurgbp->Rate, 1.3001);
  EXPECT_DOUBLE_EQ(eurgbp->MRate, 1.3002);  // mid 1.30025 to 4 decimals: the half goes to the even neighbour
  // The prices are stored whatever the itype is; just the two rates are left alone.
  EXPECT_DOUBLE_EQ(odd->Bid, 1.5);
  EXPECT_EQ(odd->Rate, 2.5);
  EXPECT_EQ(odd->MRate, 3.5);
}

TEST(UProducts, ARateKeepsItsValueWhileTheReferenceHasNoPrice) {
  TProducts list;
  auto jpy = AddProduct(list, "USDJPY", 2, 2);
  AddProduct(list, "GBPUSD", 1, 4);
  auto cross = AddProduct(list, "GBPJPY", 3, 2, "USDJPY", "GBPUSD");

  // The references were received without prices: a rate of 1 would value the
  // cross about 110 times too high, so the rates stay at 0.
  SendTick(list, "GBPJPY", 143.10, 143.14);
  EXPECT_EQ(cross->Rate, 0);
  EXPECT_EQ(cross->MRate, 0);
  // Here 0 means that there is no price yet; the tick does not take it over as a new rate.
  EXPECT_EQ(list.GetSymbolUSDPrice("USDJPY"), 0);

  SendTick(list, "USDJPY", 110.0, 110.25);
  SendTick(list, "GBPUSD", 1.3001, 1.3004);
  SendTick(list, "GBPJPY", 143.10, 143.14);
  EXPECT_DOUBLE_EQ(cross->Rate, 0.0091);

  // A reference that loses its price again keeps the last rate.
  jpy->Ask = 0;
  SendTick(list, "GBPJPY", 143.20, 143.24);
  EXPECT_DOUBLE_EQ(cross->Rate, 0.0091);
  // The cross still takes its own new prices while the old rate stays in use.
  EXPECT_DOUBLE_EQ(cross->Bid, 143.2);
}

// A reference that is not in the list sets the rate to 0, unlike one that is there without a
// price, which keeps the old rate.
TEST(UProducts, MissingOrWrongReferenceGivesZero) {
  TProducts list;
  const std::string ref = UniqueSymbol('W');
  AddProduct(list, ref, 2, 2)->Ask = 7.5;  // a product of itype 2 cannot give a mid price
  auto missing = AddProduct(list, "AAABBB", 3, 2, "NOSUCH", "NOSUCH");
  auto wrong = AddProduct(list, "CCCDDD", 3, 2, "USDJPY", ref);
  // Starting from 5 shows that the zeros below were written by the tick.
  missing->Rate = wrong->MRate = 5;

  SendTick(list, "AAABBB", 1, 1.1);
  EXPECT_EQ(missing->Rate, 0);
  EXPECT_EQ(missing->MRate, 0);

  const std::string logText = "GetCrossSymbolMUSDPrice symbol:" + ref + " itype:2";
  const int before = CountLogLines(logText);
  SendTick(list, "CCCDDD", 1, 1.1);
  SendTick(list, "CCCDDD", 1, 1.1);
  EXPECT_EQ(wrong->MRate, 0);
  EXPECT_EQ(CountLogLines(logText) - before, 2);  // one line per tick
}

// Without an ask, 1 / Ask cannot be formed, so the old rates stay while Bid and Ask are stored as
// they came. This message appears once for the product, not at each tick.
TEST(UProducts, ItypeTwoWithoutAskKeepsRatesAndLogsOnce) {
  TProducts list;
  const std::string sym = UniqueSymbol('J');
  auto p = AddProduct(list, sym, 2, 2);
  p->Rate = 0.0091;
  p->MRate = 1;
  const std::string logText = "TProducts.DoTick  " + sym + "  itype:2";
  const int before = CountLogLines(logText);
  SendTick(list, sym, 110.2, 0);
  SendTick(list, sym, 110.3, 0);
  EXPECT_DOUBLE_EQ(p->Bid, 110.3);
  EXPECT_EQ(p->Ask, 0);
  EXPECT_DOUBLE_EQ(p->Rate, 0.0091);
  EXPECT_EQ(CountLogLines(logText) - before, 1);
}

// One bad price rejects the whole tick: the infinite ask comes with a usable bid, and the NaN bid
// with a usable ask that is not stored either.
TEST(UProducts, ANonFiniteTickChangesNothing) {
  TProducts list;
  auto p = AddProduct(list, "EURUSD", 1, 4);
  SendTick(list, "EURUSD", 1.1, 1.2);
  SendTick(list, "EURUSD", std::numeric_limits<double>::quiet_NaN(), 1.3);
  SendTick(list, "EURUSD", 1.1, std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(p->Bid, 1.1);
  EXPECT_DOUBLE_EQ(p->Ask, 1.2);
}

TEST(UProducts, RoundingNeverTurnsARateIntoZero) {
  EXPECT_DOUBLE_EQ(RoundRate(1.0 / 110.25, 4), 0.0091);
  // 1 / 150000 is about 0.0000067 and would round to 0 at 4 decimals, which would wipe out every
  // profit multiplied by it, so the unrounded rate is returned.
  EXPECT_DOUBLE_EQ(RoundRate(1.0 / 150000.0, 4), 1.0 / 150000.0);
  EXPECT_EQ(RoundRate(0, 4), 0);
  // A damaged Digit keeps the price a number.
  EXPECT_DOUBLE_EQ(RoundToDecimals(1.25, 400), 1.25);
  EXPECT_TRUE(std::isfinite(RoundToDecimals(1.25, -400)));
  // A finite price near the top of the double range stays finite.
  EXPECT_EQ(RoundToDecimals(1.7e308, 4), 1.7e308);
  // The same price sent as a tick: scaling 1.7e308 by 10000 would pass the largest double, so it
  // is stored unrounded.
  TProducts list;
  auto p = AddProduct(list, "EURUSD", 1, 4);
  SendTick(list, "EURUSD", 1.7e308, 1.7e308);
  EXPECT_EQ(p->Bid, 1.7e308);
}

// Distances are pips times dUnit: StopPips 20 is 0.0020, so a sell stop-loss is bound at 1.2345 +
// 0.0020 = 1.2365. The flag tells whether the bound is the lowest price allowed or the highest.
TEST(UProducts, StopLimitAndPendingBoundsFollowTheTable) {
  TProductItem p;
  p.Bid = 1.2340;
  p.Ask = 1.2345;
  p.dUnit = 0.0001;
  p.StopPips = 20;
  p.LimitPips = 30;
  p.HangPips = 10;
  struct Case {
    bool pending, sell, stop;
    double bound;
    bool minimum;
  } cases[] = {
      {false, true, true, 1.2365, true},    // sell stop-loss: Ask + StopPips
      {false, true, false, 1.2315, false},  // sell take-profit: Ask - LimitPips
      {false, false, true, 1.2320, false},  // buy stop-loss: Bid - StopPips
      {false, false, false, 1.2370, true},  // buy take-profit: Bid + LimitPips
      {true, true, true, 1.2330, false},    // sell stop entry: Bid - HangPips
      {true, true, false, 1.2350, true},    // sell limit entry: Bid + HangPips
      {true, false, true, 1.2355, true},    // buy stop entry: Ask + HangPips
      {true, false, false, 1.2335, false},  // buy limit entry: Ask - HangPips
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that leaves it unset fails.
    bool minimum = !c.minimum;
    const double bound = c.pending ? p.PendingPriceBound(c.sell, c.stop, minimum)
                                   : p.StopLimitBound(c.sell, c.stop, minimum);
    EXPECT_NEAR(bound, c.bound, 1e-12) << c.pending << c.sell << c.stop;
    EXPECT_EQ(minimum, c.minimum) << c.pending << c.sell << c.stop;
  }
}

TEST(UProducts, LookupsBySymbol) {
  TProducts list;
  auto p = AddProduct(list, "EURUSD", 1, 4);
  p->sName = "Euro";
  p->DAmount = 100;
  auto empty = AddProduct(list, "XAUUSD", 1, 2);

  std::shared_ptr<TProductItem> found;
  EXPECT_TRUE(list.FindBySymbol("eurUSD", found));
  EXPECT_EQ(found, p);
  EXPECT_FALSE(list.FindBySymbol("GBPUSD", found));
  // A failed search clears the result, which still held the product found before.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(list.GetBySymbol("XAUUSD"), empty);
  EXPECT_EQ(list.GetProductName("EURUSD"), "Euro");
  // An unknown symbol is shown as itself instead of an empty name.
  EXPECT_EQ(list.GetProductName("GBPUSD"), "GBPUSD");
  // Lots are the amount over DAmount, 250 / 100 = 2.5; the next two cases give 0 where there is
  // nothing to divide by.
  EXPECT_DOUBLE_EQ(list.SymbolAmountToLots("EURUSD", 250), 2.5);
  EXPECT_EQ(list.SymbolAmountToLots("XAUUSD", 250), 0);  // DAmount 0
  EXPECT_EQ(list.SymbolAmountToLots("GBPUSD", 250), 0);
  EXPECT_DOUBLE_EQ(p->CurrentPrice(true), p->Bid);
}

// USDJPY has a row that allows trading and a later one that forbids it; the earlier one counts, so
// the order of the rows matters. Company and symbol are compared without regard to letter case.
TEST(UCompParams, FirstRowOfTheCompanyAndSymbolDecides) {
  TCompParams params;
  auto add = [&](const char* comp, const char* sym, int canTrade) {
    auto r = params.Add();
    r->CompId = comp;
    r->Symbol = sym;
    r->CanTrade = canTrade;
    return r;
  };
  add("C1", "EURUSD", 0);
  auto allowed = add("C1", "USDJPY", 1);
  add("C1", "USDJPY", 0);
  EXPECT_FALSE(params.IsSymbolAllowed("c1", "eurusd"));
  EXPECT_TRUE(params.IsSymbolAllowed("C1", "USDJPY"));
  EXPECT_TRUE(params.IsSymbolAllowed("C2", "EURUSD"));  // no row: allowed
  std::shared_ptr<TCompParamItem> row;
  EXPECT_TRUE(params.FindCompParam("C1", "usdjpy", row));
  EXPECT_EQ(row, allowed);
  EXPECT_FALSE(params.FindCompParam("C2", "USDJPY", row));
}

}  // namespace
