// Closed trades of the account, as the server computed them.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KQCollection.h"

// Holds closed trades as plain records whose fields are registered as named properties, collected
// in a list that can also lay out a report table. Nothing here computes a figure: prices, pips and
// profit are stored as delivered.
class MemTable;

// Numbers start at 0 and strings empty, so a field that was never filled cannot be told from one
// received as zero or empty.
class TCustHistoryItem : public TKQCollectionItem {
 public:
  int32_t AMOUNT = 0;
  std::string Checksum;
  std::string CLOSEBILLID;
  // A date and time held as a double. It is registered with DX_PROP_AS as DateTime, as OPENDT is;
  // with plain DX_PROP it would count as an ordinary number.
  double CLOSEDT = 0;
  double CLOSEPRICE = 0;
  double Comm = 0;       // processing fee
  int32_t CommSett = 0;
  std::string CompId;
  std::string CUSTID;
  std::string CustName;
  double DUNIT = 0;
  int32_t FID = 0;
  int32_t ITYPE = 0;
  int32_t LEVERAGE = 0;
  double Limit = 0;
  double MTMPL = 0;      // profit
  // Carried beside MTMPL, Comm and Prms and not derived from them here, so changing one of those
  // does not update it.
  double Netpl = 0;      // net profit
  std::string OPENBILLID;
  double OPENDT = 0;
  double OPENPRICE = 0;
  int32_t PIPS = 0;
  double Prms = 0;       // interest
  int32_t QTY = 0;
  // The reserved fields are registered like the others and so belong to the record's property set;
  // removing one changes that set.
  int32_t reserved_1 = 0;
  int32_t reserved_2 = 0;
  std::string reserved_3;
  std::string reserved_4;
  double reserved_5 = 0;
  double reserved_6 = 0;
  int32_t STATE = 0;
  double Stop = 0;
  std::string SYMBOL;
  int32_t UNITSIZE = 0;

  DX_PROPERTIES(TCustHistoryItem)
};

// A new member has to be listed here as well as declared in the class, otherwise it is not among
// the registered properties.
DX_DEFINE_PROPERTIES(TCustHistoryItem, TKQCollectionItem, DX_PROP(TCustHistoryItem, AMOUNT),
                     DX_PROP(TCustHistoryItem, Checksum), DX_PROP(TCustHistoryItem, CLOSEBILLID),
                     DX_PROP_AS(TCustHistoryItem, CLOSEDT, DateTime), DX_PROP(TCustHistoryItem, CLOSEPRICE),
                     DX_PROP(TCustHistoryItem, Comm), DX_PROP(TCustHistoryItem, CommSett),
                     DX_PROP(TCustHistoryItem, CompId), DX_PROP(TCustHistoryItem, CUSTID),
                     DX_PROP(TCustHistoryItem, CustName), DX_PROP(TCustHistoryItem, DUNIT),
                     DX_PROP(TCustHistoryItem, FID), DX_PROP(TCustHistoryItem, ITYPE),
                     DX_PROP(TCustHistoryItem, LEVERAGE), DX_PROP(TCustHistoryItem, Limit),
                     DX_PROP(TCustHistoryItem, MTMPL), DX_PROP(TCustHistoryItem, Netpl),
                     DX_PROP(TCustHistoryItem, OPENBILLID), DX_PROP_AS(TCustHistoryItem, OPENDT, DateTime),
                     DX_PROP(TCustHistoryItem, OPENPRICE), DX_PROP(TCustHistoryItem, PIPS),
                     DX_PROP(TCustHistoryItem, Prms), DX_PROP(TCustHistoryItem, QTY),
                     DX_PROP(TCustHistoryItem, reserved_1), DX_PROP(TCustHistoryItem, reserved_2),
                     DX_PROP(TCustHistoryItem, reserved_3), DX_PROP(TCustHistoryItem, reserved_4),
                     DX_PROP(TCustHistoryItem, reserved_5), DX_PROP(TCustHistoryItem, reserved_6),
                     DX_PROP(TCustHistoryItem, STATE), DX_PROP(TCustHistoryItem, Stop),
                     DX_PROP(TCustHistoryItem, SYMBOL), DX_PROP(TCustHistoryItem, UNITSIZE))

class TCustHistorys : public TKQCollectionT<TCustHistoryItem> {
 public:
  // The report dataset layout of the closed trades.
  static void DefineReportFields(MemTable& table);
};
