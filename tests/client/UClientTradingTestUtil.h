// Shared pieces of the trading-client tests: the data model a TClientTrading
// works on, message bodies built from records, and a reply target that
// records the order results it receives.
#pragma once

#include "tests/support/HexBytes.h"
#include "tests/support/RecordingServices.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PropertyTable.h"
#include "foundation/Serializer.h"
#include "client/UClientTrading.h"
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
#include "client/UTickContainer.h"

namespace tradingtest {

using ::FromHex;

// The records back to back, as a message body carries them.
inline void AppendRecord(std::string& body, const TPersistent& record) {
  // One record has to fit in these 64 KiB; each call uses a fresh buffer.
  std::vector<char> buffer(64 * 1024);
  // Starts at 0, so a save that fails without setting it appends nothing, and the expectation
  // below reports the failure while the test goes on.
  int64_t written = 0;
  EXPECT_TRUE(
      ThreadWriteSerializer().SaveObjectToBuffer(&record, buffer.data(), static_cast<int64_t>(buffer.size()), written));
  // Appending by length keeps zero bytes inside the record and leaves out the unused rest of the
  // buffer.
  body.append(buffer.data(), static_cast<std::size_t>(written));
}

// The comma fold appends the records from left to right, so the argument order is the order in the
// message. With no arguments the body is empty.
template <class... Records>
std::string Body(const Records&... rs) {
  std::string body;
  (AppendRecord(body, rs), ...);
  return body;
}

// A body whose last record is cut short.
inline std::string Damaged(std::string body) {
  // The body must hold at least 3 bytes: size() is unsigned, so a shorter one would wrap round to
  // a huge length and resize would throw.
  body.resize(body.size() - 3);
  return body;
}

// Product("EURUSD") gets the Symbol EURUSD and the DSymbol EURUSD_H, so a test can tell which of
// the two names was used.
inline TProductItem Product(const std::string& symbol, double dUnit = 0.0001, int pips = 3) {
  TProductItem p;
  p.Symbol = symbol;
  p.DSymbol = symbol + "_H";
  p.dUnit = dUnit;
  p.Pips = pips;
  p.Digit = 4;
  p.itype = 1;
  p.sName = symbol;
  return p;
}

// Qty comes from an integer division: an amount of 100000 gives 1, 250000 gives 2, and less than
// 100000 gives 0. The CustId is the one TModel gives its customer.
inline TCustBillItem Bill(const std::string& billId, const std::string& symbol, int state, int amount = 100000,
                          int itype = 1) {
  TCustBillItem b;
  b.BillId = billId;
  b.Symbol = symbol;
  b.State = state;
  b.Amount = amount;
  b.Qty = amount / 100000;
  b.itype = itype;
  b.OpenPrice = 1.2;
  b.dUnit = 0.0001;
  b.CustId = "8001";
  return b;
}

inline TCustHistoryItem History(const std::string& openId, const std::string& closeId) {
  TCustHistoryItem h;
  h.OPENBILLID = openId;
  h.CLOSEBILLID = closeId;
  h.SYMBOL = "EURUSD";
  h.Netpl = 12.5;
  return h;
}

inline TSYSParamItem Param(const std::string& id, const std::string& value) {
  TSYSParamItem p;
  p.ParamId = id;
  p.ParamValue = value;
  p.State = 1;
  return p;
}

inline TCompParamItem CompParam(const std::string& compId, const std::string& symbol, int canTrade) {
  TCompParamItem c;
  c.CompId = compId;
  c.Symbol = symbol;
  c.CanTrade = canTrade;
  return c;
}

inline TMailItem Mail(const std::string& subject) {
  TMailItem m;
  m.subject = subject;
  m.content = "text of " + subject;
  return m;
}

using ::TReplyProbe;

// Counts the events a window posts to itself.
class TEventProbe : public QObject {
 public:
  // Counts first and then hands the event on, so the base class still handles it and its result is
  // returned.
  bool event(QEvent* event) override {
    if (event->type() == WM_FORCED_LOGOFF) ++Logoffs;
    return QObject::event(event);
  }
  int Logoffs = 0;
};

// The data module's objects, wired into a trading client, with a count of
// every change event.
struct TModel {
  // T gets bare pointers to members of this object, so a TModel has to stay where it was built.
  // Putting another object into Customer or Company later would leave T with the old pointer.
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
    // The summaries are built from the open positions; pending orders do not enter them.
    Summs.Bills = &Bills;
    Summs.Products = &Products;
    QObject::connect(&T, &TClientTrading::OnCustomerChange, [this](TClientTrading*) { ++CustomerEvents; });
    QObject::connect(&T, &TClientTrading::OnProductsChange, [this](TClientTrading*) { ++ProductEvents; });
    QObject::connect(&T, &TClientTrading::OnBillsChange, [this](TClientTrading*) { ++BillEvents; });
    QObject::connect(&T, &TClientTrading::OnPendBillsChange, [this](TClientTrading*) { ++PendEvents; });
    QObject::connect(&T, &TClientTrading::OnHistorysChange, [this](TClientTrading*) { ++HistoryEvents; });
    QObject::connect(&T, &TClientTrading::OnMailsChange, [this](TClientTrading*) { ++MailEvents; });
  }

  // Comparing this total before and after a push shows whether any of the six change signals was
  // raised.
  int Events() const {
    return CustomerEvents + ProductEvents + BillEvents + PendEvents + HistoryEvents + MailEvents;
  }

  // Pushes a body as the server would (tag 0) or as a late reply.
  void Push(std::int16_t id, const std::string& body, bool late = false) {
    T.HandleServerMessage(&T.Connection(), id, body.data(), static_cast<int>(body.size()), late);
  }

  std::shared_ptr<TCustomerItem> Customer = std::make_shared<TCustomerItem>();
  std::shared_ptr<TCompanyItem> Company = std::make_shared<TCompanyItem>();
  TProducts Products;
  TCompParams CompParams;
  TSYSParams Params;
  TSYSResources Resources;
  TTickContainer Ticks;
  // Both lists are of one type; the mode given here decides which bills a list takes from a merge.
  TCustBills Bills{TCustBills::kModeOpen};
  TCustBills PendBills{TCustBills::kModePending};
  TCustBillSumms Summs;
  TCustHistorys Historys;
  TMails Mails;
  // Declared after the objects it points to, so it is destroyed before them.
  TClientTrading T;

  // Nothing here sets the counters back to 0, so a test with several steps has to compare with an
  // earlier value.
  int CustomerEvents = 0;
  int ProductEvents = 0;
  int BillEvents = 0;
  int PendEvents = 0;
  int HistoryEvents = 0;
  int MailEvents = 0;
};

}  // namespace tradingtest
