/*
 * Carries the account, trade and query traffic with the dealing server and puts what arrives into
 * the terminal's records and lists. A request serializes a record, waits for the reply and turns a
 * refusal or a missing answer into error text, while new orders, closings and short notices are
 * sent without waiting. Server messages outside such a wait enter through HandleServerMessage,
 * which chooses an Apply method by message id; several requests use the same readers. Received
 * records and lists are read into a temporary first, so an unreadable body does not leave half its
 * content in the live object. After a login the password hash is kept, and a new connect uses it
 * to log in again. This object may be destroyed while a request waits, so the code checks a shared
 * copy of m_Alive before it touches a member again.
 */
#include "client/UClientTrading.h"

#include <QCoreApplication>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <type_traits>
#include <vector>

#include "foundation/CollectionEx.h"
#include "foundation/DebugLog.h"
#include "foundation/GbkText.h"
#include "foundation/GuardedCall.h"
#include "foundation/KQCollection.h"
#include "foundation/Serializer.h"
#include "client/UClientConfig.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBillItem.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "client/UIPTrading.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "client/UTickContainer.h"

// ReadTradeResult and TradeResultBytes copy the numeric fields as raw memory. On a big-endian
// machine their bytes would be in the wrong order, so the build stops here instead.
static_assert(std::endian::native == std::endian::little, "the trade result layout is the little-endian wire layout");

namespace {

// Default texts.
const std::string& UnknownReplyText() { return "未知的错误."_gbk; }
const std::string& NetworkText() { return "网络连接无效或操作超时网络连接无效或操作超时"_gbk; }
const std::string& SerializeText() { return "对象序列化错误"_gbk; }
const std::string& TradeUnknownText() { return "交易发生未知错误."_gbk; }
const std::string& PasswordFailedText() { return "修改密码失败"_gbk; }
const std::string& RegisterFailedText() { return "新建账户未知错误."_gbk; }

// The error code at the start of an error reply: a signed 32-bit
// little-endian integer; 0 when the body is shorter.
int ReplyCode(const std::string& body) {
  if (body.size() < 4) return 0;
  // Read as unsigned bytes, since a plain char of 0x80 or more could be negative and spread its
  // sign over the higher bytes. The bytes 05 01 00 00 give 5 + 256 = 261, and FF FF FF FF gives
  // -1.
  const auto* b = reinterpret_cast<const unsigned char*>(body.data());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) |
                                   (static_cast<std::uint32_t>(b[3]) << 24));
}

// An empty body is accepted even with a null pointer; a negative length, or a length without a
// pointer, is not. Readers that need content must check for length 0 themselves.
bool BodyOk(const char* body, int length) { return length >= 0 && (length == 0 || body != nullptr); }

// Moves the items of Temp (which ends empty) into Live, after Live's own
// items or (Replace) in their place, under Live's lock and as one update
// whose notification runs after the lock is released. No record is copied,
// and a record a window still holds from the old content stays valid on its
// own.
template <class List>
void MoveContent(List& live, List& temp, bool replace) {
  // The decayed type stores the items themselves and not references into Temp, so they outlast
  // temp.Clear() and can then go into Live.
  std::vector<std::decay_t<decltype(temp.Items(0))>> items;
  items.reserve(static_cast<std::size_t>(temp.Count()));
  for (int i = 0; i < temp.Count(); ++i) items.push_back(temp.Items(i));
  temp.Clear();
  UpdateUnlocked(live, [&] {
    if (replace) live.Clear();
    for (const auto& item : items) live.InsertItem(item);
  });
}

template <class List>
void ReplaceContent(List& live, List& temp) {
  MoveContent(live, temp, true);
}

template <class List>
void AppendContent(List& live, List& temp) {
  MoveContent(live, temp, false);
}

// Keeps a sorted list in its order after items were moved in.
void KeepSorted(TKQCollection& list) {
  // A list that is not sorted, or names no sort property, keeps the order in which its items came
  // in.
  if (list.Sorted() && !list.SortProperty().empty()) list.Sort(list.SortProperty());
}

// Reads a single record into a temporary copy of Target's class and, when it
// was read whole, copies it field by field into Target except the names
// given: Target stays the same object.
template <class Record>
bool ReadRecordInto(Record& target, const char* body, int length, const TNameList& keep) {
  // BodyOk lets an empty body pass, but there is no record in it, so it counts as a failed read
  // and Target is left as it was.
  if (!BodyOk(body, length) || length == 0) return false;
  Record temp;
  int64_t consumed = 0;
  if (!temp.ReadObjectFromBuf(body, length, consumed)) return false;
  AssignPublished(temp, target, &keep);
  return true;
}

// A QPointer turns null by itself when its object is destroyed, so ForceLogoff finds no window
// instead of a dangling one. As a local static it is built at the first use, whatever the start-up
// order of other globals.
QPointer<QObject>& MainWindowSlot() {
  static QPointer<QObject> window;
  return window;
}

}  // namespace

// --- Free helpers ------------------------------------------------------------------

std::string DefaultCodeText(int code) {
  // Other codes give empty text. CodeText passes this on as its fallback, so for such a code it
  // has something to show only if SYSResources knows it.
  switch (code) {
    case kErrUnknownReply: return UnknownReplyText();
    case kErrNetwork: return NetworkText();
    case kErrSerialize: return SerializeText();
    case kErrTradeUnknown: return TradeUnknownText();
    default: return {};
  }
}

std::string LoginFailedText() { return "帐号或密码错误，登录失败."_gbk; }

// Builds a fixed layout: the customer id from byte 0, the mode at byte 20, the new hash from byte
// 21. The array starts as zeros and at most 19 bytes of the id are copied, so a 25-byte id is cut
// to 19 and byte 19 still ends it with a zero.
std::array<char, kPasswordBodySize> MakePasswordBody(std::string_view custId, std::uint8_t mode,
                                                     std::string_view newHash) {
  std::array<char, kPasswordBodySize> body{};
  std::memcpy(body.data(), custId.data(), std::min<std::size_t>(custId.size(), 19));
  body[20] = static_cast<char>(mode);
  std::memcpy(body.data() + 21, newHash.data(), std::min<std::size_t>(newHash.size(), 19));
  return body;
}

// Only a body of exactly kTradeResultSize is taken; otherwise Result is left untouched. The fields
// are copied one by one from fixed offsets because the wire layout has no padding to suit the
// compiler, and a field at offset 22 need not be aligned for a direct read.
bool ReadTradeResult(const char* data, int length, TTradeResult& result) {
  if (length != kTradeResultSize || !data) return false;
  std::memcpy(result.BillId, data, sizeof(result.BillId));
  std::memcpy(&result.Price, data + 12, sizeof(result.Price));
  std::memcpy(&result.Status, data + 20, sizeof(result.Status));
  std::memcpy(&result.ErrorCode, data + 22, sizeof(result.ErrorCode));
  return true;
}

// The inverse of ReadTradeResult. The offsets 0, 12, 20 and 22 appear in both and have to change
// together.
std::array<char, kTradeResultSize> TradeResultBytes(const TTradeResult& result) {
  std::array<char, kTradeResultSize> bytes{};
  std::memcpy(bytes.data(), result.BillId, sizeof(result.BillId));
  std::memcpy(bytes.data() + 12, &result.Price, sizeof(result.Price));
  std::memcpy(bytes.data() + 20, &result.Status, sizeof(result.Status));
  std::memcpy(bytes.data() + 22, &result.ErrorCode, sizeof(result.ErrorCode));
  return bytes;
}

std::string TradeResultBillId(const TTradeResult& result) {
  // An id that fills the whole field has no terminating zero, so the search for the end is bounded
  // by the field size.
  const std::size_t n = strnlen(result.BillId, sizeof(result.BillId));
  return std::string(result.BillId, n);
}

void SetTradeResultBillId(TTradeResult& result, std::string_view billId) {
  // Cleared first, or a short id written over a longer one would keep the old tail. An id longer
  // than the field is cut and then fills it without a zero, which TradeResultBillId allows for.
  std::memset(result.BillId, 0, sizeof(result.BillId));
  std::memcpy(result.BillId, billId.data(), std::min(billId.size(), sizeof(result.BillId)));
}

void SetMainWindowTarget(QObject* window) { MainWindowSlot() = window; }

QObject* MainWindowTarget() { return MainWindowSlot().data(); }

// --- TClientTrading ----------------------------------------------------------------

TClientTrading::TClientTrading(QObject* owner)
    : QObject(owner), m_Client(new TIPClientTrading(this)), m_Alive(std::make_shared<bool>(true)) {
  m_Client->Compress = true;
  m_Client->AutoReconnect = true;
  m_Client->RequestTimeout = RequestTimeout;
  // A nonzero tag is passed on as the mark of a late reply, which HandleServerMessage treats more
  // strictly than a push.
  m_Client->OnRecvMessage = [this](TIPClientTrading* sender, std::uint32_t tag, std::int16_t msgId, const char* body,
                                   int length) { HandleServerMessage(sender, msgId, body, length, tag != 0); };
  m_Client->OnClientConnected = [this](TIPClientBase*, const std::string&, int) { ClientConnected(); };
  // A dropped connection changes nothing here: the keep-alive reconnects it
  // and the re-login follows the new connect.
  m_Client->OnClientDisconnected = [](TIPClientBase*, const std::string&, int) {};
}

// The flag is set before anything else. A call of this object that is still waiting further up the
// stack holds its own reference to the flag and learns from it that the members are gone.
TClientTrading::~TClientTrading() {
  *m_Alive = false;
  // The connection still exists while this body runs, and its handlers capture this object.
  // Clearing them keeps a disconnect during the teardown from calling into it.
  m_Client->OnRecvMessage = nullptr;
  m_Client->OnClientConnected = nullptr;
  m_Client->OnClientDisconnected = nullptr;
  std::fill(m_LoginHash.begin(), m_LoginHash.end(), '\0');
}

TIPClientTrading& TClientTrading::Connection() { return *m_Client; }

bool TClientTrading::IsTradingConnected() const { return m_Client->IsConnected(); }

void TClientTrading::SetTradingActive(bool active) {
  // Nothing happens when the state already matches, so a changed host, port or proxy takes effect
  // only after the connection has been switched off and on again.
  if (active == IsTradingConnected()) return;
  if (!active) {
    m_Client->SetActive(false);
    return;
  }
  // Not connected does not have to mean inactive, because AutoReconnect may still be trying the
  // old endpoint. The connection is therefore stopped before the new settings go in; without a
  // ClientConfig it starts with those it had.
  m_Client->SetActive(false);
  m_Client->RequestTimeout = RequestTimeout;
  if (ClientConfig) {
    m_Client->RemoteHost = ClientConfig->ZQV_Host;
    m_Client->RemotePort = ClientConfig->Trade_Port;
    m_Client->Proxy = ClientConfig->ProxySettings();
  }
  m_Client->SetActive(true);
}

void TClientTrading::ClientConnected() {
  // Gives each connect its own number, since the re-login below waits and another connect may come
  // meanwhile. If connect 3 is still waiting when connect 4 arrives, the counter stands at 4 and
  // the failure of 3 is not reported.
  const std::uint64_t connect = ++m_ConnectCount;
  // Before the first login there is nothing to renew, so a first connect ends here.
  if (!m_CustomerLoggedIn || !Customer || Customer->bOnline != 1) return;
  // The record as it stands, with the hash the trader logged in with: a
  // customer push may have brought another password field meanwhile.
  TCustomerItem record;
  // Works on a copy, so the kept hash can be put in without changing the live customer record, and
  // a push that arrives during the wait does not alter what is sent.
  AssignPublished(*Customer, record);
  record.password = m_LoginHash;
  // The local copy keeps the flag itself alive after this object is gone. It has to be tested
  // after the wait and before m_ConnectCount is read.
  auto alive = m_Alive;
  std::string err;
  const bool ok = CustomerRelogin(record, err);
  std::fill(record.password.begin(), record.password.end(), '\0');
  if (!*alive || ok) return;
  // A newer connect made its own re-login; this one's failure is stale.
  if (connect != m_ConnectCount) return;
  WriteLogFmt("TClientTrading.CustomerRelogin failed: %s", err);
  GuardedCall("OnReloginFailed", [&] { emit OnReloginFailed(this, err); });
}

// --- Request plumbing ------------------------------------------------------------

bool TClientTrading::SerializeBody(const TPersistent& record, std::string& body) const {
  // Body is assigned only as the last step, so after a failure or an exception it still holds what
  // the caller passed in.
  char buffer[kRequestBodyCapacity];
  int64_t written = 0;
  try {
    if (!ThreadWriteSerializer().SaveObjectToBuffer(&record, buffer, kRequestBodyCapacity, written)) return false;
  } catch (const std::exception& e) {
    WriteLogFmt("TClientTrading.SerializeBody %s", e.what());
    return false;
  }
  // Checked before the count serves as a length: a negative one would become a huge size_t, and
  // one above the capacity would read past the buffer.
  if (written < 0 || written > kRequestBodyCapacity) return false;
  body.assign(buffer, static_cast<std::size_t>(written));
  return true;
}

// The result does not say whether the server answered, which is in reply.Answered, but whether
// this object still exists. After false the caller must return without touching a member. Writing
// to Reply after the wait is possible because it belongs to the caller.
bool TClientTrading::Request(std::int16_t msgId, std::string_view body, TReply& reply) {
  auto alive = m_Alive;
  m_Client->RequestTimeout = RequestTimeout;
  reply.Answered = m_Client->SendAndWait(msgId, body, reply.Id, reply.Body);
  return *alive;
}

bool TClientTrading::SerializeBody(const TPersistent& record, std::string& body, std::string& errText) {
  if (SerializeBody(record, body)) return true;
  errText = CodeText(kErrSerialize);
  return false;
}

// False covers two cases: this object is gone, and ErrText stays as it was, or no answer came, and
// it holds the network text. Callers treat both alike and return at once, which is right for the
// first case as well.
bool TClientTrading::RequestAnswered(std::int16_t msgId, std::string_view body, TReply& reply, std::string& errText) {
  if (!Request(msgId, body, reply)) return false;
  if (!reply.Answered) errText = CodeText(kErrNetwork);
  return reply.Answered;
}

bool TClientTrading::SendOneWay(std::int16_t msgId, std::string_view body) {
  // Refused before the size is narrowed to int for the send.
  if (body.size() > kMaxFrameBytes) return false;
  return m_Client->SendNoReply(msgId, body.data(), static_cast<int>(body.size()));
}

bool TClientTrading::SendOneWay(std::int16_t msgId, std::string_view body, std::string& errText) {
  auto alive = m_Alive;
  const bool sent = SendOneWay(msgId, body);
  // Even a send without a reply may end with this object destroyed. The caller then gets false
  // with its error text unchanged.
  if (!*alive) return false;
  if (!sent) errText = CodeText(kErrNetwork);
  return sent;
}

// The text of SYSResources comes first. The fallback serves when there are no resources or when
// the lookup yields empty text, so the message is empty only if the fallback is.
std::string TClientTrading::ErrorText(int code, std::string_view fallback) {
  if (!SYSResources) return std::string(fallback);
  std::string text = SYSResources->GetCodeText("", code, fallback);
  if (text.empty()) return std::string(fallback);
  return text;
}

std::string TClientTrading::CodeText(int code) { return ErrorText(code, DefaultCodeText(code)); }

// A body shorter than four bytes gives code 0, which is looked up here like any other code.
// RefusalText differs in this: it takes 0 as "no code given" and reports an unknown reply.
std::string TClientTrading::ReceivedCodeText(const std::string& body, std::string_view fallback) {
  return ErrorText(ReplyCode(body), fallback);
}

std::string TClientTrading::RefusalText(const std::string& body) {
  // The refusal's own code explains it; an unknown error when it has none.
  const int code = ReplyCode(body);
  return code != 0 ? ErrorText(code, UnknownReplyText()) : CodeText(kErrUnknownReply);
}

// --- Account requests --------------------------------------------------------------

bool TClientTrading::ChangePassword(const std::string& custId, std::uint8_t mode, const std::string& newHash,
                                    std::string& errText) {
  const auto body = MakePasswordBody(custId, mode, newHash);
  TReply reply;
  if (!RequestAnswered(kMsgChangePassword, std::string_view(body.data(), body.size()), reply, errText)) return false;
  if (reply.Id != kMsgDone) {
    errText = ReceivedCodeText(reply.Body, PasswordFailedText());
    return false;
  }
  // The server now knows the new hash: a re-login must send it.
  if (m_CustomerLoggedIn && Customer && GbkSameText(Customer->CustId, custId)) {
    // Cut to 19 bytes just as MakePasswordBody does, so the hash kept here is the one the server
    // received. The condition above limits this to the logged-in account; a change for another
    // customer must not replace the login hash.
    const std::string hash(newHash.substr(0, 19));
    m_LoginHash = hash;
    Customer->password = hash;
  }
  return true;
}

bool TClientTrading::GetCustomer(const std::string& custId, TCustomerItem& target, std::string& errText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetCustomer, custId, reply, errText)) return false;
  // The id is tested first, so the body of a refusal is not parsed as a customer record.
  if (reply.Id != kMsgGetCustomer || !ApplyCustomerTo(target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    errText = CodeText(kErrUnknownReply);
    return false;
  }
  // Target may also be some other customer's record; listeners are told only when the logged-in
  // customer's own record changed.
  if (&target == Customer) Notify(&TClientTrading::OnCustomerChange, "OnCustomerChange");
  return true;
}

bool TClientTrading::RegisterCustomer(TCustomerItem& target, std::string& errText) {
  std::string body;
  if (!SerializeBody(target, body, errText)) return false;
  TReply reply;
  if (!RequestAnswered(kMsgRegisterCustomer, body, reply, errText)) return false;
  if (reply.Id != kMsgDone) {
    errText = ReceivedCodeText(reply.Body, RegisterFailedText());
    return false;
  }
  // Target works both ways: it was sent as the request and now takes the record from the reply.
  // The list of kept names is empty, so bOnline is taken over as well, unlike in ApplyCustomerTo.
  // A failure here comes after the server's confirmation and does not mean that the registration
  // was refused.
  if (!ReadRecordInto(target, reply.Body.data(), static_cast<int>(reply.Body.size()), {})) {
    errText = CodeText(kErrSerialize);
    return false;
  }
  return true;
}

bool TClientTrading::CustomerLogin(TCustomerItem& target, int& code, std::string& errText) {
  std::string body;
  if (!SerializeBody(target, body)) {
    code = kErrSerialize;
    errText = ErrorText(code, LoginFailedText());
    return false;
  }
  // The loop repeats only when no answer came. A refusal, such as a wrong password, ends the login
  // at the first answer with the server's code. If every attempt stays unanswered, Code is
  // kErrNetwork and the text is set after the loop.
  for (int attempt = 0; attempt < kLoginTries; ++attempt) {
    TReply reply;
    // This object is gone: no further attempt is made and no error text is set.
    if (!Request(kMsgCustomerLogin, body, reply)) return false;
    if (!reply.Answered) {
      code = kErrNetwork;  // only a missing answer is worth another try
      continue;
    }
    if (reply.Id == kMsgLoggedIn) {
      // These two marks and the hash are what ClientConnected relies on to renew the login after a
      // reconnect. It reads bOnline through Customer, so the mark helps only if Target is that
      // record.
      target.bOnline = 1;
      m_CustomerLoggedIn = true;
      m_LoginHash = target.password;
      return true;
    }
    code = ReplyCode(reply.Body);
    errText = ErrorText(code, LoginFailedText());
    return false;
  }
  errText = ErrorText(code, LoginFailedText());
  return false;
}

// Makes a single attempt and changes neither the record nor the login marks. The caller has to put
// the right hash into Target beforehand.
bool TClientTrading::CustomerRelogin(const TCustomerItem& target, std::string& errText) {
  std::string body;
  if (!SerializeBody(target, body, errText)) return false;
  TReply reply;
  if (!RequestAnswered(kMsgCustomerRelogin, body, reply, errText)) return false;
  if (reply.Id != kMsgLoggedIn) {
    errText = ReceivedCodeText(reply.Body, LoginFailedText());
    return false;
  }
  return true;
}

bool TClientTrading::RequestAccountRefresh(const std::string& custId, std::string& errText) {
  // True says only that the request was sent; no answer is waited for here.
  return SendOneWay(kMsgAccountRefresh, custId, errText);
}

bool TClientTrading::GetCompany(const std::string& compId, TCompanyItem& target, std::string& errText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetCompany, compId, reply, errText)) return false;
  // A reply under another id is a refusal and is explained by the code in its body. A reply under
  // the right id that cannot be read is reported as an unknown reply further down.
  if (reply.Id != kMsgGetCompany) {
    errText = RefusalText(reply.Body);
    return false;
  }
  if (!ApplyCompanyTo(target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    errText = CodeText(kErrUnknownReply);
    return false;
  }
  return true;
}

bool TClientTrading::GetProducts(TProducts& target, std::string& errText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetProducts, {}, reply, errText)) return false;
  // Uses the same reader as a pushed product list, so the symbols are registered and the forbidden
  // products removed in both cases.
  if (reply.Id != kMsgGetProducts || !ApplyProductsTo(target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    errText = CodeText(kErrUnknownReply);
    return false;
  }
  Notify(&TClientTrading::OnProductsChange, "OnProductsChange");
  return true;
}

bool TClientTrading::GetSysParams(TSYSParams& target, std::string& errText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetSysParams, {}, reply, errText)) return false;
  if (reply.Id != kMsgGetSysParams) {
    errText = RefusalText(reply.Body);
    return false;
  }
  if (!ApplySysParamsTo(target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    errText = CodeText(kErrUnknownReply);
    return false;
  }
  return true;
}

bool TClientTrading::GetCompParams(const std::string& compId, TCompParams& target, std::string& errText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetCompParams, compId, reply, errText)) return false;
  if (reply.Id != kMsgGetCompParams) {
    errText = RefusalText(reply.Body);
    return false;
  }
  TCompParams temp;
  if (!temp.ReadFromBuf(reply.Body.data(), static_cast<int64_t>(reply.Body.size()), true)) {
    errText = CodeText(kErrUnknownReply);
    return false;
  }
  ReplaceContent(target, temp);
  return true;
}

// --- Trade requests ----------------------------------------------------------------

bool TClientTrading::TradeWithResult(std::int16_t msgId, const TCustBillItem& bill, std::string& errText) {
  std::string body;
  if (!SerializeBody(bill, body, errText)) return false;
  TReply reply;
  if (!RequestAnswered(msgId, body, reply, errText)) return false;
  TTradeResult result;
  // Parsed before the reply id is looked at, because a refusal carries its error code in the same
  // layout. A body of any other size gives the general trade error.
  if (!ReadTradeResult(reply.Body.data(), static_cast<int>(reply.Body.size()), result)) {
    errText = ErrorText(kErrTradeUnknown, TradeUnknownText());
    return false;
  }
  // Both the message id and the status inside the body must report success; if either does not,
  // ErrorCode explains why.
  if (reply.Id == kMsgDone && result.Status == kTradeStatusDone) return true;
  errText = ErrorText(result.ErrorCode, TradeUnknownText());
  return false;
}

bool TClientTrading::CancelPendingOrder(const TCustBillItem& bill, std::string& errText) {
  return TradeWithResult(kMsgCancelPendingOrder, bill, errText);
}

bool TClientTrading::ModifyOrder(const TCustBillItem& bill, std::string& errText) {
  return TradeWithResult(kMsgModifyOrder, bill, errText);
}

// True means that the order was sent, not that it was carried out. Trade results that the server
// pushes are handled by DeliverTradeResult.
bool TClientTrading::TradeOneWay(std::int16_t msgId, const TCustBillItem& bill, std::string& errText) {
  std::string body;
  if (!SerializeBody(bill, body, errText)) return false;
  return SendOneWay(msgId, body, errText);
}

bool TClientTrading::NewOrder(const TCustBillItem& bill, std::string& errText) {
  return TradeOneWay(kMsgNewOrder, bill, errText);
}

bool TClientTrading::CloseOrder(const TCustBillItem& bill, std::string& errText) {
  return TradeOneWay(kMsgCloseOrder, bill, errText);
}

bool TClientTrading::CloseAll(const std::string& custId, std::string& errText) {
  return SendOneWay(kMsgCloseAll, custId, errText);
}

bool TClientTrading::NotifyClientReady(std::string& errText) { return SendOneWay(kMsgClientReady, {}, errText); }

// --- Queries -------------------------------------------------------------------------

namespace {

// The two families read a buffer of records with different signatures.
bool AppendRecords(TKQCollection& list, const std::string& body) {
  return list.ReadFromBuf(body.data(), static_cast<int64_t>(body.size()), false);
}
bool AppendRecords(TCollectionEx& list, const std::string& body) {
  return list.ReadFromBuf(body.data(), static_cast<int64_t>(body.size()), false, false);
}

// An empty list of the same kind as Live, to read a reply into.
std::unique_ptr<TCustBills> NewTempList(const TCustBills& live) { return std::make_unique<TCustBills>(live.Mode()); }
// For TCustBills the plain overload above is preferred to this template, so the temporary list
// gets the open or pending mode of the live one. The other lists are built without arguments.
template <class List>
std::unique_ptr<List> NewTempList(const List&) {
  return std::make_unique<List>();
}

// Lets QueryList make the same call for both families of lists; those derived from TCollectionEx
// are not sorted again.
void KeepSorted(TCollectionEx&) {}

}  // namespace

// The common path of the queries: serialize, wait, compare the reply id with the accepted ones,
// read aside and replace. Target is used again after the wait, so it has to outlive the request.
// With KeepList, a query that fails leaves the earlier content in place.
template <class List>
bool TClientTrading::QueryList(std::int16_t msgId, const TPersistent& query, List& target,
                               std::initializer_list<std::int16_t> accepted, TQueryFailure onFailure,
                               std::string& errText) {
  // Cleared first, when asked: a query that fails leaves its list empty.
  if (onFailure == TQueryFailure::ClearList) UpdateUnlocked(target, [&] { target.Clear(); });
  std::string body;
  if (!SerializeBody(query, body, errText)) return false;
  TReply reply;
  if (!RequestAnswered(msgId, body, reply, errText)) return false;
  if (std::find(accepted.begin(), accepted.end(), reply.Id) == accepted.end()) {
    errText = RefusalText(reply.Body);
    return false;
  }
  // Read aside and then put in place of what the list holds: a full list
  // pushed while the query waited must not leave its bills in twice.
  const auto temp = NewTempList(target);
  if (!AppendRecords(*temp, reply.Body)) {
    errText = CodeText(kErrUnknownReply);
    return false;
  }
  ReplaceContent(target, *temp);
  KeepSorted(target);
  return true;
}

bool TClientTrading::QueryFundSummary(const TCustFund_Query& query, TCustFundSumms& summaries, std::string& errText) {
  return QueryList(kMsgQueryFundSummary, query, summaries, {kMsgQueryFundSummary, kMsgQueryAnswer},
                   TQueryFailure::ClearList, errText);
}

bool TClientTrading::QueryFunds(const TCustFund_Query& query, TCustFunds& funds, std::string& errText) {
  return QueryList(kMsgQueryFunds, query, funds, {kMsgQueryFunds, kMsgQueryAnswer}, TQueryFailure::ClearList, errText);
}

bool TClientTrading::QueryBills(const TCustBill_Query& query, TCustBills& bills, std::string& errText) {
  // The ids of the full open and pending lists count as answers too, so a reply under one of them
  // fills Bills and is not taken for a refusal.
  return QueryList(kMsgQueryBills, query, bills, {kMsgQueryBills, kMsgQueryAnswer, kMsgBillsFull, kMsgPendBillsFull},
                   TQueryFailure::ClearList, errText);
}

bool TClientTrading::QueryHistory(const TCustBill_Query& query, TCustHistorys& target, std::string& errText) {
  return QueryList(kMsgQueryHistory, query, target, {kMsgQueryHistory}, TQueryFailure::ClearList, errText);
}

bool TClientTrading::QueryBillsByState(const std::string& custId, int billState, TCustBills& bills,
                                       std::string& errText) {
  TCustBill_Query query;
  query.CustId = custId;
  query.CustiType = -1;
  query.subCust = 1;
  query.BillState = billState;
  return QueryBills(query, bills, errText);
}

bool TClientTrading::QueryHistoryRange(const std::string& custId, int billState, TCustHistorys& target, double start,
                                       double end, std::string& errText) {
  TCustBill_Query query;
  query.CustId = custId;
  query.CustiType = -1;
  query.subCust = 1;
  query.BillState = billState;
  query.dtStart = start;
  query.dtEnd = end;
  // Unlike QueryHistory, this keeps the list on failure: if a range cannot be fetched, the history
  // loaded before remains.
  return QueryList(kMsgQueryHistory, query, target, {kMsgQueryHistory}, TQueryFailure::KeepList, errText);
}

// --- Products filter ---------------------------------------------------------------

void TClientTrading::RemoveDisallowedProducts(TProducts& list) {
  // Without company parameters or a customer there is no rule to apply, so the list stays
  // complete.
  if (!CompParams || !Customer) return;
  UpdateUnlocked(list, [&] {
    // Runs from the end because Delete moves the later items down. After deleting index 2 of 5,
    // the old item 3 sits at index 2, and a forward loop would step over it.
    for (int i = list.Count() - 1; i >= 0; --i) {
      if (!CompParams->IsSymbolAllowed(Customer->CompId, list.At(i).Symbol)) list.Delete(i);
    }
  });
}

// --- Push dispatch -------------------------------------------------------------------

void TClientTrading::SetReplyDialog(TTradeReplyTarget* target, QObject* life) {
  // The two pointers are set as a pair, and if either is null both are cleared. Target is a plain
  // pointer that cannot notice its object's end; Life is the QObject whose destruction shows that
  // Target may no longer be used.
  m_ReplyDialog = target ? life : nullptr;
  m_ReplyTarget = life ? target : nullptr;
}

void TClientTrading::ClearReplyDialog(QObject* dialog) {
  // Only the dialog now registered can clear the entry. An older one that closes after a newer one
  // has registered does not cut off the newer one's replies.
  if (m_ReplyDialog.data() == dialog) {
    m_ReplyDialog = nullptr;
    m_ReplyTarget = nullptr;
  }
}

void TClientTrading::Notify(void (TClientTrading::*event)(TClientTrading*), const char* name) {
  // Calling a Qt signal through a member pointer emits it, so this one helper serves the different
  // change events.
  GuardedCall(name, [&] { (this->*event)(this); });
}

void TClientTrading::HandleServerMessage(TIPClientTrading*, std::int16_t msgId, const char* body, int length,
                                         bool lateReply) {
  if (!BodyOk(body, length)) return;
  // A late company reply may be the root company's, a late history reply a
  // range the trader asked for: applied like pushes they would overwrite the
  // own company or the whole trade history.
  if (lateReply && (msgId == kMsgGetCompany || msgId == kMsgQueryHistory)) {
    WriteLogFmt("TClientTrading.HandleServerMessage: late reply %d dropped", static_cast<int>(msgId));
    return;
  }
  GuardedCall("TClientTrading.HandleServerMessage", [&] {
    switch (msgId) {
      case kMsgForcedLogoff: ForceLogoff(); break;
      case kMsgGetCustomer: ApplyCustomer(body, length); break;
      case kMsgGetCompany: ApplyCompany(body, length); break;
      case kMsgGetProducts: ApplyProducts(body, length); break;
      case kMsgGetSysParams: ApplySysParams(body, length); break;
      // The delta and full ids share one method and differ only in the flag: a delta is merged
      // into what is there, a full list takes its place.
      case kMsgBillsDelta: ApplyBills(body, length, false); break;
      case kMsgBillsFull: ApplyBills(body, length, true); break;
      case kMsgPendBillsDelta: ApplyPendBills(body, length, false); break;
      case kMsgPendBillsFull: ApplyPendBills(body, length, true); break;
      case kMsgHistoryAppend: ApplyHistory(body, length, false); break;
      case kMsgQueryHistory: ApplyHistory(body, length, true); break;
      case kMsgTradeResultOpen:
      case kMsgTradeResultOpenFollowUp:
      case kMsgTradeResultClose:
      case kMsgTradeResultCloseFollowUp: DeliverTradeResult(body, length); break;
      case kMsgMails: ApplyMails(body, length); break;
      // An id without a case is ignored and leaves no trace in the log.
      default: break;
    }
  });
}

bool TClientTrading::ApplyCustomerTo(TCustomerItem& target, const char* body, int length) {
  // The online mark is the terminal's own: whatever the body says, it stays.
  return ReadRecordInto(target, body, length, {"bOnline"});
}

bool TClientTrading::ApplyCompanyTo(TCompanyItem& target, const char* body, int length) {
  // The value of Online in the body is ignored; Target keeps the one it has.
  return ReadRecordInto(target, body, length, {"Online"});
}

bool TClientTrading::ApplyProductsTo(TProducts& target, const char* body, int length) {
  if (!BodyOk(body, length)) return false;
  TProducts temp;
  if (!temp.ReadFromBuf(body, length, true)) return false;
  // Done on the list as received, before the filter below, so TickContainer learns the symbols of
  // forbidden products as well.
  if (TickContainer) {
    for (int i = 0; i < temp.Count(); ++i) {
      const TProductItem& p = temp.At(i);
      TickContainer->AddSymbol(p.Symbol, p.DSymbol, p.dUnit, p.Pips);
    }
  }
  // As at login: the company's forbidden products never reach the boards.
  if (AccountLoaded) RemoveDisallowedProducts(temp);
  // The filter has already run on the temporary list, so Target changes in one update and does not
  // show a forbidden product in between.
  ReplaceContent(target, temp);
  return true;
}

bool TClientTrading::ApplySysParamsTo(TSYSParams& target, const char* body, int length) {
  if (!BodyOk(body, length)) return false;
  TSYSParams temp;
  if (!temp.ReadFromBuf(body, length, true, false)) return false;
  ReplaceContent(target, temp);
  return true;
}

bool TClientTrading::ApplyCustomer(const char* body, int length) {
  // With no customer record set, the push is dropped. Listeners are told only after the whole
  // record has been read.
  if (!Customer || !ApplyCustomerTo(*Customer, body, length)) return false;
  Notify(&TClientTrading::OnCustomerChange, "OnCustomerChange");
  return true;
}

bool TClientTrading::ApplyCompany(const char* body, int length) {
  // No event is raised here, unlike for a customer or product push.
  return Company && ApplyCompanyTo(*Company, body, length);
}

bool TClientTrading::ApplyProducts(const char* body, int length) {
  if (!Products || !ApplyProductsTo(*Products, body, length)) return false;
  Notify(&TClientTrading::OnProductsChange, "OnProductsChange");
  return true;
}

bool TClientTrading::ApplySysParams(const char* body, int length) {
  return SYSParams && ApplySysParamsTo(*SYSParams, body, length);
}

bool TClientTrading::ApplyBills(const char* body, int length, bool full) {
  if (!CustBills || !BodyOk(body, length)) return false;
  TCustBills temp(TCustBills::kModeOpen);
  if (!temp.ReadFromBuf(body, length, true)) return false;
  // A full list is sorted again after the exchange; a delta leaves the placing of its bills to
  // MergeBills.
  if (full) {
    ReplaceContent(*CustBills, temp);
    KeepSorted(*CustBills);
  } else {
    CustBills->MergeBills(temp);
  }
  // The sums are renewed before the event, so a handler that reads them finds totals that match
  // the new bills.
  if (BillSumms) BillSumms->RecalcSumms();
  Notify(&TClientTrading::OnBillsChange, "OnBillsChange");
  return true;
}

bool TClientTrading::ApplyPendBills(const char* body, int length, bool full) {
  if (!PendBills || !BodyOk(body, length)) return false;
  TCustBills temp(TCustBills::kModePending);
  if (!temp.ReadFromBuf(body, length, true)) return false;
  // Clearing and merging form one update, so listeners do not see an empty list between the two
  // steps. Here a full list goes through MergeBills too, where ApplyBills exchanges the content.
  UpdateUnlocked(*PendBills, [&] {
    if (full) PendBills->Clear();
    PendBills->MergeBills(temp);
  });
  Notify(&TClientTrading::OnPendBillsChange, "OnPendBillsChange");
  return true;
}

bool TClientTrading::ApplyHistory(const char* body, int length, bool full) {
  if (!Historys || !BodyOk(body, length)) return false;
  TCustHistorys temp;
  if (!temp.ReadFromBuf(body, length, true)) return false;
  // A full list replaces the history; otherwise the new records go behind those already there.
  if (full) ReplaceContent(*Historys, temp);
  else AppendContent(*Historys, temp);
  Notify(&TClientTrading::OnHistorysChange, "OnHistorysChange");
  return true;
}

bool TClientTrading::ApplyMails(const char* body, int length) {
  if (!Mails || !BodyOk(body, length)) return false;
  TMails temp;
  if (!temp.ReadFromBuf(body, length, true, false)) return false;
  // New mails are added to those present; no message handled here replaces the mail list as a
  // whole.
  AppendContent(*Mails, temp);
  Notify(&TClientTrading::OnMailsChange, "OnMailsChange");
  return true;
}

bool TClientTrading::DeliverTradeResult(const char* body, int length) {
  TTradeResult result;
  if (!ReadTradeResult(body, length, result)) return false;
  if (!m_ReplyDialog || !m_ReplyTarget) return false;  // no dialog waits (any more): dropped
  // The call uses a local copy, so it does not depend on the member if TradeReply closes the
  // dialog and thereby clears the registration.
  TTradeReplyTarget* target = m_ReplyTarget;
  GuardedCall("TradeReply", [&] { target->TradeReply(result); });
  return true;
}

// Qt takes ownership of a posted event and deletes it after delivery, which is why it is created
// with new and not freed here. Without a window the message has no effect.
void TClientTrading::ForceLogoff() {
  // Posted, not sent: the dispatch returns before the window handles it.
  if (QObject* window = MainWindowTarget()) QCoreApplication::postEvent(window, new QEvent(WM_FORCED_LOGOFF));
}
