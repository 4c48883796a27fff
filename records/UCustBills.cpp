/*
 * Keeps bills sorted by id with a second index by symbol, prices them from the product list, and
 * totals them per symbol and direction. Received bills go through MergeBills, which finds or adds
 * the held bill, copies into it and revalues it. A tick takes the shorter path: DoTick asks the
 * symbol index for the affected bills and reprices just those. TCustBillSumms does no pricing of
 * its own but adds up the figures stored in the bills, so on a tick the bill list has to run
 * before the summaries, or they total the previous prices.
 */
#include "records/UCustBills.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"
#include "records/UProducts.h"
#include "records/UReportFields.h"

namespace {

// A 32-bit integer from a double: rounded half to even, saturated, NaN as 0.
int32_t SaturatedInt32(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  const double r = RoundHalfEven(v);
  // Both limits are exact as doubles and are tested before the cast, because converting an
  // out-of-range double to int32_t is undefined.
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// a + b, saturated at the 32-bit range.
int32_t SaturatedAdd(int32_t a, int32_t b) {
  // The sum is formed in 64 bits: 2147483647 + 1 gives 2147483648 here and is clamped back to
  // 2147483647 instead of overflowing.
  const int64_t s = static_cast<int64_t>(a) + b;
  if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(s);
}

constexpr std::string_view kBillIdProp = "BillId";

}  // namespace

// --- TCustBills ------------------------------------------------------------------

TCustBills::TCustBills(int32_t mode) : m_Mode(mode) { Sort(kBillIdProp); }

void TCustBills::Added(TKQCollectionItem* item) {
  m_IndexValid = false;
  TKQCollectionT<TCustBillItem>::Added(item);
}

void TCustBills::Update(TKQCollectionItem* item) {
  m_IndexValid = false;
  TKQCollectionT<TCustBillItem>::Update(item);
}

void TCustBills::Sort(std::string_view propName) {
  m_IndexValid = false;
  TKQCollectionT<TCustBillItem>::Sort(propName);
}

// Walking in list order gives each symbol's vector that same order. The vectors hold plain
// pointers and own nothing; the collection keeps the bills alive.
void TCustBills::BuildIndex() {
  m_BySymbol.clear();
  for (int i = 0; i < Count(); ++i) {
    TCustBillItem& bill = At(i);
    m_BySymbol[GbkUpperCase(bill.Symbol)].push_back(&bill);
  }
  m_IndexValid = true;
  m_IndexCount = Count();
}

// An unknown symbol gives a shared empty vector and adds no entry to the map. The returned
// reference points into the map, so a later call that rebuilds the index invalidates it.
const std::vector<TCustBillItem*>& TCustBills::BillsOfSymbol(std::string_view symbol) {
  static const std::vector<TCustBillItem*> kNone;
  if (!m_IndexValid || m_IndexCount != Count()) BuildIndex();
  const auto it = m_BySymbol.find(GbkUpperCase(symbol));
  return it == m_BySymbol.end() ? kNone : it->second;
}

bool TCustBills::SortedByBillId() const { return Sorted() && GbkSameText(SortProperty(), kBillIdProp); }

bool TCustBills::FindBillIndex(std::string_view billId, int& index) {
  // FindBill and DeleteBill already hold this lock when they call here, so it has to be
  // re-entrant.
  const std::lock_guard<TKQCollection> guard(*this);
  if (SortedByBillId()) {
    std::shared_ptr<TKQCollectionItem> found;
    // A local position keeps the caller's index untouched when the id is not found.
    int sortedAt = 0;
    if (!TKQCollection::Find(kBillIdProp, billId, found, sortedAt)) return false;
    index = sortedAt;
    return true;
  }
  for (int i = 0; i < Count(); ++i) {
    if (GbkSameText(At(i).BillId, billId)) {
      index = i;
      return true;
    }
  }
  return false;
}

// The lock spans the lookup and the fetch, so the index cannot shift in between. On a miss the
// caller's pointer is left as it was.
bool TCustBills::FindBill(std::string_view billId, std::shared_ptr<TCustBillItem>& bill) {
  const std::lock_guard<TKQCollection> guard(*this);
  int index = 0;
  if (!FindBillIndex(billId, index)) return false;
  bill = Items(index);
  return true;
}

std::shared_ptr<TCustBillItem> TCustBills::AddBill(std::string_view billId) {
  const std::lock_guard<TKQCollection> guard(*this);
  // The key is handed over with the insertion because the sorted place depends on it; filling in
  // BillId after an append would break the order that binary search needs.
  if (SortedByBillId()) {
    // AddKey refuses a key that is held already; the caller looked it up first.
    if (auto bill = AddKey(kBillIdProp, billId)) return bill;
    std::shared_ptr<TCustBillItem> held;
    FindBill(billId, held);
    return held;
  }
  // This path does not check for duplicates, so a caller looks the id up first, as MergeBills
  // does.
  auto bill = Add();
  bill->BillId = std::string(billId);
  return bill;
}

bool TCustBills::DeleteBill(std::string_view billId) {
  const std::lock_guard<TKQCollection> guard(*this);
  int index = 0;
  if (FindBillIndex(billId, index)) Delete(index);
  return true;
}

// State decides where a bill lives. When a pending order comes back with State 1, the pending list
// (which keeps 2) deletes it, while the open list (which keeps 1) adds it from the same data.
void TCustBills::MergeBills(const TCustBills& received) {
  if (&received == this) return;  // a list holds its own bills already
  // One update, announced once the lock is released.
  UpdateUnlocked(*this, [&] {
    // A merged bill may come with another symbol.
    m_IndexValid = false;
    const int32_t keep = KeptState();
    for (int i = 0; i < received.Count(); ++i) {
      const TCustBillItem& in = received.At(i);
      if (in.State == keep) {
        std::shared_ptr<TCustBillItem> held;
        if (!FindBill(in.BillId, held)) held = AddBill(in.BillId);
        // The copy comes first because RecalcBill reads the symbol, amounts and open price just
        // received. Without a product the bill keeps what the copy left in it.
        in.AssignTo(*held);
        RecalcBill(*held);
      } else {
        DeleteBill(in.BillId);
      }
    }
  });
}

// With Bid 1.1000 and Ask 1.1002, a sell (itype 0) gets 1.1000 as a pending order but 1.1002 as an
// open position.
void TCustBills::SetClosePrice(TCustBillItem& bill, const TProductItem& product) const {
  if (m_Mode == kModePending) {
    // A pending order opens at the bid for a sell and at the ask for a buy.
    bill.ClosePrice = bill.itype == 0 ? product.Bid : product.Ask;
  } else {
    // A position closes at the bid for a buy and at the ask for a sell.
    bill.ClosePrice = bill.itype == 1 ? product.Bid : product.Ask;
  }
}

// Example: a buy opened at 1.1000 with Bid 1.1025, dUnit 0.0001, Amount 100000, CloseAmount 40000
// and Rate 1 has 60000 still open and d = 0.0025, which gives pips 25, MTMpl 150 and TradeNum 6.
// SetClosePrice must run first, since d is taken from the new ClosePrice.
void TCustBills::Revalue(TCustBillItem& bill, const TProductItem& product) {
  SetClosePrice(bill, product);
  const double open = static_cast<double>(bill.Amount) - static_cast<double>(bill.CloseAmount);
  // The operands swap with the direction so that a positive d is a profit for sells and buys
  // alike.
  const double d = bill.itype == 0 ? bill.OpenPrice - bill.ClosePrice : bill.ClosePrice - bill.OpenPrice;
  if (bill.dUnit != 0) {
    bill.pips = SaturatedInt32(d / bill.dUnit);
  } else {
    bill.pips = 0;
    // Revalue runs on every matching tick, so the flag limits the message to one per bill.
    if (!bill.m_ZeroUnitLogged) {
      bill.m_ZeroUnitLogged = true;
      WriteLogFmt("TCustBills.RecalcBill  BillId:%s  Symbol:%s  dUnit is 0, pips set to 0", bill.BillId, bill.Symbol);
    }
  }
  bill.MTMpl = open * product.Rate * d;
  bill.TradeNum = open * bill.dUnit * product.Rate;
}

// Unlike a tick, this does the full valuation for pending orders too. If the product is missing,
// the bill and TickChanged stay as they are.
void TCustBills::RecalcBill(TCustBillItem& bill) {
  if (!Products) return;
  std::shared_ptr<TProductItem> product;
  if (!Products->FindBySymbol(bill.Symbol, product)) return;
  Revalue(bill, *product);
  TickChanged = true;
}

void TCustBills::DoTick(const TTickRecord& tick, bool& changed) {
  // Both flags are cleared ahead of the early returns, so a tick without a product cannot leave
  // the previous tick's true behind.
  changed = false;
  TickChanged = false;
  if (!Products) return;
  const std::string symbol = TickSymbol(tick);
  std::shared_ptr<TProductItem> product;
  if (!Products->FindBySymbol(symbol, product)) return;

  if (m_Mode == kModePending) {
    for (TCustBillItem* bill : BillsOfSymbol(symbol))
      if (GbkSameText(bill->Symbol, symbol)) SetClosePrice(*bill, *product);
    return;
  }

  const std::lock_guard<TKQCollection> guard(*this);
  for (TCustBillItem* bill : BillsOfSymbol(symbol)) {
    // The index is keyed by the symbol a bill had when it was built, so a bill whose Symbol was
    // since changed in place may still be listed under the old one.
    if (!GbkSameText(bill->Symbol, symbol)) continue;
    Revalue(*bill, *product);
    changed = true;
  }
  TickChanged = changed;
}

void TCustBills::DefineReportFields(MemTable& table) {
  using F = TFieldType;
  // String columns carry a length, the other types none. The method is static and is handed just
  // the table, so it reads no bill.
  DefineFields(table, {{"FId", F::Integer},
                       {"BillId", F::String, 20},
                       {"CustId", F::String, 20},
                       {"Symbol", F::String, 20},
                       {"itype", F::Integer},
                       {"stype", F::String, 4},
                       {"Qty", F::Integer},
                       {"CloseQty", F::Integer},
                       {"dUnit", F::Float},
                       {"UnitSize", F::Integer},
                       {"Amount", F::Integer},
                       {"CloseAmount", F::Integer},
                       {"OpenPrice", F::Float},
                       {"Stop", F::Float},
                       {"ClosePrice", F::Float},
                       {"pips", F::Integer},
                       {"Comm", F::Float},
                       {"Prms", F::Float},
                       {"MTMpl", F::Float},
                       {"Leverage", F::Integer},
                       {"usedMrg", F::Float},
                       {"Price", F::Float},
                       {"dtOpen", F::DateTime},
                       {"StopMPips", F::Integer},
                       {"AlertAlias", F::String, 50},
                       {"AlertEmail", F::String, 100},
                       {"ReOpenDt", F::DateTime},
                       {"validDt", F::DateTime},
                       {"RefBillId", F::String, 20},
                       {"State", F::Integer},
                       {"TradeNum", F::Float}});
}

// --- TCustBillSumms --------------------------------------------------------------

void TCustBillSumms::RecalcSumms() {
  // The summary lock is taken before the bills' lock, here and in DoTick through Total. Code that
  // needs both must keep this order to avoid a deadlock.
  const std::lock_guard<TKQCollection> guard(*this);
  // Clearing before the null test leaves an empty summary when no bill list is set.
  Clear();
  if (!Bills) return;
  const std::lock_guard<TKQCollection> billsGuard(*Bills);
  for (int i = 0; i < Bills->Count(); ++i) {
    const TCustBillItem& bill = Bills->At(i);
    bool known = false;
    for (int r = 0; r < Count() && !known; ++r)
      known = At(r).itype == bill.itype && GbkSameText(At(r).Symbol, bill.Symbol);
    if (known) continue;
    auto row = Add();
    row->Symbol = bill.Symbol;
    row->itype = bill.itype;
    row->CustId = bill.CustId;
    // Total handles all rows of the symbol from zero, so repeating it does not count twice: a
    // EURUSD buy creates and totals one row, a later EURUSD sell adds a second and totals both
    // again.
    Total(row->Symbol);
  }
}

void TCustBillSumms::Total(std::string_view symbol) {
  std::vector<TCustBillSummItem*> rows;
  for (int r = 0; r < Count(); ++r) {
    TCustBillSummItem& row = At(r);
    if (!GbkSameText(row.Symbol, symbol)) continue;
    // ClosePrice is not reset, so a row whose bills are all gone shows zero sums beside its last
    // price until RecalcSumms drops it.
    row.Qty = 0;
    row.Amount = 0;
    row.OpenPriceSum = 0;
    row.MTMplSum = 0;
    rows.push_back(&row);
  }
  if (rows.empty() || !Bills) return;
  const std::lock_guard<TKQCollection> billsGuard(*Bills);
  for (const TCustBillItem* bill : Bills->BillsOfSymbol(symbol)) {
    if (!GbkSameText(bill->Symbol, symbol)) continue;
    for (TCustBillSummItem* row : rows) {
      if (row->itype != bill->itype) continue;
      row->Qty = SaturatedAdd(row->Qty, bill->Qty);
      row->Amount = SaturatedAdd(row->Amount, bill->Amount);
      // A plain sum, not weighted by quantity: bills opened at 1.10 and 1.12 give 2.22 whatever
      // their Qty.
      row->OpenPriceSum += bill->OpenPrice;
      row->ClosePrice = bill->ClosePrice;
      row->MTMplSum += bill->MTMpl;
      // There is one row per direction, so no further row can match this bill.
      break;
    }
  }
}

void TCustBillSumms::DoTick(const TTickRecord& tick, bool& changed) {
  changed = false;
  const std::string symbol = TickSymbol(tick);
  const std::lock_guard<TKQCollection> guard(*this);
  // The search stops at the first matching row. A symbol without a row gets none here; new rows
  // come from RecalcSumms.
  for (int r = 0; r < Count() && !changed; ++r) changed = GbkSameText(At(r).Symbol, symbol);
  if (changed) Total(symbol);
}
