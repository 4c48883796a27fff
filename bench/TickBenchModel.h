// The account used by the tick benchmarks: 20 symbols, 1 000 open positions
// and 200 pending orders over them, as the data model's lists (products, open
// positions, pending orders, summaries) and, for the baseline, as a plain
// implementation of the same valuation rules over std::vectors of plain
// structs, without collections, locks or observers.
#pragma once

#include <cstdio>
#include "foundation/GbkText.h"
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TickRecord.h"
#include "foundation/NumberUtils.h"
#include "records/UCustBills.h"
#include "records/UProducts.h"

namespace tickbench {

// Builds one account twice, on the data model's collections and on plain vectors, so that the same
// ticks can be timed through both. SymbolDefs and ForEachBill feed both constructors, which then
// send an opening tick for each symbol through their own Tick. In TPlain a tick sets the product's
// prices and rates, then values the bills, then rebuilds the summaries from those bills, so the
// order of the stages matters. Input changes belong in the shared helpers, or the two sides stop
// doing equal work.
inline constexpr int kSymbols = 20;
inline constexpr int kOpenBills = 1000;
inline constexpr int kPendingBills = 200;

// 16 currency pairs quoted in USD (itype 1), 2 quoted against USD (itype 2)
// and 2 crosses (itype 3) valued through them.
struct TSymbolDef {
  std::string Symbol;
  int itype;
  int Digit;
  double Price;
  std::string RefSymbol;
  std::string CurrRefSymbol;
  // Only two sizes exist: 110.25 with Digit 2 moves by 0.01, and any other Digit gives 0.0001.
  double Unit() const { return Digit == 2 ? 0.01 : 0.0001; }
};

// Must return exactly kSymbols entries (16 + 2 + 2), because the callers index the result modulo
// kSymbols.
inline std::vector<TSymbolDef> SymbolDefs() {
  std::vector<TSymbolDef> defs;
  for (int i = 0; i < 16; ++i)
    defs.push_back({"CUR" + std::to_string(i) + "USD", 1, 4, 1.1 + i * 0.01, {}, {}});
  defs.push_back({"USDJPY", 2, 2, 110.25, {}, {}});
  defs.push_back({"USDCHF", 2, 4, 0.9125, {}, {}});
  // Crosses come after the symbols they refer to: the constructors tick in this order, and a cross
  // reads its references' prices when its own tick arrives.
  defs.push_back({"CUR0JPY", 3, 2, 121.5, "USDJPY", "CUR0USD"});
  defs.push_back({"CUR1CHF", 3, 4, 1.01, "USDCHF", "CUR1USD"});
  return defs;
}

inline TTickRecord MakeTick(const TSymbolDef& d, int n) {
  TTickRecord t;
  SetTickSymbol(t, d.Symbol);
  // The bid cycles through seven steps: CUR0USD with n = 3 gives Bid 1.1003 and Ask 1.1005.
  t.Bid = d.Price + (n % 7) * d.Unit();
  t.Ask = t.Bid + 2 * d.Unit();
  return t;
}

// Ticks of every symbol in turn, with moving prices.
inline std::vector<TTickRecord> TickStream() {
  std::vector<TTickRecord> ticks;
  const auto defs = SymbolDefs();
  // 7 and 20 share no factor, so each symbol meets all seven price steps once in the 140 ticks,
  // and its price differs from one of its ticks to the next.
  for (int n = 0; n < 7 * kSymbols; ++n)
    ticks.push_back(MakeTick(defs[static_cast<std::size_t>(n % kSymbols)], n));
  return ticks;
}

// The bill fields both sides use: the bill i of a list of state `state`.
template <typename Fn>
void ForEachBill(int n, const std::vector<TSymbolDef>& defs, Fn&& fn) {
  for (int i = 0; i < n; ++i) {
    const TSymbolDef& d = defs[static_cast<std::size_t>(i % kSymbols)];
    // Each symbol gets bills of both itypes, as 3 does not divide 20. Its closeAmount is the same
    // on all its bills, as 4 does: bill 25 is on symbol 5 with itype 1 and 10000 closed.
    fn(i, d, /*itype=*/i % 3 == 0 ? 0 : 1, /*closeAmount=*/(i % 4) * 10000);
  }
}

// --- the data model ------------------------------------------------------------

struct TModel {
  TProducts Products;
  TCustBills Open{TCustBills::kModeOpen};
  TCustBills Pending{TCustBills::kModePending};
  TCustBillSumms Summs;

  TModel() {
    const auto defs = SymbolDefs();
    for (const auto& d : defs) {
      auto p = Products.Add();
      p->Symbol = d.Symbol;
      p->itype = d.itype;
      p->Digit = d.Digit;
      p->RefSymbol = d.RefSymbol;
      p->CurrRefSymbol = d.CurrRefSymbol;
      p->dUnit = d.Unit();
    }
    // The lists hold addresses of sibling members, so a copied model would still point into the
    // one it was copied from.
    Open.Products = &Products;
    Pending.Products = &Products;
    Summs.Bills = &Open;
    Summs.Products = &Products;
    AddBills(Open, kOpenBills, 1, defs);
    AddBills(Pending, kPendingBills, 2, defs);
    // Every product priced once, so every rate is known.
    for (const auto& d : defs) Tick(MakeTick(d, 0));
    // Runs after the opening ticks, when the open bills have their prices.
    Summs.RecalcSumms();
  }

  static void AddBills(TCustBills& list, int n, int state, const std::vector<TSymbolDef>& defs) {
    ForEachBill(n, defs, [&](int i, const TSymbolDef& d, int itype, int closeAmount) {
      char id[32];
      // Scatters the ids instead of adding them in rising order: i = 1 gives B007919, i = 127
      // gives B005710. The modulus is prime, so ids within a list do not repeat, and the product
      // fits an int for 1000 bills.
      std::snprintf(id, sizeof id, "B%06d", i * 7919 % 1000003);
      auto b = list.AddBill(id);
      b->Symbol = d.Symbol;
      b->itype = itype;
      b->State = state;
      b->Amount = 100000;
      b->CloseAmount = closeAmount;
      b->Qty = 1;
      b->OpenPrice = d.Price;
      b->dUnit = d.Unit();
    });
  }

  // The lists in the order the data module registers them as observers.
  std::vector<TKQCollection*> Observers() { return {&Products, &Open, &Pending, &Summs}; }

  void Tick(const TTickRecord& t) {
    bool changed = false;
    for (TKQCollection* o : Observers()) o->DoTick(t, changed);
  }
};

// --- the plain baseline ----------------------------------------------------------

inline bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// TPlain fills this by position, so the first five fields must keep their order.
struct PlainProduct {
  std::string Symbol, RefSymbol, CurrRefSymbol;
  int itype = 0, Digit = 0;
  double Bid = 0, Ask = 0, Rate = 0, MRate = 0;
};

struct PlainBill {
  std::string Symbol;
  int itype = 0, Amount = 0, CloseAmount = 0, Qty = 0, pips = 0;
  double OpenPrice = 0, ClosePrice = 0, dUnit = 0, MTMpl = 0, TradeNum = 0;
};

struct PlainSumm {
  std::string Symbol;
  int itype = 0, Qty = 0, Amount = 0;
  double OpenPriceSum = 0, MTMplSum = 0, ClosePrice = 0;
};

struct TPlain {
  std::vector<PlainProduct> Products;
  std::vector<PlainBill> Open, Pending;
  std::vector<PlainSumm> Summs;

  TPlain() {
    const auto defs = SymbolDefs();
    for (const auto& d : defs) Products.push_back({d.Symbol, d.RefSymbol, d.CurrRefSymbol, d.itype, d.Digit});
    for (int k = 0; k < 2; ++k) {
      auto& list = k == 0 ? Open : Pending;
      ForEachBill(k == 0 ? kOpenBills : kPendingBills, defs,
                  [&](int, const TSymbolDef& d, int itype, int closeAmount) {
                    PlainBill b;
                    b.Symbol = d.Symbol;
                    b.itype = itype;
                    b.Amount = 100000;
                    b.CloseAmount = closeAmount;
                    b.Qty = 1;
                    b.OpenPrice = d.Price;
                    b.dUnit = d.Unit();
                    list.push_back(b);
                  });
    }
    for (const auto& d : defs) Tick(MakeTick(d, 0));
    for (const auto& b : Open) {
      bool known = false;
      // One row per symbol and itype found among the open bills, 40 in all. Totals start at zero
      // and are filled by the next tick of the row's symbol.
      for (const auto& s : Summs) known = known || (s.itype == b.itype && SameTextAscii(s.Symbol, b.Symbol));
      if (!known) Summs.push_back({b.Symbol, b.itype});
    }
  }

  // Returns the first match or null. The pointer stays good because Products does not grow after
  // construction.
  const PlainProduct* Find(std::string_view symbol) const {
    for (const auto& p : Products)
      if (SameTextAscii(p.Symbol, symbol)) return &p;
    return nullptr;
  }

  void Tick(const TTickRecord& t) {
    const std::string symbol = TickSymbol(t);
    PlainProduct* p = nullptr;
    for (auto& q : Products)
      if (SameTextAscii(q.Symbol, symbol)) {
        p = &q;
        break;
      }
    // A tick for an unknown symbol changes nothing.
    if (!p) return;
    p->Bid = RoundToDecimals(t.Bid, p->Digit);
    p->Ask = RoundToDecimals(t.Ask, p->Digit);
    if (p->itype == 1 || p->itype == 4) {
      p->Rate = 1;
      p->MRate = RoundToDecimals((p->Ask + p->Bid) / 2, p->Digit);
    } else if (p->itype == 2 && p->Ask != 0) {
      // An Ask of 110.27 gives 0.0091.
      p->Rate = RoundToDecimals(1 / p->Ask, 4);
      p->MRate = 1;
    } else if (p->itype == 3) {
      // A cross is revalued only on its own tick, from the latest prices of its references. If a
      // reference is absent or still unpriced, the earlier rate stays.
      const PlainProduct* ref = Find(p->RefSymbol);
      if (ref && ref->itype == 2 && ref->Ask != 0) p->Rate = RoundToDecimals(1 / ref->Ask, 4);
      if (ref && ref->itype == 1 && ref->Bid != 0) p->Rate = RoundToDecimals(ref->Bid, 4);
      const PlainProduct* cur = Find(p->CurrRefSymbol);
      if (cur && cur->itype == 1 && cur->Bid != 0 && cur->Ask != 0)
        p->MRate = RoundToDecimals(RoundToDecimals((cur->Ask + cur->Bid) / 2, 4), p->Digit);
    }
    for (auto& b : Open) {
      if (!SameTextAscii(b.Symbol, symbol)) continue;
      // Itype 1 is valued at the Bid and itype 0 at the Ask, with the sign of the difference
      // reversed to match.
      b.ClosePrice = b.itype == 1 ? p->Bid : p->Ask;
      const double a = static_cast<double>(b.Amount) - b.CloseAmount;
      const double d = b.itype == 0 ? b.OpenPrice - b.ClosePrice : b.ClosePrice - b.OpenPrice;
      // Rounding matters because a difference of three units may divide to slightly under 3, which
      // a bare cast would cut to 2.
      b.pips = b.dUnit != 0 ? static_cast<int>(RoundHalfEven(d / b.dUnit)) : 0;
      // Only the part not yet closed counts: 100000 with 10000 closed, opened at 1.11 and now at
      // Bid 1.1103 with Rate 1, gives 90000 * 0.0003 = 27.
      b.MTMpl = a * p->Rate * d;
      b.TradeNum = a * b.dUnit * p->Rate;
    }
    // Pending bills take the opposite side of the quote from open ones and get no profit figure.
    for (auto& b : Pending)
      if (SameTextAscii(b.Symbol, symbol)) b.ClosePrice = b.itype == 0 ? p->Bid : p->Ask;
    for (auto& s : Summs) {
      if (!SameTextAscii(s.Symbol, symbol)) continue;
      // Totals are rebuilt from zero, so repeated ticks do not add up. The itype 0 row of CUR0USD
      // collects 17 bills, hence Qty 17 and Amount 1700000; Amount includes the closed part.
      s.Qty = s.Amount = 0;
      s.OpenPriceSum = s.MTMplSum = 0;
      for (const auto& b : Open) {
        if (b.itype != s.itype || !SameTextAscii(b.Symbol, symbol)) continue;
        s.Qty += b.Qty;
        s.Amount += b.Amount;
        s.OpenPriceSum += b.OpenPrice;
        s.ClosePrice = b.ClosePrice;
        s.MTMplSum += b.MTMpl;
      }
    }
  }
};

}  // namespace tickbench
