#include "UClientTrading.h"

#include <QCoreApplication>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <type_traits>
#include <vector>

#include "CollectionEx.h"
#include "DebugLog.h"
#include "GbkText.h"
#include "GuardedCall.h"
#include "KQCollection.h"
#include "Serializer.h"
#include "UClientConfig.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBillItem.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "UIPTrading.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "UTickContainer.h"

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
int ReplyCode(const std::string& Body) {
  if (Body.size() < 4) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(Body.data());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                   (static_cast<std::uint32_t>(b[2]) << 16) |
                                   (static_cast<std::uint32_t>(b[3]) << 24));
}

bool BodyOk(const char* Body, int Length) { return Length >= 0 && (Length == 0 || Body != nullptr); }

// Moves the items of Temp (which ends empty) into Live, after Live's own
// items or (Replace) in their place, under Live's lock and as one update
// whose notification runs after the lock is released. No record is copied,
// and a record a window still holds from the old content stays valid on its
// own.
template <class List>
void MoveContent(List& Live, List& Temp, bool Replace) {
  std::vector<std::decay_t<decltype(Temp.Items(0))>> items;
  items.reserve(static_cast<std::size_t>(Temp.Count()));
  for (int i = 0; i < Temp.Count(); ++i) items.push_back(Temp.Items(i));
  Temp.Clear();
  UpdateUnlocked(Live, [&] {
    if (Replace) Live.Clear();
    for (const auto& item : items) Live.InsertItem(item);
  });
}

template <class List>
void ReplaceContent(List& Live, List& Temp) {
  MoveContent(Live, Temp, true);
}

template <class List>
void AppendContent(List& Live, List& Temp) {
  MoveContent(Live, Temp, false);
}

// Keeps a sorted list in its order after items were moved in.
void KeepSorted(TKQCollection& List) {
  if (List.Sorted() && !List.SortProperty().empty()) List.Sort(List.SortProperty());
}

// Reads a single record into a temporary copy of Target's class and, when it
// was read whole, copies it field by field into Target except the names
// given: Target stays the same object.
template <class Record>
bool ReadRecordInto(Record& Target, const char* Body, int Length, const TNameList& Keep) {
  if (!BodyOk(Body, Length) || Length == 0) return false;
  Record temp;
  int64_t consumed = 0;
  if (!temp.ReadObjectFromBuf(Body, Length, consumed)) return false;
  AssignPublished(temp, Target, &Keep);
  return true;
}

QPointer<QObject>& MainWindowSlot() {
  static QPointer<QObject> window;
  return window;
}

}  // namespace

// --- Free helpers ------------------------------------------------------------------

std::string DefaultCodeText(int Code) {
  switch (Code) {
    case kErrUnknownReply: return UnknownReplyText();
    case kErrNetwork: return NetworkText();
    case kErrSerialize: return SerializeText();
    case kErrTradeUnknown: return TradeUnknownText();
    default: return {};
  }
}

std::string LoginFailedText() { return "帐号或密码错误，登录失败."_gbk; }

std::array<char, kPasswordBodySize> MakePasswordBody(std::string_view CustId, std::uint8_t Mode,
                                                     std::string_view NewHash) {
  std::array<char, kPasswordBodySize> body{};
  std::memcpy(body.data(), CustId.data(), std::min<std::size_t>(CustId.size(), 19));
  body[20] = static_cast<char>(Mode);
  std::memcpy(body.data() + 21, NewHash.data(), std::min<std::size_t>(NewHash.size(), 19));
  return body;
}

bool ReadTradeResult(const char* Data, int Length, TTradeResult& Result) {
  if (Length != kTradeResultSize || !Data) return false;
  std::memcpy(Result.BillId, Data, sizeof(Result.BillId));
  std::memcpy(&Result.Price, Data + 12, sizeof(Result.Price));
  std::memcpy(&Result.Status, Data + 20, sizeof(Result.Status));
  std::memcpy(&Result.ErrorCode, Data + 22, sizeof(Result.ErrorCode));
  return true;
}

std::array<char, kTradeResultSize> TradeResultBytes(const TTradeResult& Result) {
  std::array<char, kTradeResultSize> bytes{};
  std::memcpy(bytes.data(), Result.BillId, sizeof(Result.BillId));
  std::memcpy(bytes.data() + 12, &Result.Price, sizeof(Result.Price));
  std::memcpy(bytes.data() + 20, &Result.Status, sizeof(Result.Status));
  std::memcpy(bytes.data() + 22, &Result.ErrorCode, sizeof(Result.ErrorCode));
  return bytes;
}

std::string TradeResultBillId(const TTradeResult& Result) {
  const std::size_t n = strnlen(Result.BillId, sizeof(Result.BillId));
  return std::string(Result.BillId, n);
}

void SetTradeResultBillId(TTradeResult& Result, std::string_view BillId) {
  std::memset(Result.BillId, 0, sizeof(Result.BillId));
  std::memcpy(Result.BillId, BillId.data(), std::min(BillId.size(), sizeof(Result.BillId)));
}

void SetMainWindowTarget(QObject* Window) { MainWindowSlot() = Window; }

QObject* MainWindowTarget() { return MainWindowSlot().data(); }

// --- TClientTrading ----------------------------------------------------------------

TClientTrading::TClientTrading(QObject* Owner)
    : QObject(Owner), m_Client(new TIPClientTrading(this)), m_Alive(std::make_shared<bool>(true)) {
  m_Client->Compress = true;
  m_Client->AutoReconnect = true;
  m_Client->RequestTimeout = RequestTimeout;
  m_Client->OnRecvMessage = [this](TIPClientTrading* Sender, std::uint32_t Tag, std::int16_t MsgId, const char* Body,
                                  int Length) {
    HandleServerMessage(Sender, MsgId, Body, Length, Tag != 0);
  };
  m_Client->OnClientConnected = [this](TIPClientBase*, const std::string&, int) { ClientConnected(); };
  // A dropped connection changes nothing here: the keep-alive reconnects it
  // and the re-login follows the new connect.
  m_Client->OnClientDisconnected = [](TIPClientBase*, const std::string&, int) {};
}

TClientTrading::~TClientTrading() {
  *m_Alive = false;
  m_Client->OnRecvMessage = nullptr;
  m_Client->OnClientConnected = nullptr;
  m_Client->OnClientDisconnected = nullptr;
  std::fill(m_LoginHash.begin(), m_LoginHash.end(), '\0');
}

TIPClientTrading& TClientTrading::Connection() { return *m_Client; }

bool TClientTrading::IsTradingConnected() const { return m_Client->IsConnected(); }

void TClientTrading::SetTradingActive(bool Active) {
  if (Active == IsTradingConnected()) return;
  if (!Active) {
    m_Client->SetActive(false);
    return;
  }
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
  const std::uint64_t connect = ++m_ConnectCount;
  if (!m_CustomerLoggedIn || !Customer || Customer->bOnline != 1) return;
  // The record as it stands, with the hash the trader logged in with: a
  // customer push may have brought another password field meanwhile.
  TCustomerItem record;
  AssignPublished(*Customer, record);
  record.password = m_LoginHash;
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

bool TClientTrading::SerializeBody(const TPersistent& Record, std::string& Body) const {
  char buffer[kRequestBodyCapacity];
  int64_t written = 0;
  try {
    if (!ThreadWriteSerializer().SaveObjectToBuffer(&Record, buffer, kRequestBodyCapacity, written)) return false;
  } catch (const std::exception& e) {
    WriteLogFmt("TClientTrading.SerializeBody %s", e.what());
    return false;
  }
  if (written < 0 || written > kRequestBodyCapacity) return false;
  Body.assign(buffer, static_cast<std::size_t>(written));
  return true;
}

bool TClientTrading::Request(std::int16_t MsgId, std::string_view Body, TReply& Reply) {
  auto alive = m_Alive;
  m_Client->RequestTimeout = RequestTimeout;
  Reply.Answered = m_Client->SendAndWait(MsgId, Body, Reply.Id, Reply.Body);
  return *alive;
}

bool TClientTrading::SerializeBody(const TPersistent& Record, std::string& Body, std::string& ErrText) {
  if (SerializeBody(Record, Body)) return true;
  ErrText = CodeText(kErrSerialize);
  return false;
}

bool TClientTrading::RequestAnswered(std::int16_t MsgId, std::string_view Body, TReply& Reply, std::string& ErrText) {
  if (!Request(MsgId, Body, Reply)) return false;
  if (!Reply.Answered) ErrText = CodeText(kErrNetwork);
  return Reply.Answered;
}

bool TClientTrading::SendOneWay(std::int16_t MsgId, std::string_view Body) {
  if (Body.size() > kMaxFrameBytes) return false;
  return m_Client->SendNoReply(MsgId, Body.data(), static_cast<int>(Body.size()));
}

bool TClientTrading::SendOneWay(std::int16_t MsgId, std::string_view Body, std::string& ErrText) {
  auto alive = m_Alive;
  const bool sent = SendOneWay(MsgId, Body);
  if (!*alive) return false;
  if (!sent) ErrText = CodeText(kErrNetwork);
  return sent;
}

std::string TClientTrading::ErrorText(int Code, std::string_view fallback) {
  if (!SYSResources) return std::string(fallback);
  std::string text = SYSResources->GetCodeText("", Code, fallback);
  if (text.empty()) return std::string(fallback);
  return text;
}

std::string TClientTrading::CodeText(int Code) { return ErrorText(Code, DefaultCodeText(Code)); }

std::string TClientTrading::ReceivedCodeText(const std::string& Body, std::string_view fallback) {
  return ErrorText(ReplyCode(Body), fallback);
}

std::string TClientTrading::RefusalText(const std::string& Body) {
  // The refusal's own code explains it; an unknown error when it has none.
  const int code = ReplyCode(Body);
  return code != 0 ? ErrorText(code, UnknownReplyText()) : CodeText(kErrUnknownReply);
}

// --- Account requests --------------------------------------------------------------

bool TClientTrading::ChangePassword(const std::string& CustId, std::uint8_t Mode, const std::string& NewHash,
                                    std::string& ErrText) {
  const auto body = MakePasswordBody(CustId, Mode, NewHash);
  TReply reply;
  if (!RequestAnswered(kMsgChangePassword, std::string_view(body.data(), body.size()), reply, ErrText)) return false;
  if (reply.Id != kMsgDone) {
    ErrText = ReceivedCodeText(reply.Body, PasswordFailedText());
    return false;
  }
  // The server now knows the new hash: a re-login must send it.
  if (m_CustomerLoggedIn && Customer && GbkSameText(Customer->CustId, CustId)) {
    const std::string hash(NewHash.substr(0, 19));
    m_LoginHash = hash;
    Customer->password = hash;
  }
  return true;
}

bool TClientTrading::GetCustomer(const std::string& CustId, TCustomerItem& Target, std::string& ErrText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetCustomer, CustId, reply, ErrText)) return false;
  if (reply.Id != kMsgGetCustomer || !ApplyCustomerTo(Target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    ErrText = CodeText(kErrUnknownReply);
    return false;
  }
  if (&Target == Customer) Notify(&TClientTrading::OnCustomerChange, "OnCustomerChange");
  return true;
}

bool TClientTrading::RegisterCustomer(TCustomerItem& Target, std::string& ErrText) {
  std::string body;
  if (!SerializeBody(Target, body, ErrText)) return false;
  TReply reply;
  if (!RequestAnswered(kMsgRegisterCustomer, body, reply, ErrText)) return false;
  if (reply.Id != kMsgDone) {
    ErrText = ReceivedCodeText(reply.Body, RegisterFailedText());
    return false;
  }
  if (!ReadRecordInto(Target, reply.Body.data(), static_cast<int>(reply.Body.size()), {})) {
    ErrText = CodeText(kErrSerialize);
    return false;
  }
  return true;
}

bool TClientTrading::CustomerLogin(TCustomerItem& Target, int& Code, std::string& ErrText) {
  std::string body;
  if (!SerializeBody(Target, body)) {
    Code = kErrSerialize;
    ErrText = ErrorText(Code, LoginFailedText());
    return false;
  }
  for (int attempt = 0; attempt < kLoginTries; ++attempt) {
    TReply reply;
    if (!Request(kMsgCustomerLogin, body, reply)) return false;
    if (!reply.Answered) {
      Code = kErrNetwork;  // only a missing answer is worth another try
      continue;
    }
    if (reply.Id == kMsgLoggedIn) {
      Target.bOnline = 1;
      m_CustomerLoggedIn = true;
      m_LoginHash = Target.password;
      return true;
    }
    Code = ReplyCode(reply.Body);
    ErrText = ErrorText(Code, LoginFailedText());
    return false;
  }
  ErrText = ErrorText(Code, LoginFailedText());
  return false;
}

bool TClientTrading::CustomerRelogin(const TCustomerItem& Target, std::string& ErrText) {
  std::string body;
  if (!SerializeBody(Target, body, ErrText)) return false;
  TReply reply;
  if (!RequestAnswered(kMsgCustomerRelogin, body, reply, ErrText)) return false;
  if (reply.Id != kMsgLoggedIn) {
    ErrText = ReceivedCodeText(reply.Body, LoginFailedText());
    return false;
  }
  return true;
}

bool TClientTrading::RequestAccountRefresh(const std::string& CustId, std::string& ErrText) {
  return SendOneWay(kMsgAccountRefresh, CustId, ErrText);
}

bool TClientTrading::GetCompany(const std::string& CompId, TCompanyItem& Target, std::string& ErrText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetCompany, CompId, reply, ErrText)) return false;
  if (reply.Id != kMsgGetCompany) {
    ErrText = RefusalText(reply.Body);
    return false;
  }
  if (!ApplyCompanyTo(Target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    ErrText = CodeText(kErrUnknownReply);
    return false;
  }
  return true;
}

bool TClientTrading::GetProducts(TProducts& Target, std::string& ErrText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetProducts, {}, reply, ErrText)) return false;
  if (reply.Id != kMsgGetProducts ||
      !ApplyProductsTo(Target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    ErrText = CodeText(kErrUnknownReply);
    return false;
  }
  Notify(&TClientTrading::OnProductsChange, "OnProductsChange");
  return true;
}

bool TClientTrading::GetSysParams(TSYSParams& Target, std::string& ErrText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetSysParams, {}, reply, ErrText)) return false;
  if (reply.Id != kMsgGetSysParams) {
    ErrText = RefusalText(reply.Body);
    return false;
  }
  if (!ApplySysParamsTo(Target, reply.Body.data(), static_cast<int>(reply.Body.size()))) {
    ErrText = CodeText(kErrUnknownReply);
    return false;
  }
  return true;
}

bool TClientTrading::GetCompParams(const std::string& CompId, TCompParams& Target, std::string& ErrText) {
  TReply reply;
  if (!RequestAnswered(kMsgGetCompParams, CompId, reply, ErrText)) return false;
  if (reply.Id != kMsgGetCompParams) {
    ErrText = RefusalText(reply.Body);
    return false;
  }
  TCompParams temp;
  if (!temp.ReadFromBuf(reply.Body.data(), static_cast<int64_t>(reply.Body.size()), true)) {
    ErrText = CodeText(kErrUnknownReply);
    return false;
  }
  ReplaceContent(Target, temp);
  return true;
}

// --- Trade requests ----------------------------------------------------------------

bool TClientTrading::TradeWithResult(std::int16_t MsgId, const TCustBillItem& Bill, std::string& ErrText) {
  std::string body;
  if (!SerializeBody(Bill, body, ErrText)) return false;
  TReply reply;
  if (!RequestAnswered(MsgId, body, reply, ErrText)) return false;
  TTradeResult result;
  if (!ReadTradeResult(reply.Body.data(), static_cast<int>(reply.Body.size()), result)) {
    ErrText = ErrorText(kErrTradeUnknown, TradeUnknownText());
    return false;
  }
  if (reply.Id == kMsgDone && result.Status == kTradeStatusDone) return true;
  ErrText = ErrorText(result.ErrorCode, TradeUnknownText());
  return false;
}

bool TClientTrading::CancelPendingOrder(const TCustBillItem& Bill, std::string& ErrText) {
  return TradeWithResult(kMsgCancelPendingOrder, Bill, ErrText);
}

bool TClientTrading::ModifyOrder(const TCustBillItem& Bill, std::string& ErrText) {
  return TradeWithResult(kMsgModifyOrder, Bill, ErrText);
}

bool TClientTrading::TradeOneWay(std::int16_t MsgId, const TCustBillItem& Bill, std::string& ErrText) {
  std::string body;
  if (!SerializeBody(Bill, body, ErrText)) return false;
  return SendOneWay(MsgId, body, ErrText);
}

bool TClientTrading::NewOrder(const TCustBillItem& Bill, std::string& ErrText) {
  return TradeOneWay(kMsgNewOrder, Bill, ErrText);
}

bool TClientTrading::CloseOrder(const TCustBillItem& Bill, std::string& ErrText) {
  return TradeOneWay(kMsgCloseOrder, Bill, ErrText);
}

bool TClientTrading::CloseAll(const std::string& CustId, std::string& ErrText) {
  return SendOneWay(kMsgCloseAll, CustId, ErrText);
}

bool TClientTrading::NotifyClientReady(std::string& ErrText) { return SendOneWay(kMsgClientReady, {}, ErrText); }

// --- Queries -------------------------------------------------------------------------

namespace {

// The two families read a buffer of records with different signatures.
bool AppendRecords(TKQCollection& List, const std::string& Body) {
  return List.ReadFromBuf(Body.data(), static_cast<int64_t>(Body.size()), false);
}
bool AppendRecords(TCollectionEx& List, const std::string& Body) {
  return List.ReadFromBuf(Body.data(), static_cast<int64_t>(Body.size()), false, false);
}

// An empty list of the same kind as Live, to read a reply into.
std::unique_ptr<TCustBills> NewTempList(const TCustBills& Live) { return std::make_unique<TCustBills>(Live.Mode()); }
template <class List>
std::unique_ptr<List> NewTempList(const List&) {
  return std::make_unique<List>();
}

void KeepSorted(TCollectionEx&) {}

}  // namespace

template <class List>
bool TClientTrading::QueryList(std::int16_t MsgId, const TPersistent& Query, List& Target,
                               std::initializer_list<std::int16_t> Accepted, TQueryFailure OnFailure,
                               std::string& ErrText) {
  // Cleared first, when asked: a query that fails leaves its list empty.
  if (OnFailure == TQueryFailure::ClearList) UpdateUnlocked(Target, [&] { Target.Clear(); });
  std::string body;
  if (!SerializeBody(Query, body, ErrText)) return false;
  TReply reply;
  if (!RequestAnswered(MsgId, body, reply, ErrText)) return false;
  if (std::find(Accepted.begin(), Accepted.end(), reply.Id) == Accepted.end()) {
    ErrText = RefusalText(reply.Body);
    return false;
  }
  // Read aside and then put in place of what the list holds: a full list
  // pushed while the query waited must not leave its bills in twice.
  const auto temp = NewTempList(Target);
  if (!AppendRecords(*temp, reply.Body)) {
    ErrText = CodeText(kErrUnknownReply);
    return false;
  }
  ReplaceContent(Target, *temp);
  KeepSorted(Target);
  return true;
}

bool TClientTrading::QueryFundSummary(const TCustFund_Query& Query, TCustFundSumms& Summaries, std::string& ErrText) {
  return QueryList(kMsgQueryFundSummary, Query, Summaries, {kMsgQueryFundSummary, kMsgQueryAnswer},
                   TQueryFailure::ClearList, ErrText);
}

bool TClientTrading::QueryFunds(const TCustFund_Query& Query, TCustFunds& Funds, std::string& ErrText) {
  return QueryList(kMsgQueryFunds, Query, Funds, {kMsgQueryFunds, kMsgQueryAnswer}, TQueryFailure::ClearList, ErrText);
}

bool TClientTrading::QueryBills(const TCustBill_Query& Query, TCustBills& Bills, std::string& ErrText) {
  return QueryList(kMsgQueryBills, Query, Bills, {kMsgQueryBills, kMsgQueryAnswer, kMsgBillsFull, kMsgPendBillsFull},
                   TQueryFailure::ClearList, ErrText);
}

bool TClientTrading::QueryHistory(const TCustBill_Query& Query, TCustHistorys& Target, std::string& ErrText) {
  return QueryList(kMsgQueryHistory, Query, Target, {kMsgQueryHistory}, TQueryFailure::ClearList, ErrText);
}

bool TClientTrading::QueryBillsByState(const std::string& CustId, int BillState, TCustBills& Bills,
                                       std::string& ErrText) {
  TCustBill_Query query;
  query.CustId = CustId;
  query.CustiType = -1;
  query.subCust = 1;
  query.BillState = BillState;
  return QueryBills(query, Bills, ErrText);
}

bool TClientTrading::QueryHistoryRange(const std::string& CustId, int BillState, TCustHistorys& Target, double Start,
                                       double End, std::string& ErrText) {
  TCustBill_Query query;
  query.CustId = CustId;
  query.CustiType = -1;
  query.subCust = 1;
  query.BillState = BillState;
  query.dtStart = Start;
  query.dtEnd = End;
  return QueryList(kMsgQueryHistory, query, Target, {kMsgQueryHistory}, TQueryFailure::KeepList, ErrText);
}

// --- Products filter ---------------------------------------------------------------

void TClientTrading::RemoveDisallowedProducts(TProducts& List) {
  if (!CompParams || !Customer) return;
  UpdateUnlocked(List, [&] {
    for (int i = List.Count() - 1; i >= 0; --i) {
      if (!CompParams->IsSymbolAllowed(Customer->CompId, List.At(i).Symbol)) List.Delete(i);
    }
  });
}

// --- Push dispatch -------------------------------------------------------------------

void TClientTrading::SetReplyDialog(TTradeReplyTarget* Target, QObject* Life) {
  m_ReplyDialog = Target ? Life : nullptr;
  m_ReplyTarget = Life ? Target : nullptr;
}

void TClientTrading::ClearReplyDialog(QObject* Dialog) {
  if (m_ReplyDialog.data() == Dialog) {
    m_ReplyDialog = nullptr;
    m_ReplyTarget = nullptr;
  }
}

void TClientTrading::Notify(void (TClientTrading::*Event)(TClientTrading*), const char* Name) {
  GuardedCall(Name, [&] { (this->*Event)(this); });
}

void TClientTrading::HandleServerMessage(TIPClientTrading*, std::int16_t MsgId, const char* Body, int Length,
                                         bool LateReply) {
  if (!BodyOk(Body, Length)) return;
  // A late company reply may be the root company's, a late history reply a
  // range the trader asked for: applied like pushes they would overwrite the
  // own company or the whole trade history.
  if (LateReply && (MsgId == kMsgGetCompany || MsgId == kMsgQueryHistory)) {
    WriteLogFmt("TClientTrading.HandleServerMessage: late reply %d dropped", static_cast<int>(MsgId));
    return;
  }
  GuardedCall("TClientTrading.HandleServerMessage", [&] {
    switch (MsgId) {
      case kMsgForcedLogoff: ForceLogoff(); break;
      case kMsgGetCustomer: ApplyCustomer(Body, Length); break;
      case kMsgGetCompany: ApplyCompany(Body, Length); break;
      case kMsgGetProducts: ApplyProducts(Body, Length); break;
      case kMsgGetSysParams: ApplySysParams(Body, Length); break;
      case kMsgBillsDelta: ApplyBills(Body, Length, false); break;
      case kMsgBillsFull: ApplyBills(Body, Length, true); break;
      case kMsgPendBillsDelta: ApplyPendBills(Body, Length, false); break;
      case kMsgPendBillsFull: ApplyPendBills(Body, Length, true); break;
      case kMsgHistoryAppend: ApplyHistory(Body, Length, false); break;
      case kMsgQueryHistory: ApplyHistory(Body, Length, true); break;
      case kMsgTradeResultOpen:
      case kMsgTradeResultOpenFollowUp:
      case kMsgTradeResultClose:
      case kMsgTradeResultCloseFollowUp: DeliverTradeResult(Body, Length); break;
      case kMsgMails: ApplyMails(Body, Length); break;
      default: break;
    }
  });
}

bool TClientTrading::ApplyCustomerTo(TCustomerItem& Target, const char* Body, int Length) {
  // The online mark is the terminal's own: whatever the body says, it stays.
  return ReadRecordInto(Target, Body, Length, {"bOnline"});
}

bool TClientTrading::ApplyCompanyTo(TCompanyItem& Target, const char* Body, int Length) {
  return ReadRecordInto(Target, Body, Length, {"Online"});
}

bool TClientTrading::ApplyProductsTo(TProducts& Target, const char* Body, int Length) {
  if (!BodyOk(Body, Length)) return false;
  TProducts temp;
  if (!temp.ReadFromBuf(Body, Length, true)) return false;
  if (TickContainer) {
    for (int i = 0; i < temp.Count(); ++i) {
      const TProductItem& p = temp.At(i);
      TickContainer->AddSymbol(p.Symbol, p.DSymbol, p.dUnit, p.Pips);
    }
  }
  // As at login: the company's forbidden products never reach the boards.
  if (AccountLoaded) RemoveDisallowedProducts(temp);
  ReplaceContent(Target, temp);
  return true;
}

bool TClientTrading::ApplySysParamsTo(TSYSParams& Target, const char* Body, int Length) {
  if (!BodyOk(Body, Length)) return false;
  TSYSParams temp;
  if (!temp.ReadFromBuf(Body, Length, true, false)) return false;
  ReplaceContent(Target, temp);
  return true;
}

bool TClientTrading::ApplyCustomer(const char* Body, int Length) {
  if (!Customer || !ApplyCustomerTo(*Customer, Body, Length)) return false;
  Notify(&TClientTrading::OnCustomerChange, "OnCustomerChange");
  return true;
}

bool TClientTrading::ApplyCompany(const char* Body, int Length) {
  return Company && ApplyCompanyTo(*Company, Body, Length);
}

bool TClientTrading::ApplyProducts(const char* Body, int Length) {
  if (!Products || !ApplyProductsTo(*Products, Body, Length)) return false;
  Notify(&TClientTrading::OnProductsChange, "OnProductsChange");
  return true;
}

bool TClientTrading::ApplySysParams(const char* Body, int Length) {
  return SYSParams && ApplySysParamsTo(*SYSParams, Body, Length);
}

bool TClientTrading::ApplyBills(const char* Body, int Length, bool Full) {
  if (!CustBills || !BodyOk(Body, Length)) return false;
  TCustBills temp(TCustBills::kModeOpen);
  if (!temp.ReadFromBuf(Body, Length, true)) return false;
  if (Full) {
    ReplaceContent(*CustBills, temp);
    KeepSorted(*CustBills);
  } else {
    CustBills->MergeBills(temp);
  }
  if (BillSumms) BillSumms->RecalcSumms();
  Notify(&TClientTrading::OnBillsChange, "OnBillsChange");
  return true;
}

bool TClientTrading::ApplyPendBills(const char* Body, int Length, bool Full) {
  if (!PendBills || !BodyOk(Body, Length)) return false;
  TCustBills temp(TCustBills::kModePending);
  if (!temp.ReadFromBuf(Body, Length, true)) return false;
  UpdateUnlocked(*PendBills, [&] {
    if (Full) PendBills->Clear();
    PendBills->MergeBills(temp);
  });
  Notify(&TClientTrading::OnPendBillsChange, "OnPendBillsChange");
  return true;
}

bool TClientTrading::ApplyHistory(const char* Body, int Length, bool Full) {
  if (!Historys || !BodyOk(Body, Length)) return false;
  TCustHistorys temp;
  if (!temp.ReadFromBuf(Body, Length, true)) return false;
  if (Full) ReplaceContent(*Historys, temp);
  else AppendContent(*Historys, temp);
  Notify(&TClientTrading::OnHistorysChange, "OnHistorysChange");
  return true;
}

bool TClientTrading::ApplyMails(const char* Body, int Length) {
  if (!Mails || !BodyOk(Body, Length)) return false;
  TMails temp;
  if (!temp.ReadFromBuf(Body, Length, true, false)) return false;
  AppendContent(*Mails, temp);
  Notify(&TClientTrading::OnMailsChange, "OnMailsChange");
  return true;
}

bool TClientTrading::DeliverTradeResult(const char* Body, int Length) {
  TTradeResult result;
  if (!ReadTradeResult(Body, Length, result)) return false;
  if (!m_ReplyDialog || !m_ReplyTarget) return false;  // no dialog waits (any more): dropped
  TTradeReplyTarget* target = m_ReplyTarget;
  GuardedCall("TradeReply", [&] { target->TradeReply(result); });
  return true;
}

void TClientTrading::ForceLogoff() {
  // Posted, not sent: the dispatch returns before the window handles it.
  if (QObject* window = MainWindowTarget()) QCoreApplication::postEvent(window, new QEvent(WM_FORCED_LOGOFF));
}
