// The trading account of the logged-in trader: identity, contact data,
// account type, lot size and leverage, and the account figures as the dealing
// server computes and pushes them. The same record is the body of the login,
// registration and relogin messages.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KQCollection.h"

class MemTable;

class TCustomerItem : public TKQCollectionItem {
 public:
  std::string Address;
  int32_t Amount = 0;
  std::string Area;
  double Balance = 0;
  std::string BankCode;
  std::string BankName;
  int32_t bCanFund = 0;
  int32_t bCanTrade = 0;     // 1 when the account may trade from the chart
  int32_t bOnline = 0;
  std::string Checksum;      // carried, never checked
  double Comm = 0;
  double CommScale = 0;
  std::string CompId;        // the own company
  std::string Currency;      // account currency
  std::string CustId;        // account id
  int32_t DefaultQty = 0;    // default quantity of the order dialogs
  double dtLogin = 0;
  double dtLogout = 0;
  double dtOpen = 0;
  std::string Email;
  double Equity = 0;
  std::string Fax;
  std::string FirstName;     // the name shown in the account grid
  int32_t iCustId = 0;
  std::string IDCard;
  std::string IPLogin;
  int32_t itype = 0;         // 0 practice, 1 live
  std::string LastName;
  int32_t Leverage = 0;
  double MC = 0;             // frozen amount
  double MinMC = 0;
  double Mnmt = 0;
  double MnmtScale = 0;
  std::string Mobile;
  double MTMpl = 0;          // floating profit
  double Netpl = 0;
  int32_t OpenTrades = 0;
  std::string password;      // at login the password hash; never logged or exported
  double Prms = 0;
  int32_t Qty = 0;
  int32_t reserved_1 = 0;
  int32_t reserved_2 = 0;
  std::string reserved_3;
  std::string reserved_4;
  double reserved_5 = 0;
  double reserved_6 = 0;
  std::string Sale;
  int32_t State = 0;
  std::string Tel;
  int32_t UnitSize = 0;      // lot size of the account in units
  double usblMrg = 0;        // usable margin
  double usblMrgScale = 0;
  double usedMrg = 0;        // used margin
  double usedMrgScale = 0;

  // The risk rate in percent with two decimals: round(round(Equity, 2) /
  // usedMrg x 100, 2); 0 when usedMrg is 0.
  virtual double RiskRate() const;
  // UnitSize / 100000.
  double LotFactor() const;

  // The password never reaches a dataset: these leave it out whatever the
  // dataset's fields are.
  bool SaveToDataSet(IDataSet* dataSet) const override;
  bool SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names) const override;

  DX_PROPERTIES(TCustomerItem)
};

DX_DEFINE_PROPERTIES(TCustomerItem, TKQCollectionItem, DX_PROP(TCustomerItem, Address),
                     DX_PROP(TCustomerItem, Amount), DX_PROP(TCustomerItem, Area), DX_PROP(TCustomerItem, Balance),
                     DX_PROP(TCustomerItem, BankCode), DX_PROP(TCustomerItem, BankName),
                     DX_PROP(TCustomerItem, bCanFund), DX_PROP(TCustomerItem, bCanTrade),
                     DX_PROP(TCustomerItem, bOnline), DX_PROP(TCustomerItem, Checksum), DX_PROP(TCustomerItem, Comm),
                     DX_PROP(TCustomerItem, CommScale), DX_PROP(TCustomerItem, CompId),
                     DX_PROP(TCustomerItem, Currency), DX_PROP(TCustomerItem, CustId),
                     DX_PROP(TCustomerItem, DefaultQty), DX_PROP_AS(TCustomerItem, dtLogin, DateTime),
                     DX_PROP_AS(TCustomerItem, dtLogout, DateTime), DX_PROP_AS(TCustomerItem, dtOpen, DateTime),
                     DX_PROP(TCustomerItem, Email), DX_PROP(TCustomerItem, Equity), DX_PROP(TCustomerItem, Fax),
                     DX_PROP(TCustomerItem, FirstName), DX_PROP(TCustomerItem, iCustId),
                     DX_PROP(TCustomerItem, IDCard), DX_PROP(TCustomerItem, IPLogin), DX_PROP(TCustomerItem, itype),
                     DX_PROP(TCustomerItem, LastName), DX_PROP(TCustomerItem, Leverage), DX_PROP(TCustomerItem, MC),
                     DX_PROP(TCustomerItem, MinMC), DX_PROP(TCustomerItem, Mnmt), DX_PROP(TCustomerItem, MnmtScale),
                     DX_PROP(TCustomerItem, Mobile), DX_PROP(TCustomerItem, MTMpl), DX_PROP(TCustomerItem, Netpl),
                     DX_PROP(TCustomerItem, OpenTrades), DX_PROP(TCustomerItem, password),
                     DX_PROP(TCustomerItem, Prms), DX_PROP(TCustomerItem, Qty), DX_PROP(TCustomerItem, reserved_1),
                     DX_PROP(TCustomerItem, reserved_2), DX_PROP(TCustomerItem, reserved_3),
                     DX_PROP(TCustomerItem, reserved_4), DX_PROP(TCustomerItem, reserved_5),
                     DX_PROP(TCustomerItem, reserved_6), DX_PROP(TCustomerItem, Sale), DX_PROP(TCustomerItem, State),
                     DX_PROP(TCustomerItem, Tel), DX_PROP(TCustomerItem, UnitSize), DX_PROP(TCustomerItem, usblMrg),
                     DX_PROP(TCustomerItem, usblMrgScale), DX_PROP(TCustomerItem, usedMrg),
                     DX_PROP(TCustomerItem, usedMrgScale))

class TCustomers : public TKQCollectionT<TCustomerItem> {
 public:
  // The report dataset layout of the customer record (DBCustomer); it has no
  // password field.
  static void DefineReportFields(MemTable& table);
};
