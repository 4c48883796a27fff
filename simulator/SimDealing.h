// The simulator's dealing server: the request/reply and push protocol of the
// terminal's dealing connection, on top of the simulator transport, with the
// dealing book (SimBook) behind it.
//
// Every request of the terminal's catalogue is answered the way the terminal
// expects it: the line probe (-1), password change (20), customer (301),
// registration (303), login and relogin (306, 307), account refresh (323,
// answered by fresh 301 and 6030 pushes), companies (2001), products (2012),
// system parameters (2041), company parameters (2501), cancel and modify of
// orders (5203, 5205, answered by a 24-byte trade result), new orders, closes
// and close-all (5301, 5304, 5307, one-way, answered by 5302 or 5305 result
// pushes with 5105/5106 deltas, 5108 closed trades and an updated 301), the
// fund and bill queries (6001, 6003, 6021, 6022) and the ready notice (6501,
// which delivers the mails that waited). Market orders fill at the market's
// current quote; pending orders, stops and limits trigger as its quotes move.
// The server can push mails (6514) and order a log-off (108).
//
// Every incoming body is checked before it is used: a record must read whole
// and end exactly at the body's end, a text must be short, a fixed body must
// have its size. A request that fails a check is refused with a code; the
// server never trusts a length and never stops answering.
//
// For tests, the replies to any request and any push can be scripted to fail:
// an error code, silence, a delay, another message id or tag, a truncated
// body.
//
// Thread safety: every public operation may be called from any thread. The
// server's frames are handled on the transport's thread, market steps on the
// thread that made them; one lock guards the book.
#pragma once

#include "simulator/SimBook.h"
#include "simulator/SimServer.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Message ids of the dealing protocol, as this server speaks it.
inline constexpr std::int16_t kSimMsgProbe = -1;
inline constexpr std::int16_t kSimMsgChangePassword = 20;
inline constexpr std::int16_t kSimMsgDone = 101;
inline constexpr std::int16_t kSimMsgError = 102;  // body: the error code, 4 bytes
inline constexpr std::int16_t kSimMsgLoggedIn = 103;
inline constexpr std::int16_t kSimMsgQueryAnswer = 106;
inline constexpr std::int16_t kSimMsgForcedLogoff = 108;
inline constexpr std::int16_t kSimMsgCustomer = 301;
inline constexpr std::int16_t kSimMsgRegister = 303;
inline constexpr std::int16_t kSimMsgLogin = 306;
inline constexpr std::int16_t kSimMsgRelogin = 307;
inline constexpr std::int16_t kSimMsgAccountRefresh = 323;
inline constexpr std::int16_t kSimMsgCompany = 2001;
inline constexpr std::int16_t kSimMsgProducts = 2012;
inline constexpr std::int16_t kSimMsgSysParams = 2041;
inline constexpr std::int16_t kSimMsgCompParams = 2501;
inline constexpr std::int16_t kSimMsgBillsDelta = 5105;
inline constexpr std::int16_t kSimMsgPendDelta = 5106;
inline constexpr std::int16_t kSimMsgHistoryAppend = 5108;
inline constexpr std::int16_t kSimMsgCancelPending = 5203;
inline constexpr std::int16_t kSimMsgModify = 5205;
inline constexpr std::int16_t kSimMsgNewOrder = 5301;
inline constexpr std::int16_t kSimMsgOrderResult = 5302;
inline constexpr std::int16_t kSimMsgCloseOrder = 5304;
inline constexpr std::int16_t kSimMsgCloseResult = 5305;
inline constexpr std::int16_t kSimMsgCloseAll = 5307;
inline constexpr std::int16_t kSimMsgFundSummary = 6001;
inline constexpr std::int16_t kSimMsgFunds = 6003;
inline constexpr std::int16_t kSimMsgQueryBills = 6021;
inline constexpr std::int16_t kSimMsgHistory = 6022;
inline constexpr std::int16_t kSimMsgBillsFull = 6030;
inline constexpr std::int16_t kSimMsgPendFull = 6031;
inline constexpr std::int16_t kSimMsgClientReady = 6501;
inline constexpr std::int16_t kSimMsgMails = 6514;

// Sizes of the fixed bodies.
inline constexpr int kSimTradeResultSize = 24;
inline constexpr int kSimPasswordBodySize = 41;
// The longest id text (customer or company id) the server reads.
inline constexpr int kSimMaxIdText = 32;

// The 24 bytes of a trade result, little-endian: bill id (12 bytes, NUL
// padded, cut at 12), price (double), status (signed 16 bits), error code
// (unsigned 16 bits). Written field by field.
QByteArray SimEncodeTradeResult(const SimTradeResult& result);
// The published properties of a record, or of records back to back.
QByteArray SimRecordBody(const TPersistent& record);
template <class T>
QByteArray SimListBody(const std::vector<T>& records) {
  QByteArray body;
  for (const T& r : records) body += SimRecordBody(r);
  return body;
}
// Reads one record that fills the whole body; false when it does not.
bool SimReadRecord(const QByteArray& body, TPersistent& record);

// A scripted failure of the answer to a request, or of a push.
struct SimFault {
  // How many messages it applies to; 0 or less: every one until cleared.
  int Times = 1;
  // The request is refused with this code (an error reply, a refused trade
  // result for the trade requests); nothing is done. 0: none. A push fault's
  // code turns an order result (5302, 5305) into a refusal with the code.
  // Trade results carry it in 16 bits.
  int ErrorCode = 0;
  // Nothing is sent; a request is not carried out either.
  bool Silent = false;
  // Every frame of the answer is sent this much later. The answer is the
  // reply, or the order results of a one-way order, or the pushes that
  // answer a refresh or the ready notice; the deltas and account records an
  // order sends to all the account's connections are pushes of their own.
  int DelayMs = 0;
  // The answer (or push) carries this message id or tag instead.
  std::optional<std::int16_t> MsgId;
  std::optional<std::uint32_t> Tag;
  // The answer (or push) carries this body instead (before any truncation).
  std::optional<QByteArray> Body;
  // Bytes cut off the end of the body (at most the whole body).
  int TruncateBy = 0;
  // How the frame is written: whole, byte by byte, or with its terminator split.
  SimWriteMode Mode = SimWriteMode::Whole;
};

// A login or relogin the server received.
struct SimLoginAttempt {
  int Connection = 0;
  std::int16_t MsgId = 0;
  std::string CustId;
  std::string Hash;  // the password hash the record carried
  int AccountType = 0;
  int Code = 0;  // 0 logged in, else the refusal
};

class SimDealing {
 public:
  // Serves the dealing frames that arrive on Server's endpoint Endpoint with
  // Market's products and prices. Server and Market must outlive the dealing
  // server; call HandleFrame and HandleConnection from the server's handlers,
  // or Attach when the server serves nothing else.
  SimDealing(SimServer& server, SimMarket& market, int endpoint = 0);
  ~SimDealing();
  SimDealing(const SimDealing&) = delete;
  SimDealing& operator=(const SimDealing&) = delete;

  // Installs this server's handlers as Server's frame and connection
  // handlers (removed again on destruction).
  void Attach();
  void HandleFrame(const SimFrame& frame);
  void HandleConnection(int connection, bool connected);

  // --- Scripted failures ---------------------------------------------------------

  // Faults queue per message id and are taken in order, each for its Times.
  void ScriptReply(std::int16_t requestId, const SimFault& fault);
  void ScriptPush(std::int16_t pushId, const SimFault& fault);
  void ClearScript();

  // --- Pushes on demand (to every connection logged in as the account) ---------

  void PushCustomer(std::string_view custId);
  void PushCompany(std::string_view custId);    // the own company (2001)
  void PushBills(std::string_view custId);      // the open positions (6030)
  void PushPendBills(std::string_view custId);  // the pending orders (6031)
  void PushHistory(std::string_view custId);    // every closed trade (6022)
  void PushProducts();                          // to every logged-in connection (2012)
  void PushSysParams();                         // to every logged-in connection (2041)
  // A mail to one account, or to every account when CustId is empty. Sent at
  // once to connections that are ready; kept for the others until they send
  // the ready notice.
  void PushMail(std::string_view custId, std::string_view subject, std::string_view content);
  // Orders every connection of the account to log off (108).
  void ForceLogoff(std::string_view custId);
  // Any message with any body to the account's connections, tag 0.
  void PushRaw(std::string_view custId, std::int16_t msgId, const QByteArray& body);

  // --- Control -------------------------------------------------------------------

  void SetCompParam(std::string_view symbol, bool canTrade);
  void SetSysParam(std::string_view paramId, std::string_view value, int state = 1);
  void SetTradingHalted(bool on);
  void SetRegistrationOpen(bool on);
  // A deposit (positive) or withdrawal (negative), pushed as a new 301.
  void Deposit(std::string_view custId, double amount);
  // The account's rights (bCanTrade, bCanFund), pushed as a new 301.
  void SetAccountRights(std::string_view custId, int canTrade, int canFund);
  // The server's clock (date-times); the local wall clock when empty.
  void SetClock(SimBook::Clock now);

  // --- Observation ---------------------------------------------------------------

  TCustomerItem Customer(std::string_view custId);
  std::vector<TCustBillItem> Positions(std::string_view custId);
  std::vector<TCustBillItem> PendingOrders(std::string_view custId);
  std::vector<TCustHistoryItem> History(std::string_view custId);
  std::vector<TCustFundItem> Funds(std::string_view custId);
  std::vector<SimLoginAttempt> LoginAttempts() const;
  // Connections logged in as the account, oldest first.
  std::vector<int> Sessions(std::string_view custId) const;
  // Ready notices received.
  int ReadyCount() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> m_Impl;
  SimServer& m_Server;
  bool m_Attached = false;
};
