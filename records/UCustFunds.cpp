/*
 * Sets up the report columns for fund movements and for their per-period summaries, as two
 * independent static methods that need no loaded list.
 */
#include "records/UCustFunds.h"

#include "records/UReportFields.h"

void TCustFunds::DefineReportFields(MemTable& table) {
  using F = TFieldType;
  // Some columns differ in case from the properties of TCustFundItem, such as Fundtype for
  // FUNDTYPE, so a match by name has to ignore case. CompId and CustName have no column.
  DefineFields(
      table,
      {{"FId", F::Integer},         {"CustId", F::String, 20}, {"BillId", F::String, 20}, {"Symbol", F::String, 10},
       {"itype", F::Integer},       {"Qty", F::Integer},       {"OpenPrice", F::Float},   {"ClosePrice", F::Float},
       {"dtOpen", F::DateTime},     {"dtClose", F::DateTime},  {"stype", F::String, 10},  {"Fundtype", F::String, 10},
       {"BillType", F::String, 10}, {"des", F::String, 20},    {"BefAmount", F::Float},   {"Amount", F::Float},
       {"LastAmount", F::Float},    {"dtLog", F::DateTime},    {"autodo", F::Integer},    {"Active", F::Integer}});
}

void TCustFundSumms::DefineReportFields(MemTable& table) {
  using F = TFieldType;
  // HBillAmount, HBillNum, HBillQty and Sale of TCustFundSummItem have no column here, so a report
  // that needs them must extend this list.
  DefineFields(table, {{"iCustId", F::Integer},      {"CustId", F::String, 20},    {"compid", F::String, 20},
                       {"CompName", F::String, 100}, {"custname", F::String, 100}, {"dtStart", F::DateTime},
                       {"dtEnd", F::DateTime},       {"Balance_Start", F::Float},  {"Amount_DP", F::Float},
                       {"Amount_WH", F::Float},      {"Amount_PL", F::Float},      {"Amount_CF", F::Float},
                       {"Amount_PF", F::Float},      {"Amount_FC", F::Float},      {"Amount_AD", F::Float},
                       {"Amount_DV", F::Float},      {"Balance_End", F::Float},    {"Balance", F::Float},
                       {"Equity", F::Float},         {"usedMrg", F::Float},        {"MTMpl", F::Float}});
}
