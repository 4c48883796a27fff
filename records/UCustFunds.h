// Fund movements of an account and their per-period summaries, as the
// statements and the dividend dialog query them (messages 6003 and 6001), and
// the query record of both.
//
// Fund type codes (FUNDTYPE, a query's stype, and the suffixes of the
// summary's amount fields): "DP" deposit, "WH" withdrawal, "PL" realised
// profit and loss, "PF" position interest, "CF" processing fee, "FC"
// financial charges, "AD" adjustment, "DV" dividend.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/CollectionEx.h"

class MemTable;

class TCustFund_Query : public TCollectionDBItem {
 public:
  std::string CompId;
  std::string CustId;
  int32_t CustiType = 0;
  double dtEnd = 0;
  double dtStart = 0;
  int32_t ProState = 0;
  std::string stype;  // a fund type code, or empty for all
  int32_t SubCust = 0;

  DX_PROPERTIES(TCustFund_Query)
};

DX_DEFINE_PROPERTIES(TCustFund_Query, TCollectionDBItem, DX_PROP(TCustFund_Query, CompId),
                     DX_PROP(TCustFund_Query, CustId), DX_PROP(TCustFund_Query, CustiType),
                     DX_PROP_AS(TCustFund_Query, dtEnd, DateTime), DX_PROP_AS(TCustFund_Query, dtStart, DateTime),
                     DX_PROP(TCustFund_Query, ProState), DX_PROP(TCustFund_Query, stype),
                     DX_PROP(TCustFund_Query, SubCust))

// One fund movement, as the server computed it.
class TCustFundItem : public TCollectionDBItem {
 public:
  int32_t ACTIVE = 0;
  double AMOUNT = 0;
  int32_t AUTODO = 0;
  double BEFAMOUNT = 0;
  std::string BILLID;
  std::string BILLTYPE;
  double CLOSEPRICE = 0;
  std::string CompId;
  std::string CUSTID;
  std::string CustName;
  std::string DES;
  double DTCLOSE = 0;
  double DTLOG = 0;
  double DTOPEN = 0;
  int32_t FID = 0;
  std::string FUNDTYPE;  // a fund type code
  int32_t ITYPE = 0;
  double LASTAMOUNT = 0;
  double OPENPRICE = 0;
  int32_t QTY = 0;
  std::string STYPE;
  std::string SYMBOL;

  DX_PROPERTIES(TCustFundItem)
};

DX_DEFINE_PROPERTIES(TCustFundItem, TCollectionDBItem, DX_PROP(TCustFundItem, ACTIVE), DX_PROP(TCustFundItem, AMOUNT),
                     DX_PROP(TCustFundItem, AUTODO), DX_PROP(TCustFundItem, BEFAMOUNT),
                     DX_PROP(TCustFundItem, BILLID), DX_PROP(TCustFundItem, BILLTYPE),
                     DX_PROP(TCustFundItem, CLOSEPRICE), DX_PROP(TCustFundItem, CompId),
                     DX_PROP(TCustFundItem, CUSTID), DX_PROP(TCustFundItem, CustName), DX_PROP(TCustFundItem, DES),
                     DX_PROP_AS(TCustFundItem, DTCLOSE, DateTime), DX_PROP_AS(TCustFundItem, DTLOG, DateTime),
                     DX_PROP_AS(TCustFundItem, DTOPEN, DateTime), DX_PROP(TCustFundItem, FID),
                     DX_PROP(TCustFundItem, FUNDTYPE), DX_PROP(TCustFundItem, ITYPE),
                     DX_PROP(TCustFundItem, LASTAMOUNT), DX_PROP(TCustFundItem, OPENPRICE),
                     DX_PROP(TCustFundItem, QTY), DX_PROP(TCustFundItem, STYPE), DX_PROP(TCustFundItem, SYMBOL))

// The fund summary of one account and period.
class TCustFundSummItem : public TCollectionDBItem {
 public:
  double Amount_AD = 0;
  double Amount_CF = 0;
  double Amount_DP = 0;
  double Amount_DV = 0;
  double Amount_FC = 0;
  double Amount_PF = 0;
  double Amount_PL = 0;
  double Amount_WH = 0;
  double Balance = 0;
  double Balance_End = 0;
  double Balance_Start = 0;
  std::string compid;
  std::string CompName;
  std::string CustId;
  std::string custname;
  double dtEnd = 0;
  double dtStart = 0;
  double Equity = 0;
  int32_t HBillAmount = 0;
  double HBillNum = 0;
  int32_t HBillQty = 0;
  int32_t iCustId = 0;
  double MTMpl = 0;
  std::string Sale;
  double usedMrg = 0;

  DX_PROPERTIES(TCustFundSummItem)
};

DX_DEFINE_PROPERTIES(TCustFundSummItem, TCollectionDBItem, DX_PROP(TCustFundSummItem, Amount_AD),
                     DX_PROP(TCustFundSummItem, Amount_CF), DX_PROP(TCustFundSummItem, Amount_DP),
                     DX_PROP(TCustFundSummItem, Amount_DV), DX_PROP(TCustFundSummItem, Amount_FC),
                     DX_PROP(TCustFundSummItem, Amount_PF), DX_PROP(TCustFundSummItem, Amount_PL),
                     DX_PROP(TCustFundSummItem, Amount_WH), DX_PROP(TCustFundSummItem, Balance),
                     DX_PROP(TCustFundSummItem, Balance_End), DX_PROP(TCustFundSummItem, Balance_Start),
                     DX_PROP(TCustFundSummItem, compid), DX_PROP(TCustFundSummItem, CompName),
                     DX_PROP(TCustFundSummItem, CustId), DX_PROP(TCustFundSummItem, custname),
                     DX_PROP_AS(TCustFundSummItem, dtEnd, DateTime), DX_PROP_AS(TCustFundSummItem, dtStart, DateTime),
                     DX_PROP(TCustFundSummItem, Equity), DX_PROP(TCustFundSummItem, HBillAmount),
                     DX_PROP(TCustFundSummItem, HBillNum), DX_PROP(TCustFundSummItem, HBillQty),
                     DX_PROP(TCustFundSummItem, iCustId), DX_PROP(TCustFundSummItem, MTMpl),
                     DX_PROP(TCustFundSummItem, Sale), DX_PROP(TCustFundSummItem, usedMrg))

class TCustFunds : public TCollectionDBExT<TCustFundItem> {
 public:
  // The report dataset layout of the fund movements.
  static void DefineReportFields(MemTable& table);
};

class TCustFundSumms : public TCollectionDBExT<TCustFundSummItem> {
 public:
  // The report dataset layout of the fund summary.
  static void DefineReportFields(MemTable& table);
};
