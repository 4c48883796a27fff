// A bill: one open position or one pending order of the account, and the
// query record of the bill and history requests. The same layouts are the
// bodies of the dealing messages that carry bills.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KQCollection.h"

class TCustBillItem : public TKQCollectionItem {
 public:
  std::string AlertAlias;
  std::string AlertEmail;
  int32_t Amount = 0;        // traded amount
  std::string BillId;        // the key of the bill lists
  std::string Checksum;      // carried, never checked
  int32_t CloseAmount = 0;   // amount already closed
  double ClosePrice = 0;     // the price it would close (or, pending, open) at now; set on ticks
  int32_t CloseQty = 0;
  double Comm = 0;
  std::string CompId;
  std::string CustId;
  std::string CustName;
  double dtOpen = 0;
  double dUnit = 0;          // pip size of the product
  int32_t FId = 0;
  int32_t itype = 0;         // 0 sell, 1 buy
  int32_t Leverage = 0;
  double Limit = 0;          // take-profit level, 0 for none
  double MTMpl = 0;          // floating profit, set on ticks
  double OpenPrice = 0;      // opening price, or a pending order's entry price
  int32_t pips = 0;          // floating profit in pips, set on ticks
  double Price = 0;
  double Prms = 0;
  int32_t Qty = 0;
  std::string RefBillId;
  double ReOpenDt = 0;
  int32_t reserved_1 = 0;
  int32_t reserved_2 = 0;
  std::string reserved_3;
  std::string reserved_4;
  double reserved_5 = 0;
  double reserved_6 = 0;
  int32_t State = 0;         // 1 open position, 2 pending order
  double Stop = 0;           // stop-loss level, 0 for none
  int32_t StopMPips = 0;
  std::string stype;         // order kind code ("MO", "ES", ...)
  std::string Symbol;
  int32_t UnitSize = 0;      // amount of one lot for this bill
  double usedMrg = 0;
  double validDt = 0;

  // The trade value of the open amount; kept with the record, never sent.
  double TradeNum = 0;

  DX_PROPERTIES(TCustBillItem)

 private:
  friend class TCustBills;
  bool m_ZeroUnitLogged = false;  // a bill without a pip size is logged once
};

DX_DEFINE_PROPERTIES(TCustBillItem, TKQCollectionItem, DX_PROP(TCustBillItem, AlertAlias),
                     DX_PROP(TCustBillItem, AlertEmail), DX_PROP(TCustBillItem, Amount),
                     DX_PROP(TCustBillItem, BillId), DX_PROP(TCustBillItem, Checksum),
                     DX_PROP(TCustBillItem, CloseAmount), DX_PROP(TCustBillItem, ClosePrice),
                     DX_PROP(TCustBillItem, CloseQty), DX_PROP(TCustBillItem, Comm), DX_PROP(TCustBillItem, CompId),
                     DX_PROP(TCustBillItem, CustId), DX_PROP(TCustBillItem, CustName),
                     DX_PROP_AS(TCustBillItem, dtOpen, DateTime), DX_PROP(TCustBillItem, dUnit),
                     DX_PROP(TCustBillItem, FId), DX_PROP(TCustBillItem, itype), DX_PROP(TCustBillItem, Leverage),
                     DX_PROP(TCustBillItem, Limit), DX_PROP(TCustBillItem, MTMpl), DX_PROP(TCustBillItem, OpenPrice),
                     DX_PROP(TCustBillItem, pips), DX_PROP(TCustBillItem, Price), DX_PROP(TCustBillItem, Prms),
                     DX_PROP(TCustBillItem, Qty), DX_PROP(TCustBillItem, RefBillId),
                     DX_PROP_AS(TCustBillItem, ReOpenDt, DateTime), DX_PROP(TCustBillItem, reserved_1),
                     DX_PROP(TCustBillItem, reserved_2), DX_PROP(TCustBillItem, reserved_3),
                     DX_PROP(TCustBillItem, reserved_4), DX_PROP(TCustBillItem, reserved_5),
                     DX_PROP(TCustBillItem, reserved_6), DX_PROP(TCustBillItem, State), DX_PROP(TCustBillItem, Stop),
                     DX_PROP(TCustBillItem, StopMPips), DX_PROP(TCustBillItem, stype),
                     DX_PROP(TCustBillItem, Symbol), DX_PROP(TCustBillItem, UnitSize),
                     DX_PROP(TCustBillItem, usedMrg), DX_PROP_AS(TCustBillItem, validDt, DateTime))

// The query record of the bill and history requests.
class TCustBill_Query : public TKQCollectionItem {
 public:
  int32_t BillState = 0;
  std::string CompId;
  std::string CustId;
  int32_t CustiType = 0;
  double dtEnd = 0;
  double dtStart = 0;
  int32_t subCust = 0;
  std::string Symbol;

  DX_PROPERTIES(TCustBill_Query)
};

DX_DEFINE_PROPERTIES(TCustBill_Query, TKQCollectionItem, DX_PROP(TCustBill_Query, BillState),
                     DX_PROP(TCustBill_Query, CompId), DX_PROP(TCustBill_Query, CustId),
                     DX_PROP(TCustBill_Query, CustiType), DX_PROP_AS(TCustBill_Query, dtEnd, DateTime),
                     DX_PROP_AS(TCustBill_Query, dtStart, DateTime), DX_PROP(TCustBill_Query, subCust),
                     DX_PROP(TCustBill_Query, Symbol))
