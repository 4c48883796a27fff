// A dealing company (agent): the data module keeps the root company and the
// trader's own company (message 2001).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/KQCollection.h"

class MemTable;

class TCompanyItem : public TKQCollectionItem {
 public:
  std::string AccountId;
  std::string Address;
  std::string CheckSum;       // carried, never checked
  std::string CName;          // company name
  double Comm = 0;
  double COMMRATE = 0;
  std::string CompId;         // "root" for the root company
  int32_t CType = 0;
  std::string CustIdPrefix;
  double dtLogin = 0;
  double dtLogout = 0;
  double dtOpen = 0;
  std::string Email;
  std::string Fax;
  int32_t Grade = 0;
  std::string HomePage;
  std::string IPLogin;
  std::string Linker;         // contact person
  double Mnmt = 0;
  std::string Mobile;
  double MrgLimit = 0;
  double MrgLimitRate = 0;
  double MRGRATE = 0;
  double MTMPLRATE = 0;
  int32_t Online = 0;
  std::string OrderIdPrefix;
  std::string Password;       // never logged or exported
  std::string PCompID;        // the parent company
  std::string PCustIdPrefix;
  std::string POrderIdPrefix;
  std::string PostCode;
  std::string QtyList;        // lot sizes offered by the order dialogs, ";" separated
  int32_t reserved_1 = 0;
  int32_t reserved_2 = 0;
  std::string reserved_3;
  std::string reserved_4;
  double reserved_5 = 0;
  double reserved_6 = 0;
  std::string ShortName;
  int32_t state = 0;
  double TAXRATE = 0;
  std::string Tel;

  // The password never reaches a dataset: these leave it out whatever the
  // dataset's fields are.
  bool SaveToDataSet(IDataSet* dataSet) const override;
  bool SaveToDataSetExcept(IDataSet* dataSet, const TNameList& names) const override;

  DX_PROPERTIES(TCompanyItem)
};

DX_DEFINE_PROPERTIES(TCompanyItem, TKQCollectionItem, DX_PROP(TCompanyItem, AccountId),
                     DX_PROP(TCompanyItem, Address), DX_PROP(TCompanyItem, CheckSum), DX_PROP(TCompanyItem, CName),
                     DX_PROP(TCompanyItem, Comm), DX_PROP(TCompanyItem, COMMRATE), DX_PROP(TCompanyItem, CompId),
                     DX_PROP(TCompanyItem, CType), DX_PROP(TCompanyItem, CustIdPrefix),
                     DX_PROP_AS(TCompanyItem, dtLogin, DateTime), DX_PROP_AS(TCompanyItem, dtLogout, DateTime),
                     DX_PROP_AS(TCompanyItem, dtOpen, DateTime), DX_PROP(TCompanyItem, Email),
                     DX_PROP(TCompanyItem, Fax), DX_PROP(TCompanyItem, Grade), DX_PROP(TCompanyItem, HomePage),
                     DX_PROP(TCompanyItem, IPLogin), DX_PROP(TCompanyItem, Linker), DX_PROP(TCompanyItem, Mnmt),
                     DX_PROP(TCompanyItem, Mobile), DX_PROP(TCompanyItem, MrgLimit),
                     DX_PROP(TCompanyItem, MrgLimitRate), DX_PROP(TCompanyItem, MRGRATE),
                     DX_PROP(TCompanyItem, MTMPLRATE), DX_PROP(TCompanyItem, Online),
                     DX_PROP(TCompanyItem, OrderIdPrefix), DX_PROP(TCompanyItem, Password),
                     DX_PROP(TCompanyItem, PCompID), DX_PROP(TCompanyItem, PCustIdPrefix),
                     DX_PROP(TCompanyItem, POrderIdPrefix), DX_PROP(TCompanyItem, PostCode),
                     DX_PROP(TCompanyItem, QtyList), DX_PROP(TCompanyItem, reserved_1),
                     DX_PROP(TCompanyItem, reserved_2), DX_PROP(TCompanyItem, reserved_3),
                     DX_PROP(TCompanyItem, reserved_4), DX_PROP(TCompanyItem, reserved_5),
                     DX_PROP(TCompanyItem, reserved_6), DX_PROP(TCompanyItem, ShortName),
                     DX_PROP(TCompanyItem, state), DX_PROP(TCompanyItem, TAXRATE), DX_PROP(TCompanyItem, Tel))

class TCompanys : public TKQCollectionT<TCompanyItem> {
 public:
  // The report dataset layout of a company record (DBCompany); it has no
  // password field.
  static void DefineReportFields(MemTable& table);
};
