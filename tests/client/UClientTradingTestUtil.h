// Shared pieces of the trading-client tests: the data model a TClientTrading
// works on, message bodies built from records, and a reply target that
// records the order results it receives.
#pragma once

#include "HexBytes.h"
#include "RecordingServices.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PropertyTable.h"
#include "Serializer.h"
#include "UClientTrading.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBillItem.h"
#include "records/UCustBills.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "UTickContainer.h"

namespace tradingtest {

using ::FromHex;

// The records back to back, as a message body carries them.
inline void AppendRecord(std::string& Body, const TPersistent& Record) {
  std::vector<char> buffer(64 * 1024);
  int64_t written = 0;
  EXPECT_TRUE(ThreadWriteSerializer().SaveObjectToBuffer(&Record, buffer.data(), static_cast<int64_t>(buffer.size()),
                                                         written));
  Body.append(buffer.data(), static_cast<std::size_t>(written));
}

template <class... Records>
std::string Body(const Records&... Rs) {
  std::string body;
  (AppendRecord(body, Rs), ...);
  return body;
}

// A body whose last record is cut short.
inline std::string Damaged(std::string Body) {
  Body.resize(Body.size() - 3);
  return Body;
}

inline TProductItem Product(const std::string& Symbol, double dUnit = 0.0001, int Pips = 3) {
  TProductItem p;
  p.Symbol = Symbol;
  p.DSymbol = Symbol + "_H";
  p.dUnit = dUnit;
  p.Pips = Pips;
  p.Digit = 4;
  p.itype = 1;
  p.sName = Symbol;
  return p;
}

inline TCustBillItem Bill(const std::string& BillId, const std::string& Symbol, int State, int Amount = 100000,
                          int itype = 1) {
  TCustBillItem b;
  b.BillId = BillId;
  b.Symbol = Symbol;
  b.State = State;
  b.Amount = Amount;
  b.Qty = Amount / 100000;
  b.itype = itype;
  b.OpenPrice = 1.2;
  b.dUnit = 0.0001;
  b.CustId = "8001";
  return b;
}

inline TCustHistoryItem History(const std::string& OpenId, const std::string& CloseId) {
  TCustHistoryItem h;
  h.OPENBILLID = OpenId;
  h.CLOSEBILLID = CloseId;
  h.SYMBOL = "EURUSD";
  h.Netpl = 12.5;
  return h;
}

inline TSYSParamItem Param(const std::string& Id, const std::string& Value) {
  TSYSParamItem p;
  p.ParamId = Id;
  p.ParamValue = Value;
  p.State = 1;
  return p;
}

inline TCompParamItem CompParam(const std::string& CompId, const std::string& Symbol, int CanTrade) {
  TCompParamItem c;
  c.CompId = CompId;
  c.Symbol = Symbol;
  c.CanTrade = CanTrade;
  return c;
}

inline TMailItem Mail(const std::string& Subject) {
  TMailItem m;
  m.subject = Subject;
  m.content = "text of " + Subject;
  return m;
}

using ::TReplyProbe;

// Counts the events a window posts to itself.
class TEventProbe : public QObject {
 public:
  bool event(QEvent* Event) override {
    if (Event->type() == WM_FORCED_LOGOFF) ++Logoffs;
    return QObject::event(Event);
  }
  int Logoffs = 0;
};

// The data module's objects, wired into a trading client, with a count of
// every change event.
struct TModel {
  TModel() {
    Customer->CustId = "8001";
    Customer->CompId = "C01";
    T.Customer = Customer.get();
    T.Company = Company.get();
    T.Products = &Products;
    T.CompParams = &CompParams;
    T.SYSParams = &Params;
    T.SYSResources = &Resources;
    T.TickContainer = &Ticks;
    T.CustBills = &Bills;
    T.PendBills = &PendBills;
    T.BillSumms = &Summs;
    T.Historys = &Historys;
    T.Mails = &Mails;
    Bills.Products = &Products;
    PendBills.Products = &Products;
    Summs.Bills = &Bills;
    Summs.Products = &Products;
    QObject::connect(&T, &TClientTrading::OnCustomerChange, [this](TClientTrading*) { ++CustomerEvents; });
    QObject::connect(&T, &TClientTrading::OnProductsChange, [this](TClientTrading*) { ++ProductEvents; });
    QObject::connect(&T, &TClientTrading::OnBillsChange, [this](TClientTrading*) { ++BillEvents; });
    QObject::connect(&T, &TClientTrading::OnPendBillsChange, [this](TClientTrading*) { ++PendEvents; });
    QObject::connect(&T, &TClientTrading::OnHistorysChange, [this](TClientTrading*) { ++HistoryEvents; });
    QObject::connect(&T, &TClientTrading::OnMailsChange, [this](TClientTrading*) { ++MailEvents; });
  }

  int Events() const {
    return CustomerEvents + ProductEvents + BillEvents + PendEvents + HistoryEvents + MailEvents;
  }

  // Pushes a body as the server would (tag 0) or as a late reply.
  void Push(std::int16_t Id, const std::string& Body, bool Late = false) {
    T.HandleServerMessage(&T.Connection(), Id, Body.data(), static_cast<int>(Body.size()), Late);
  }

  std::shared_ptr<TCustomerItem> Customer = std::make_shared<TCustomerItem>();
  std::shared_ptr<TCompanyItem> Company = std::make_shared<TCompanyItem>();
  TProducts Products;
  TCompParams CompParams;
  TSYSParams Params;
  TSYSResources Resources;
  TTickContainer Ticks;
  TCustBills Bills{TCustBills::kModeOpen};
  TCustBills PendBills{TCustBills::kModePending};
  TCustBillSumms Summs;
  TCustHistorys Historys;
  TMails Mails;
  TClientTrading T;

  int CustomerEvents = 0;
  int ProductEvents = 0;
  int BillEvents = 0;
  int PendEvents = 0;
  int HistoryEvents = 0;
  int MailEvents = 0;
};

}  // namespace tradingtest
