// The bill lists of the account and their per-symbol summaries.
//
// The data module keeps two TCustBills: mode 0 holds the open positions, mode
// 1 the pending orders. A full list from the server replaces the content, a
// delta is merged by bill id (MergeBills). Both lists are tick observers: the
// open positions revalue their current price, pips and floating profit on
// every tick of their symbol, the pending orders only their current price.
// TCustBillSumms totals the open positions per symbol and direction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/KQCollection.h"
#include "foundation/TickRecord.h"
#include "records/UCustBillItem.h"

class MemTable;
class TProductItem;
class TProducts;

class TCustBills : public TKQCollectionT<TCustBillItem> {
 public:
  static constexpr int32_t kModeOpen = 0;     // open positions, State 1
  static constexpr int32_t kModePending = 1;  // pending orders, State 2

  // Kept in BillId order and found by binary search.
  explicit TCustBills(int32_t mode);

  int32_t Mode() const { return m_Mode; }
  // The State of the bills this list keeps: 1 for open positions, 2 for pending orders.
  int32_t KeptState() const { return m_Mode == kModeOpen ? 1 : 2; }

  // The product list the bills are valued with; not owned, set by the data module.
  TProducts* Products = nullptr;
  // True when the last tick revalued at least one open position of this list,
  // and after any RecalcBill.
  bool TickChanged = false;

  // Under the list lock: binary search while the list is sorted by BillId,
  // else the first bill whose BillId equals the text (ASCII case ignored).
  bool FindBill(std::string_view billId, std::shared_ptr<TCustBillItem>& bill);
  bool FindBillIndex(std::string_view billId, int& index);
  // A new bill with that BillId: at its sorted place while sorted by BillId,
  // else appended. While sorted, an id that is held already gives the held bill.
  std::shared_ptr<TCustBillItem> AddBill(std::string_view billId);
  // Deletes the bill when it is held; true in either case.
  bool DeleteBill(std::string_view billId);
  // Merges a received list by BillId: a bill of this list's state is copied
  // into the held bill of its id (added when new) and revalued; a bill of any
  // other state leaves this list. Bills not mentioned stay as they are.
  void MergeBills(const TCustBills& received);
  // Revalues one bill from its product; nothing without a product.
  void RecalcBill(TCustBillItem& bill);
  // Open positions: revalues every bill of the tick's symbol and sets
  // Changed; pending orders: only their ClosePrice, Changed stays false.
  void DoTick(const TTickRecord& tick, bool& changed) override;

  // The report dataset layout of the bills.
  static void DefineReportFields(MemTable& table);

  // The bills of one symbol (ASCII case ignored), in list order. The tick
  // hooks look them up here instead of walking every bill; the pointers are
  // valid until the list changes. The index is rebuilt after any insertion,
  // removal, move, sort or merge; code that changes the Symbol of a held bill
  // in place calls the bill's Changed() afterwards.
  const std::vector<TCustBillItem*>& BillsOfSymbol(std::string_view symbol);

  void Added(TKQCollectionItem* item) override;
  void Update(TKQCollectionItem* item) override;
  void Sort(std::string_view propName) override;

 private:
  // Sets ClosePrice from the product's side for this list's mode.
  void SetClosePrice(TCustBillItem& bill, const TProductItem& product) const;
  // ClosePrice, pips, MTMpl and TradeNum of a bill from its product.
  void Revalue(TCustBillItem& bill, const TProductItem& product);
  bool SortedByBillId() const;
  void BuildIndex();

  int32_t m_Mode;
  // Bills by upper-cased symbol; rebuilt on demand when m_IndexValid is false
  // or the count differs from m_IndexCount (a removal inside BeginUpdate and
  // EndUpdate raises no Update, but always changes the count).
  std::unordered_map<std::string, std::vector<TCustBillItem*>> m_BySymbol;
  bool m_IndexValid = false;
  int m_IndexCount = 0;
};

// One summary row: the open positions of one symbol and direction.
class TCustBillSummItem : public TKQCollectionItem {
 public:
  std::string Symbol;
  int32_t itype = 0;
  std::string CustId;
  int32_t Qty = 0;            // sum of the bills' Qty
  int32_t Amount = 0;         // sum of the bills' Amount
  double OpenPriceSum = 0;    // sum of the bills' OpenPrice
  double MTMplSum = 0;        // sum of the bills' MTMpl
  double ClosePrice = 0;      // current price of the last bill summed

  DX_PROPERTIES(TCustBillSummItem)
};
DX_DEFINE_NO_PROPERTIES(TCustBillSummItem, TKQCollectionItem)

class TCustBillSumms : public TKQCollectionT<TCustBillSummItem> {
 public:
  // The open positions and the product list; not owned, set by the data module.
  TCustBills* Bills = nullptr;
  TProducts* Products = nullptr;

  // Rebuilds every row from the open positions: one row per symbol and
  // direction, in the order of each one's first bill.
  void RecalcSumms();
  // Totals again the rows of the tick's symbol; Changed when there was one.
  void DoTick(const TTickRecord& tick, bool& changed) override;

 private:
  // Totals the given rows (all of one symbol) in one walk over the bills.
  void Total(std::string_view symbol);
};
