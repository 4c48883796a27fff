// The push dispatch: message id plus body, applied to one data model that
// lives across inputs, so a push can meet the state earlier pushes left.
// Input: messages back to back, each an id selector byte, a 16-bit little-
// endian body length and the body.
#include "tests/fuzz/FuzzSupport.h"

#include "tests/client/UClientTradingTestUtil.h"

#include <QCoreApplication>

using namespace tradingtest;

namespace {

const std::int16_t kIds[] = {kMsgForcedLogoff,    kMsgGetCustomer,      kMsgGetCompany,      kMsgGetProducts,
                             kMsgGetSysParams,    kMsgBillsDelta,       kMsgBillsFull,       kMsgPendBillsDelta,
                             kMsgPendBillsFull,   kMsgHistoryAppend,    kMsgQueryHistory,    kMsgTradeResultOpen,
                             kMsgTradeResultOpenFollowUp, kMsgTradeResultClose, kMsgTradeResultCloseFollowUp, kMsgMails,
                             kMsgDone,            kMsgQueryAnswer,      kMsgGetCompParams};
constexpr int kIdCount = static_cast<int>(sizeof(kIds) / sizeof(kIds[0]));

struct TState {
  TModel model;
  TReplyProbe dialog;
  TState() { model.T.SetReplyDialog(&dialog); }
};

std::unique_ptr<TState>& State() {
  static std::unique_ptr<TState> state;
  return state;
}

std::string Message(int idIndex, const std::string& body) {
  std::string m(1, static_cast<char>(idIndex));
  m.push_back(static_cast<char>(body.size() & 0xFF));
  m.push_back(static_cast<char>((body.size() >> 8) & 0xFF));
  return m + body;
}

int IdIndex(std::int16_t id) {
  for (int i = 0; i < kIdCount; ++i)
    if (kIds[i] == id) return i;
  return 0;
}

}  // namespace

void FuzzOne(std::string_view data) {
  auto& state = State();
  // The lists only grow through appending pushes; a fresh model now and then
  // keeps a long run's memory flat.
  if (!state || state->model.Historys.Count() + state->model.Mails.Count() > 20000) {
    state.reset();
    state = std::make_unique<TState>();
  }
  std::size_t at = 0;
  while (at + 3 <= data.size()) {
    const unsigned char selector = static_cast<unsigned char>(data[at]);
    const std::size_t length = static_cast<unsigned char>(data[at + 1]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(data[at + 2])) << 8;
    at += 3;
    const std::string body(data.substr(at, std::min(length, data.size() - at)));
    at += body.size();
    // Selectors past the catalogue give raw ids, the unknown ones included.
    const std::int16_t id = selector < kIdCount ? kIds[selector] : static_cast<std::int16_t>(selector * 37);
    std::unique_ptr<char[]> exact(new char[body.size() + 1]);  // the body as its own allocation
    std::memcpy(exact.get(), body.data(), body.size());
    state->model.T.HandleServerMessage(&state->model.T.Connection(), id, exact.get(), static_cast<int>(body.size()),
                                       (selector & 0x80) != 0);
  }
  QCoreApplication::processEvents();
}

void WriteSeeds(TSeedWriter& seeds) {
  TCustomerItem customer;
  customer.CustId = "8001";
  customer.CompId = "C01";
  TCompanyItem company;
  company.CompId = "C01";
  seeds.Add("customer-company", Message(IdIndex(kMsgGetCustomer), Body(customer)) +
                                    Message(IdIndex(kMsgGetCompany), Body(company)));
  seeds.Add("products-then-bills",
            Message(IdIndex(kMsgGetProducts), Body(Product("EURUSD"), Product("GBPUSD"))) +
                Message(IdIndex(kMsgBillsFull), Body(Bill("B1", "EURUSD", 1), Bill("B2", "GBPUSD", 1))) +
                Message(IdIndex(kMsgBillsDelta), Body(Bill("B1", "EURUSD", 3))));
  seeds.Add("pending", Message(IdIndex(kMsgPendBillsFull), Body(Bill("P1", "EURUSD", 2))) +
                           Message(IdIndex(kMsgPendBillsDelta), Body(Bill("P2", "EURUSD", 2))));
  seeds.Add("history", Message(IdIndex(kMsgQueryHistory), Body(History("O1", "C1"))) +
                           Message(IdIndex(kMsgHistoryAppend), Body(History("O2", "C2"))));
  seeds.Add("params-mails", Message(IdIndex(kMsgGetSysParams), Body(Param("MaxLots", "50"))) +
                                Message(IdIndex(kMsgMails), Body(Mail("one"), Mail("two"))) +
                                Message(IdIndex(kMsgGetCompParams), Body(CompParam("C01", "EURUSD", 0))));
  seeds.Add("trade-result",
            Message(IdIndex(kMsgTradeResultOpen), FromHex("4231323334353637380000008d976e1283c0f33f89130000")) +
                Message(IdIndex(kMsgForcedLogoff), ""));
}
