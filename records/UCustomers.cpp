/*
 * Derives the account's risk rate and lot factor, and exports the customer record to datasets
 * without its password. Both export methods end in the same base-class routine, which is given the
 * names to leave out. The report layout is separate and works on a table alone.
 */
#include "records/UCustomers.h"

#include "foundation/NumberUtils.h"
#include "records/UReportFields.h"

namespace {
// Both export overrides read this list, so a field that must stay out of datasets is added here
// once.
const TNameList kSecretFields{"password"};
}

double TCustomerItem::RiskRate() const {
  // An account with no used margin reports 0 instead of dividing by zero.
  if (usedMrg == 0) return 0;
  // Equity is rounded before the division as well as after: 1234.567 becomes 1234.57, and with
  // usedMrg 500 that gives 246.914, returned as 246.91.
  return RoundToDecimals(RoundToDecimals(Equity, 2) / usedMrg * 100, 2);
}

// The divisor is a double, so a UnitSize of 10000 gives 0.1; integer division would give 0.
double TCustomerItem::LotFactor() const { return UnitSize / 100000.0; }

bool TCustomerItem::SaveToDataSet(IDataSet* dataSet) const {
  // The plain save is turned into an excluding save. The base is named explicitly, so the override
  // below is not entered and the list is not added twice.
  return TKQCollectionItem::SaveToDataSetExcept(dataSet, kSecretFields);
}

bool TCustomerItem::SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names) const {
  // Works on a copy, so the caller's list stays unchanged and its own exclusions apply together
  // with the secret ones.
  TNameList all = names;
  all.insert(all.end(), kSecretFields.begin(), kSecretFields.end());
  return TKQCollectionItem::SaveToDataSetExcept(dataSet, all);
}

void TCustomers::DefineReportFields(MemTable& table) {
  using F = TFieldType;
  // Besides password, the columns leave out bCanFund, bCanTrade, Checksum, iCustId, Sale and the
  // reserved fields.
  DefineFields(table, {{"CustId", F::String, 20},
                       {"itype", F::Integer},
                       {"CompId", F::String, 20},
                       {"FirstName", F::String, 20},
                       {"LastName", F::String, 20},
                       {"IDCard", F::String, 20},
                       {"BankName", F::String, 50},
                       {"BankCode", F::String, 50},
                       {"Tel", F::String, 50},
                       {"Fax", F::String, 50},
                       {"Email", F::String, 50},
                       {"Mobile", F::String, 50},
                       {"Area", F::String, 20},
                       {"Address", F::String, 100},
                       {"State", F::Integer},
                       {"bOnline", F::Integer},
                       {"CommScale", F::Float},
                       {"MnmtScale", F::Float},
                       {"dtOpen", F::DateTime},
                       {"dtLogin", F::DateTime},
                       {"dtLogout", F::DateTime},
                       {"IPLogin", F::String, 20},
                       {"Currency", F::String, 20},
                       {"UnitSize", F::Integer},
                       {"Leverage", F::Integer},
                       {"DefaultQty", F::Integer},
                       {"Balance", F::Float},
                       {"Equity", F::Float},
                       {"Qty", F::Integer},
                       {"Amount", F::Integer},
                       {"usedMrg", F::Float},
                       {"usedMrgScale", F::Float},
                       {"usblMrg", F::Float},
                       {"usblMrgScale", F::Float},
                       {"MC", F::Float},
                       {"MinMC", F::Float},
                       {"Comm", F::Float},
                       {"Mnmt", F::Float},
                       {"Prms", F::Float},
                       {"MTMpl", F::Float},
                       {"Netpl", F::Float},
                       {"OpenTrades", F::Integer}});
}
