// The way from the terminal to the dealing server, and the dispatcher of what
// the server pushes.
//
// TClientTrading owns the dealing connection and offers one operation per
// server request: each serialises its record or text into a message body,
// sends it synchronously or one-way, checks the reply's message id, loads the
// reply's records into the collection the caller gives, and reports failure
// as false plus, for most operations, an error text from the language table
// by numeric code.
//
// Pushes (and replies that arrive after their request gave up) reach
// HandleServerMessage, which applies them to the data model, raises the
// change events the main window listens to, passes order results to the
// dialog that waits for them and turns the server's log-off order into an
// event posted to the main window.
//
// Every list that a push replaces or extends is read into a temporary list
// first; the live list changes only when the whole body was read, so a damaged
// body changes nothing. Records of the live lists are shared (std::shared_ptr),
// so a push never frees a record a window still holds. A pushed single record
// (customer, company) is read into a temporary record and copied field by
// field into the same live object, which other objects keep referring to.
//
// Everything runs on the user-interface thread. Synchronous requests run the
// event loop while they wait, so pushes, ticks and further requests can run
// before a request returns.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <array>
#include <type_traits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "client/UTypes.h"

class TClientConfig;
class TCompanyItem;
class TCompParams;
class TCustBill_Query;
class TCustBillItem;
class TCustBills;
class TCustBillSumms;
class TCustFund_Query;
class TCustFunds;
class TCustFundSumms;
class TCustHistorys;
class TCustomerItem;
class TIPClientTrading;
class TMails;
class TPersistent;
class TProducts;
class TSYSParams;
class TSYSResources;
class TTickContainer;

// --- Message catalogue ------------------------------------------------------------

// Requests.
inline constexpr std::int16_t kMsgChangePassword = 20;
inline constexpr std::int16_t kMsgGetCustomer = 301;  // also the customer push
inline constexpr std::int16_t kMsgRegisterCustomer = 303;
inline constexpr std::int16_t kMsgCustomerLogin = 306;
inline constexpr std::int16_t kMsgCustomerRelogin = 307;
inline constexpr std::int16_t kMsgAccountRefresh = 323;
inline constexpr std::int16_t kMsgGetCompany = 2001;    // also the company push
inline constexpr std::int16_t kMsgGetProducts = 2012;   // also the products push
inline constexpr std::int16_t kMsgGetSysParams = 2041;  // also the system-parameter push
inline constexpr std::int16_t kMsgGetCompParams = 2501;
inline constexpr std::int16_t kMsgCancelPendingOrder = 5203;
inline constexpr std::int16_t kMsgModifyOrder = 5205;
inline constexpr std::int16_t kMsgNewOrder = 5301;
inline constexpr std::int16_t kMsgCloseOrder = 5304;
inline constexpr std::int16_t kMsgCloseAll = 5307;
inline constexpr std::int16_t kMsgQueryFundSummary = 6001;
inline constexpr std::int16_t kMsgQueryFunds = 6003;
inline constexpr std::int16_t kMsgQueryBills = 6021;
inline constexpr std::int16_t kMsgQueryHistory = 6022;  // also the full history push
inline constexpr std::int16_t kMsgClientReady = 6501;

// Reply ids with a meaning of their own.
inline constexpr std::int16_t kMsgDone = 101;
inline constexpr std::int16_t kMsgLoggedIn = 103;
inline constexpr std::int16_t kMsgQueryAnswer = 106;

// Pushes.
inline constexpr std::int16_t kMsgForcedLogoff = 108;
inline constexpr std::int16_t kMsgBillsDelta = 5105;
inline constexpr std::int16_t kMsgPendBillsDelta = 5106;
inline constexpr std::int16_t kMsgHistoryAppend = 5108;
inline constexpr std::int16_t kMsgTradeResultOpen = 5302;
inline constexpr std::int16_t kMsgTradeResultOpenFollowUp = 5303;  // a further result of an opening order
inline constexpr std::int16_t kMsgTradeResultClose = 5305;
inline constexpr std::int16_t kMsgTradeResultCloseFollowUp = 5306;  // a further result of a closing order
inline constexpr std::int16_t kMsgBillsFull = 6030;
inline constexpr std::int16_t kMsgPendBillsFull = 6031;
inline constexpr std::int16_t kMsgMails = 6514;

// Error codes the client produces itself.
inline constexpr int kErrUnknownReply = 10001;   // a reply did not carry the expected records
inline constexpr int kErrNetwork = 10002;        // not connected, no slot, send failed or no reply
inline constexpr int kErrSerialize = 10003;      // a record does not fit, or a reply record is unreadable
inline constexpr int kErrTradeUnknown = 30000;   // a trade reply whose body is not 24 bytes
// The server's code for an account that does not exist.
inline constexpr int kErrAccountMissing = 20003;

// Size of the body buffer a record is serialised into; a larger record is not sent.
inline constexpr int kRequestBodyCapacity = 8187;
// Tries of a login while the server does not answer.
inline constexpr int kLoginTries = 3;
// The request time-out at creation, in milliseconds.
inline constexpr int kTradingRequestTimeoutMs = 5000;

// The default text of an error code the client produces (10001, 10002,
// 10003, 30000), GBK; empty for any other code.
std::string DefaultCodeText(int code);
// The default text of a refused login or relogin, GBK.
std::string LoginFailedText();

// --- Password body -----------------------------------------------------------------

inline constexpr int kPasswordBodySize = 41;
// The body of message 20: the customer id (at most 19 bytes, zero-filled to
// 20), the mode byte, the new password's hash (at most 19 bytes, zero-filled
// to 20).
std::array<char, kPasswordBodySize> MakePasswordBody(std::string_view custId, std::uint8_t mode,
                                                     std::string_view newHash);

// --- Trade result ------------------------------------------------------------------

// The result of an order. On the wire it is 24 bytes, little-endian, without
// padding: BillId at 0 (12), Price at 12 (8), Status at 20 (2), ErrorCode at
// 22 (2). In memory the fields are aligned; ReadTradeResult and
// TradeResultBytes convert.
struct TTradeResult {
  char BillId[12] = {};         // ASCII, NUL padded; not necessarily NUL ended
  double Price = 0;             // the price at which the order was done
  std::int16_t Status = 0;      // 5001 done, any other value refused
  std::uint16_t ErrorCode = 0;  // when refused, the code whose text explains it
};

inline constexpr int kTradeResultSize = 24;
inline constexpr std::int16_t kTradeStatusDone = 5001;

// Reads a result from exactly 24 bytes; false for any other length.
bool ReadTradeResult(const char* data, int length, TTradeResult& result);
// The 24 bytes of a result.
std::array<char, kTradeResultSize> TradeResultBytes(const TTradeResult& result);
// The bill id as text: up to the first zero byte or 12 characters.
std::string TradeResultBillId(const TTradeResult& result);
// Sets the bill id (cut to 12 bytes, NUL padded).
void SetTradeResultBillId(TTradeResult& result, std::string_view billId);

// What the dialog that waits for an order's result implements (the order
// dialogs, through their common base). It is called on the user-interface
// thread, from inside the push dispatch.
class TTradeReplyTarget {
 public:
  virtual ~TTradeReplyTarget() = default;
  virtual void TradeReply(const TTradeResult& result) = 0;
};

// --- Forced log-off ------------------------------------------------------------------

// The event posted to the main window when the server orders the terminal to
// log off; the main window ends the application when it receives it.
inline constexpr QEvent::Type WM_FORCED_LOGOFF = static_cast<QEvent::Type>(QEvent::User + 101);

// The main window, registered by the terminal once it exists (nullptr: none).
// Held weakly: a window that is destroyed is no longer a target.
void SetMainWindowTarget(QObject* window);
QObject* MainWindowTarget();

// --- The trading client ------------------------------------------------------------


class TClientTrading : public QObject {
  Q_OBJECT
 public:
  explicit TClientTrading(QObject* owner = nullptr);
  ~TClientTrading() override;
  TClientTrading(const TClientTrading&) = delete;
  TClientTrading& operator=(const TClientTrading&) = delete;

 signals:
  // Change events: any number of windows subscribe (QObject::connect with the
  // window as context, so the connection ends with the window). An exception
  // thrown by a subscriber is logged and swallowed; it may keep later
  // subscribers of the same event from running.
  void OnCustomerChange(TClientTrading* sender);   // the customer record was replaced
  void OnProductsChange(TClientTrading* sender);   // the product list was replaced
  void OnBillsChange(TClientTrading* sender);      // the open positions changed (summaries already rebuilt)
  void OnPendBillsChange(TClientTrading* sender);  // the pending orders changed
  void OnHistorysChange(TClientTrading* sender);   // the trade history changed
  void OnMailsChange(TClientTrading* sender);      // broadcast mails arrived
  // The automatic re-login after a reconnect was refused or not answered;
  // ErrText says why.
  void OnReloginFailed(TClientTrading* sender, const std::string& errText);

 public:
  // Longest wait for a reply in milliseconds; copied into the dealing
  // connection before every connect and every request.
  int RequestTimeout = kTradingRequestTimeoutMs;

  // References to the data module's objects: not owned, set by the data
  // module, cleared (or this client freed) before the objects go.
  TClientConfig* ClientConfig = nullptr;
  TProducts* Products = nullptr;
  TCompanyItem* Company = nullptr;  // the own company
  TCustomerItem* Customer = nullptr;
  TSYSParams* SYSParams = nullptr;
  TSYSResources* SYSResources = nullptr;
  TTickContainer* TickContainer = nullptr;
  TCustBills* CustBills = nullptr;   // open positions
  TCustBills* PendBills = nullptr;   // pending orders
  TCustBillSumms* BillSumms = nullptr;
  TCustHistorys* Historys = nullptr;
  TMails* Mails = nullptr;
  // The company parameters that decide which products the company may trade.
  TCompParams* CompParams = nullptr;

  // Set by the data module once the load after login has removed the
  // products the company may not trade; from then on every product list the
  // server sends is filtered the same way before it replaces the live list.
  bool AccountLoaded = false;

  // True from the first successful CustomerLogin on; never cleared.
  bool CustomerLoggedIn() const { return m_CustomerLoggedIn; }

  // The dealing connection (owned).
  TIPClientTrading& Connection();

  // --- Requests ----------------------------------------------------------------
  //
  // Every request returns true on success; on failure false, with the text
  // that explains it (GBK, from the language table by code) in ErrText, the
  // last parameter. A request whose client died during its wait returns
  // false without a text.

  // Message 20. On success the hash kept for the automatic re-login (and the
  // customer record's password, when it is this customer) becomes NewHash.
  [[nodiscard]] bool ChangePassword(const std::string& custId, std::uint8_t mode, const std::string& newHash,
                                    std::string& errText);
  // Message 301: the reply is applied to Customer like a customer push.
  [[nodiscard]] bool GetCustomer(const std::string& custId, TCustomerItem& customer, std::string& errText);
  // Message 303: the reply record (the server's new account) is read back into Customer.
  [[nodiscard]] bool RegisterCustomer(TCustomerItem& customer, std::string& errText);
  // Message 306, up to 3 tries while the server does not answer. The caller
  // has set CustId, password (the password hash) and itype. On success the
  // customer's bOnline is 1 and the hash is kept for re-logins. On failure
  // Code is the refusal's code (10002 when the server did not answer, 10003
  // when the record does not fit) and ErrText its text.
  [[nodiscard]] bool CustomerLogin(TCustomerItem& customer, int& code, std::string& errText);
  // Message 307 with the record as given.
  [[nodiscard]] bool CustomerRelogin(const TCustomerItem& customer, std::string& errText);
  // Message 323, one-way; the server answers with pushes.
  [[nodiscard]] bool RequestAccountRefresh(const std::string& custId, std::string& errText);
  // Message 2001 ("root" for the root company): the reply is applied to
  // Company like a company push.
  [[nodiscard]] bool GetCompany(const std::string& compId, TCompanyItem& company, std::string& errText);
  // Message 2012: the list is replaced like a products push.
  [[nodiscard]] bool GetProducts(TProducts& products, std::string& errText);
  // Message 2041: the list is replaced.
  [[nodiscard]] bool GetSysParams(TSYSParams& params, std::string& errText);
  // Message 2501: the list is replaced when the whole reply was read.
  [[nodiscard]] bool GetCompParams(const std::string& compId, TCompParams& compParams, std::string& errText);
  // Messages 5203 and 5205: true when the result's status is 5001.
  [[nodiscard]] bool CancelPendingOrder(const TCustBillItem& bill, std::string& errText);
  [[nodiscard]] bool ModifyOrder(const TCustBillItem& bill, std::string& errText);
  // Messages 5301 and 5304, one-way: true when sent; the result arrives as a
  // push for the reply dialog.
  [[nodiscard]] bool NewOrder(const TCustBillItem& bill, std::string& errText);
  [[nodiscard]] bool CloseOrder(const TCustBillItem& bill, std::string& errText);
  // Message 5307, one-way; the results arrive as pushes.
  [[nodiscard]] bool CloseAll(const std::string& custId, std::string& errText);
  // Queries: the list is cleared first; when the whole reply was read it
  // holds the reply's records (and nothing a push brought meanwhile), else it
  // stays empty. The result is whether the whole reply was read.
  [[nodiscard]] bool QueryFundSummary(const TCustFund_Query& query, TCustFundSumms& summaries, std::string& errText);
  [[nodiscard]] bool QueryFunds(const TCustFund_Query& query, TCustFunds& funds, std::string& errText);
  [[nodiscard]] bool QueryBills(const TCustBill_Query& query, TCustBills& bills, std::string& errText);
  [[nodiscard]] bool QueryHistory(const TCustBill_Query& query, TCustHistorys& historys, std::string& errText);
  // QueryBills for one account and bill state (1 open positions, 2 pending orders).
  [[nodiscard]] bool QueryBillsByState(const std::string& custId, int billState, TCustBills& bills,
                                       std::string& errText);
  // Message 6022 for one account, state and period, through the same path
  // as the queries, except that the list is left as it was when the reply
  // fails (it is replaced only when the whole reply was read).
  [[nodiscard]] bool QueryHistoryRange(const std::string& custId, int billState, TCustHistorys& historys, double start,
                                       double end, std::string& errText);
  // Message 6501, one-way; sent once by the main window after start-up.
  [[nodiscard]] bool NotifyClientReady(std::string& errText);

  // The language table's text of the code; fallback when there is no table or
  // its text is empty.
  std::string ErrorText(int code, std::string_view fallback);

  // Connects to (or disconnects from) the dealing server of the configuration.
  void SetTradingActive(bool active);
  bool IsTradingConnected() const;

  // Deletes, from the last product to the first, every product whose symbol
  // the company parameters do not allow for the customer's company.
  void RemoveDisallowedProducts(TProducts& list);

  // --- Push dispatch -----------------------------------------------------------

  // The reply target of order results: Target is called with every result
  // while Life (the dialog that implements Target) lives; both are held
  // weakly. A dialog sets itself when it opens for an order and clears itself
  // when it closes. A dialog without TTradeReplyTarget cannot be registered.
  void SetReplyDialog(TTradeReplyTarget* target, QObject* life);
  // The same for a dialog that is both.
  template <class TDialog>
  void SetReplyDialog(TDialog* dialog) {
    static_assert(std::is_base_of_v<QObject, TDialog> && std::is_base_of_v<TTradeReplyTarget, TDialog>,
                  "a reply dialog is a QObject that implements TTradeReplyTarget");
    SetReplyDialog(static_cast<TTradeReplyTarget*>(dialog), static_cast<QObject*>(dialog));
  }
  // The QObject of the registered target; nullptr when none, or when it died.
  QObject* ReplyDialog() const { return m_ReplyDialog.data(); }
  // Clears the reply target when it is still Dialog.
  void ClearReplyDialog(QObject* dialog);

  // Applies one message that no request waited for. LateReply: it carries a
  // request's tag (its request gave up); a late company or history reply is
  // dropped, since it can name another record than the push of its id.
  void HandleServerMessage(TIPClientTrading* sender, std::int16_t msgId, const char* body, int length,
                           bool lateReply = false);

  // The apply steps, each taking a body and its length; true when applied.
  bool ApplyCustomer(const char* body, int length);
  bool ApplyCompany(const char* body, int length);
  bool ApplyProducts(const char* body, int length);
  bool ApplySysParams(const char* body, int length);
  bool ApplyBills(const char* body, int length, bool full);
  bool ApplyPendBills(const char* body, int length, bool full);
  bool ApplyHistory(const char* body, int length, bool full);
  bool ApplyMails(const char* body, int length);
  bool DeliverTradeResult(const char* body, int length);
  void ForceLogoff();

 private:
  // How a request ended.
  struct TReply {
    bool Answered = false;  // a reply arrived
    std::int16_t Id = 0;
    std::string Body;
  };

  // How a query treats its list when the reply fails.
  enum class TQueryFailure { ClearList, KeepList };

  bool SerializeBody(const TPersistent& record, std::string& body) const;
  // The same with the serialising error's text on failure.
  bool SerializeBody(const TPersistent& record, std::string& body, std::string& errText);
  // Sends and waits; false when this client died during the wait.
  bool Request(std::int16_t msgId, std::string_view body, TReply& reply);
  // Request, false with the network error's text when no reply came (and
  // without a text when this client died during the wait).
  bool RequestAnswered(std::int16_t msgId, std::string_view body, TReply& reply, std::string& errText);
  bool SendOneWay(std::int16_t msgId, std::string_view body);
  // SendOneWay with the network error's text on failure.
  bool SendOneWay(std::int16_t msgId, std::string_view body, std::string& errText);
  std::string CodeText(int code);
  std::string ReceivedCodeText(const std::string& body, std::string_view fallback);
  // The text of a refusal that has no default of its own.
  std::string RefusalText(const std::string& body);
  bool TradeWithResult(std::int16_t msgId, const TCustBillItem& bill, std::string& errText);
  bool TradeOneWay(std::int16_t msgId, const TCustBillItem& bill, std::string& errText);
  template <class List>
  bool QueryList(std::int16_t msgId, const TPersistent& query, List& target,
                 std::initializer_list<std::int16_t> accepted, TQueryFailure onFailure, std::string& errText);

  bool ApplyCustomerTo(TCustomerItem& target, const char* body, int length);
  bool ApplyCompanyTo(TCompanyItem& target, const char* body, int length);
  bool ApplyProductsTo(TProducts& target, const char* body, int length);
  bool ApplySysParamsTo(TSYSParams& target, const char* body, int length);
  // Emits a change event under GuardedCall.
  void Notify(void (TClientTrading::*event)(TClientTrading*), const char* name);

  void ClientConnected();

  TIPClientTrading* m_Client;
  QPointer<QObject> m_ReplyDialog;
  TTradeReplyTarget* m_ReplyTarget = nullptr;  // valid while m_ReplyDialog lives
  bool m_CustomerLoggedIn = false;
  // The hash of the password the trader logged in with; sent by the
  // automatic re-login. Never logged.
  std::string m_LoginHash;
  // Counts connects, so that a re-login overtaken by a newer connect does not
  // report its failure.
  std::uint64_t m_ConnectCount = 0;
  std::shared_ptr<bool> m_Alive;
};
