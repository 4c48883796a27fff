/*
 * Sets up the report columns for closed trades in one static method that works on the table alone.
 */
#include "records/UCustHistorys.h"

#include "records/UReportFields.h"

void TCustHistorys::DefineReportFields(MemTable& table) {
  using F = TFieldType;
  // TradeNum has no counterpart in TCustHistoryItem, so copying properties by name cannot fill it.
  // In the other direction, Checksum, CommSett, CompId, CustName and the reserved fields have no
  // column. The spelling varies in case from the item's, as with Qty and QTY.
  DefineFields(table, {{"FId", F::Integer},
                       {"OPENBILLID", F::String, 20},
                       {"CLOSEBILLID", F::String, 20},
                       {"CustId", F::String, 20},
                       {"Symbol", F::String, 20},
                       {"itype", F::Integer},
                       {"Qty", F::Integer},
                       {"dUnit", F::Float},
                       {"UnitSize", F::Integer},
                       {"Amount", F::Integer},
                       {"OpenPrice", F::Float},
                       {"OPENDT", F::DateTime},
                       {"CLOSEPRICE", F::Float},
                       {"CLOSEDT", F::DateTime},
                       {"Stop", F::Float},
                       {"Limit", F::Float},
                       {"pips", F::Integer},
                       {"MTMpl", F::Float},
                       {"Comm", F::Float},
                       {"Prms", F::Float},
                       {"Netpl", F::Float},
                       {"LEVERAGE", F::Integer},
                       {"STATE", F::Integer},
                       {"TradeNum", F::Float}});
}
