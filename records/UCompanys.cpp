/*
 * Keeps the password out of exported datasets by passing its name to the base class's excluding
 * save, and lays out the company report's columns.
 */
#include "records/UCompanys.h"

#include "records/UReportFields.h"

namespace {
const TNameList kSecretFields{"Password"};
}

bool TCompanyItem::SaveToDataSet(IDataSet* dataSet) const {
  // The qualified call bypasses the override below, which would append the same secret names a
  // second time.
  return TKQCollectionItem::SaveToDataSetExcept(dataSet, kSecretFields);
}

bool TCompanyItem::SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names) const {
  TNameList all = names;
  // The caller's names stay excluded too: {"Fax"} becomes {"Fax", "Password"}, and an empty list
  // still excludes Password.
  all.insert(all.end(), kSecretFields.begin(), kSecretFields.end());
  return TKQCollectionItem::SaveToDataSetExcept(dataSet, all);
}

void TCompanys::DefineReportFields(MemTable& table) {
  using F = TFieldType;
  // Names match the record's property spelling, PCompID beside CompId included; login times, rates
  // and QtyList get no column.
  DefineFields(table, {{"CompId", F::String, 20},
                       {"PCompID", F::String, 20},
                       {"Grade", F::Integer},
                       {"CName", F::String, 100},
                       {"ShortName", F::String, 100},
                       {"HomePage", F::String, 100},
                       {"Email", F::String, 100},
                       {"Address", F::String, 100},
                       {"PostCode", F::String, 10},
                       {"Fax", F::String, 50},
                       {"Tel", F::String, 20},
                       {"Linker", F::String, 20},
                       {"Mobile", F::String, 50},
                       {"Comm", F::Float},
                       {"Mnmt", F::Float},
                       {"PCustIdPrefix", F::String, 2},
                       {"POrderIdPrefix", F::String, 2},
                       {"CustIdPrefix", F::String, 2},
                       {"OrderIdPrefix", F::String, 2},
                       {"state", F::Integer}});
}
