#include "SimDealing.h"

#include "SimAccounts.h"
#include "SimFraming.h"
#include "GbkText.h"
#include "Serializer.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>

namespace {

// A login whose record cannot be read.
constexpr int kSimErrLoginRefused = 50002;

QByteArray CodeBody(int Code) {
  QByteArray b(4, '\0');
  qToLittleEndian<qint32>(Code, b.data());
  return b;
}

// An id text: 1 to kSimMaxIdText printable bytes (GBK allowed), no terminator.
bool ReadIdText(const QByteArray& Body, std::string& Out) {
  if (Body.isEmpty() || Body.size() > kSimMaxIdText) return false;
  for (char c : Body)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  Out.assign(Body.constData(), static_cast<std::size_t>(Body.size()));
  return true;
}

// A NUL-terminated text in a fixed field of Size bytes; false without a NUL.
bool ReadFixedText(const char* Field, int Size, std::string& Out) {
  const void* nul = std::memchr(Field, 0, static_cast<std::size_t>(Size));
  if (!nul) return false;
  Out.assign(Field, static_cast<std::size_t>(static_cast<const char*>(nul) - Field));
  return true;
}

bool IsResultId(std::int16_t Id) { return Id == kSimMsgOrderResult || Id == kSimMsgCloseResult; }

}  // namespace

QByteArray SimEncodeTradeResult(const SimTradeResult& Result) {
  QByteArray b(kSimTradeResultSize, '\0');
  std::memcpy(b.data(), Result.BillId.data(), std::min<std::size_t>(Result.BillId.size(), 12));
  quint64 bits = 0;
  static_assert(sizeof bits == sizeof Result.Price);
  std::memcpy(&bits, &Result.Price, sizeof bits);
  qToLittleEndian<quint64>(bits, b.data() + 12);
  qToLittleEndian<qint16>(Result.Status, b.data() + 20);
  qToLittleEndian<quint16>(Result.ErrorCode, b.data() + 22);
  return b;
}

QByteArray SimRecordBody(const TPersistent& Record) {
  TSerializerObj s;
  try {
    s.WriteObject(&Record);
  } catch (const std::exception& e) {
    qWarning("dexaro-sim: record not written: %s", e.what());
    return {};
  }
  const std::string_view bytes = s.WorkBytes();
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool SimReadRecord(const QByteArray& Body, TPersistent& Record) {
  TSerializerObj s;
  int64_t consumed = 0;
  try {
    if (!s.LoadObjectInPlace(&Record, Body.constData(), Body.size(), consumed)) return false;
  } catch (const std::exception&) {
    return false;
  }
  return consumed == Body.size();
}

struct SimDealing::Impl {
  Impl(SimServer& Server, SimMarket& Market, int Endpoint) : server(Server), market(Market), endpoint(Endpoint), book(Market) {}

  // One frame to send.
  struct Out {
    int Conn = 0;
    std::uint32_t Tag = 0;
    std::int16_t Id = 0;
    QByteArray Body;
    bool Answer = false;  // part of the answer to the request being handled
    SimWriteMode Mode = SimWriteMode::Whole;
  };
  using Outbox = std::vector<Out>;

  struct Request {
    int Conn = 0;
    std::uint32_t Tag = 0;
    std::int16_t Id = 0;
    QByteArray Body;
  };

  struct Session {
    std::string CustId;
    bool Ready = false;
  };

  SimServer& server;
  SimMarket& market;
  const int endpoint;

  mutable std::mutex mu;
  bool detached = false;
  SimBook book;
  std::map<int, Session> sessions;  // logged-in connections
  std::map<std::int16_t, std::deque<SimFault>> replyFaults, pushFaults;
  std::vector<SimLoginAttempt> logins;
  int readyCount = 0;
  int subscription = 0;

  // --- Frames out -------------------------------------------------------------------

  static std::optional<SimFault> TakeFault(std::map<std::int16_t, std::deque<SimFault>>& Faults, std::int16_t Id) {
    const auto it = Faults.find(Id);
    if (it == Faults.end() || it->second.empty()) return std::nullopt;
    SimFault f = it->second.front();
    if (it->second.front().Times > 0 && --it->second.front().Times == 0) it->second.pop_front();
    return f;
  }

  static void Mutate(Out& O, const SimFault& F) {
    if (F.MsgId) O.Id = *F.MsgId;
    if (F.Tag) O.Tag = *F.Tag;
    if (F.Body) O.Body = *F.Body;
    if (F.Mode != SimWriteMode::Whole) O.Mode = F.Mode;
    if (F.TruncateBy > 0) O.Body.chop(std::min<qsizetype>(F.TruncateBy, O.Body.size()));
  }

  // Sends the frames in order; Reply is the scripted fault of the request
  // they answer (its id, tag, body, write mode and truncation change the
  // first answer frame, its delay every answer frame). Pushes on the wire (tag 0) take their own
  // scripted faults.
  void Flush(Outbox& Frames, const SimFault* Reply) {
    bool first = true;
    for (Out& o : Frames) {
      int delay = 0;
      if (o.Answer && Reply) {
        delay = Reply->DelayMs;
        if (first) Mutate(o, *Reply);
        first = false;
      }
      if (o.Tag == 0)
        if (const auto pf = TakeFault(pushFaults, o.Id)) {
          if (pf->Silent) continue;
          if (pf->ErrorCode && IsResultId(o.Id)) {
            SimTradeResult refused{{}, 0, kSimStatusRefused, static_cast<std::uint16_t>(pf->ErrorCode)};
            o.Body = SimEncodeTradeResult(refused);
          }
          Mutate(o, *pf);
          delay = std::max(delay, pf->DelayMs);
        }
      server.Send(o.Conn, SimTradePayload(o.Tag, o.Id, o.Body), SimSendOptions{std::max(0, delay), o.Mode});
    }
    Frames.clear();
  }

  static void Reply(Outbox& Box, const Request& R, std::int16_t Id, QByteArray Body) {
    Box.push_back({R.Conn, R.Tag, Id, std::move(Body), true});
  }
  static void ErrorReply(Outbox& Box, const Request& R, int Code) { Reply(Box, R, kSimMsgError, CodeBody(Code)); }
  // An order result pushed to the connection that sent the order.
  static void ResultPush(Outbox& Box, const Request& R, std::int16_t Id, const SimTradeResult& Result) {
    Box.push_back({R.Conn, 0, Id, SimEncodeTradeResult(Result), true});
  }
  static SimTradeResult Refused(int Code) { return {{}, 0, kSimStatusRefused, static_cast<std::uint16_t>(Code)}; }

  std::vector<int> SessionsOf(std::string_view CustId, bool ReadyOnly = false) const {
    std::vector<int> out;
    for (const auto& [conn, s] : sessions)
      if (GbkSameText(s.CustId, CustId) && (!ReadyOnly || s.Ready)) out.push_back(conn);
    return out;
  }

  void PushTo(Outbox& Box, std::string_view CustId, std::int16_t Id, const QByteArray& Body) {
    for (int conn : SessionsOf(CustId)) Box.push_back({conn, 0, Id, Body, false});
  }

  QByteArray CustomerBody(std::string_view CustId) { return SimRecordBody(book.Customer(CustId)); }

  void DeliverMail(Outbox& Box, std::string_view CustId, const TMailItem& Mail) {
    const std::vector<int> ready = SessionsOf(CustId, true);
    if (ready.empty()) {
      book.QueueMail(CustId, Mail);
      return;
    }
    const QByteArray body = SimRecordBody(Mail);
    for (int conn : ready) Box.push_back({conn, 0, kSimMsgMails, body, false});
  }

  // The frames for what an operation changed: the results (to the request's
  // connection, as ResultId pushes, unless the request is answered otherwise),
  // then the deltas, closed trades and account record to every connection of
  // the account, then its mails.
  void Apply(Outbox& Box, const Request* R, std::int16_t ResultId, const SimChanges& Ch) {
    if (R && ResultId != 0)
      for (const SimTradeResult& res : Ch.Results) ResultPush(Box, *R, ResultId, res);
    if (!Ch.OpenDelta.empty()) PushTo(Box, Ch.CustId, kSimMsgBillsDelta, SimListBody(Ch.OpenDelta));
    if (!Ch.PendDelta.empty()) PushTo(Box, Ch.CustId, kSimMsgPendDelta, SimListBody(Ch.PendDelta));
    if (!Ch.Closed.empty()) PushTo(Box, Ch.CustId, kSimMsgHistoryAppend, SimListBody(Ch.Closed));
    if (Ch.AccountChanged) PushTo(Box, Ch.CustId, kSimMsgCustomer, CustomerBody(Ch.CustId));
    for (const TMailItem& m : Ch.Mails) DeliverMail(Box, Ch.CustId, m);
  }

  // --- Requests ---------------------------------------------------------------------

  // The answer of a request that is refused with Code before anything is done.
  static void Refuse(Outbox& Box, const Request& R, int Code) {
    switch (R.Id) {
      case kSimMsgCancelPending:
      case kSimMsgModify: Reply(Box, R, kSimMsgDone, SimEncodeTradeResult(Refused(Code))); break;
      case kSimMsgNewOrder: ResultPush(Box, R, kSimMsgOrderResult, Refused(Code)); break;
      case kSimMsgCloseOrder:
      case kSimMsgCloseAll: ResultPush(Box, R, kSimMsgCloseResult, Refused(Code)); break;
      case kSimMsgAccountRefresh:
      case kSimMsgClientReady: break;  // one-way, nothing to answer
      default:
        if (R.Tag != 0) ErrorReply(Box, R, Code);
        break;
    }
  }

  void Handle(const Request& R, Outbox& Box) {
    switch (R.Id) {
      case kSimMsgProbe: Reply(Box, R, kSimMsgProbe, {}); return;
      case kSimMsgLogin:
      case kSimMsgRelogin: Login(R, Box); return;
      case kSimMsgRegister: Register(R, Box); return;
      default: break;
    }
    const auto s = sessions.find(R.Conn);
    if (s == sessions.end()) {
      Refuse(Box, R, R.Id == kSimMsgChangePassword ? kSimErrPasswordChange
                                                   : (IsTrade(R.Id) ? kSimErrBadAccount : kSimErrRefused));
      return;
    }
    const std::string cust = s->second.CustId;
    switch (R.Id) {
      case kSimMsgChangePassword: ChangePassword(R, cust, Box); break;
      case kSimMsgCustomer: {
        std::string id;
        if (!ReadIdText(R.Body, id) || !GbkSameText(id, cust)) return ErrorReply(Box, R, kSimErrRefused);
        Reply(Box, R, kSimMsgCustomer, CustomerBody(cust));
        break;
      }
      case kSimMsgAccountRefresh: {
        std::string id;
        if (!ReadIdText(R.Body, id) || !GbkSameText(id, cust)) return;
        Box.push_back({R.Conn, 0, kSimMsgCustomer, CustomerBody(cust), true});
        TCustBill_Query q;
        q.BillState = kSimBillOpen;
        Box.push_back({R.Conn, 0, kSimMsgBillsFull, SimListBody(book.QueryBills(cust, q)), true});
        break;
      }
      case kSimMsgCompany: {
        std::string id;
        const SimAccount* a = book.Find(cust);
        if (!ReadIdText(R.Body, id) || !a ||
            !(GbkSameText(id, kSimRootCompId) || GbkSameText(id, a->Customer.CompId)))
          return ErrorReply(Box, R, kSimErrRefused);
        const TCompanyItem* c = book.Company(id);
        if (!c) return ErrorReply(Box, R, kSimErrRefused);
        Reply(Box, R, kSimMsgCompany, SimRecordBody(*c));
        break;
      }
      case kSimMsgProducts: Reply(Box, R, kSimMsgProducts, SimListBody(book.Products())); break;
      case kSimMsgSysParams: Reply(Box, R, kSimMsgSysParams, SimListBody(book.SysParams())); break;
      case kSimMsgCompParams: {
        std::string id;
        if (!ReadIdText(R.Body, id) || !book.Company(id)) return ErrorReply(Box, R, kSimErrRefused);
        Reply(Box, R, kSimMsgCompParams, SimListBody(book.CompParams(id)));
        break;
      }
      case kSimMsgCancelPending:
      case kSimMsgModify: {
        TCustBillItem bill;
        if (!SimReadRecord(R.Body, bill)) return Refuse(Box, R, kSimErrBadOrder);
        const SimChanges ch = R.Id == kSimMsgModify ? book.Modify(cust, bill) : book.CancelPending(cust, bill);
        Reply(Box, R, kSimMsgDone, SimEncodeTradeResult(ch.Results.empty() ? Refused(kSimErrBadOrder) : ch.Results.front()));
        Apply(Box, nullptr, 0, ch);
        break;
      }
      case kSimMsgNewOrder:
      case kSimMsgCloseOrder: {
        TCustBillItem bill;
        if (!SimReadRecord(R.Body, bill)) return Refuse(Box, R, kSimErrBadOrder);
        const bool open = R.Id == kSimMsgNewOrder;
        Apply(Box, &R, open ? kSimMsgOrderResult : kSimMsgCloseResult,
              open ? book.NewOrder(cust, bill) : book.CloseOrder(cust, bill));
        break;
      }
      case kSimMsgCloseAll: {
        std::string id;
        if (!ReadIdText(R.Body, id) || !GbkSameText(id, cust)) return Refuse(Box, R, kSimErrBadAccount);
        Apply(Box, &R, kSimMsgCloseResult, book.CloseAll(cust));
        break;
      }
      case kSimMsgFundSummary:
      case kSimMsgFunds: {
        TCustFund_Query q;
        if (!SimReadRecord(R.Body, q) || !(q.CustId.empty() || GbkSameText(q.CustId, cust)))
          return ErrorReply(Box, R, kSimErrRefused);
        Reply(Box, R, R.Id, R.Id == kSimMsgFunds ? SimListBody(book.QueryFunds(cust, q))
                                                : SimListBody(book.QueryFundSummary(cust, q)));
        break;
      }
      case kSimMsgQueryBills:
      case kSimMsgHistory: {
        TCustBill_Query q;
        if (!SimReadRecord(R.Body, q) || !(q.CustId.empty() || GbkSameText(q.CustId, cust)))
          return ErrorReply(Box, R, kSimErrRefused);
        Reply(Box, R, R.Id, R.Id == kSimMsgHistory ? SimListBody(book.QueryHistory(cust, q))
                                                  : SimListBody(book.QueryBills(cust, q)));
        break;
      }
      case kSimMsgClientReady: {
        ++readyCount;
        sessions[R.Conn].Ready = true;
        for (const TMailItem& m : book.TakeUndelivered(cust))
          Box.push_back({R.Conn, 0, kSimMsgMails, SimRecordBody(m), true});
        break;
      }
      default:
        if (R.Tag != 0) ErrorReply(Box, R, kSimErrRefused);
        break;
    }
  }

  static bool IsTrade(std::int16_t Id) {
    return Id == kSimMsgNewOrder || Id == kSimMsgCloseOrder || Id == kSimMsgCloseAll || Id == kSimMsgCancelPending ||
           Id == kSimMsgModify;
  }

  void Login(const Request& R, Outbox& Box) {
    TCustomerItem rec;
    SimLoginAttempt attempt;
    attempt.Connection = R.Conn;
    attempt.MsgId = R.Id;
    int code = kSimErrLoginRefused;
    if (SimReadRecord(R.Body, rec)) {
      // Kept short: a hostile record may carry texts of any length.
      attempt.CustId = rec.CustId.substr(0, kSimMaxIdText);
      attempt.Hash = rec.password.substr(0, kSimMaxIdText);
      attempt.AccountType = rec.itype;
      code = book.CheckLogin(rec);
    }
    attempt.Code = code;
    logins.push_back(attempt);
    if (logins.size() > 1000) logins.erase(logins.begin());
    if (code != 0) return ErrorReply(Box, R, code);
    const SimAccount* a = book.Find(rec.CustId);
    const std::string cust = a ? a->Customer.CustId : rec.CustId;
    // A connection that was logged in as another account leaves it.
    const auto old = sessions.find(R.Conn);
    const std::string previous = old == sessions.end() ? std::string() : old->second.CustId;
    sessions[R.Conn] = Session{cust, false};
    if (!previous.empty() && !GbkSameText(previous, cust) && SessionsOf(previous).empty()) book.SetOnline(previous, false);
    book.SetOnline(cust, true);
    Reply(Box, R, kSimMsgLoggedIn, {});
  }

  void Register(const Request& R, Outbox& Box) {
    TCustomerItem rec;
    if (!SimReadRecord(R.Body, rec)) return ErrorReply(Box, R, kSimErrRegisterUnknown);
    TCustomerItem created;
    const int code = book.Register(rec, created);
    if (code != 0) return ErrorReply(Box, R, code);
    Reply(Box, R, kSimMsgDone, SimRecordBody(created));
  }

  void ChangePassword(const Request& R, const std::string& Cust, Outbox& Box) {
    std::string id, hash;
    if (R.Body.size() != kSimPasswordBodySize || !ReadFixedText(R.Body.constData(), 20, id) ||
        !ReadFixedText(R.Body.constData() + 21, 20, hash) || !GbkSameText(id, Cust))
      return ErrorReply(Box, R, kSimErrPasswordChange);
    const int code = book.ChangePassword(Cust, hash);
    if (code != 0) return ErrorReply(Box, R, kSimErrPasswordChange);
    Reply(Box, R, kSimMsgDone, {});
  }

  // --- Entry points -----------------------------------------------------------------

  void Frame(const SimFrame& F) {
    if (F.Endpoint != endpoint) return;
    const auto m = SimParseTrade(F.Payload);
    if (!m) return;
    const Request r{F.Connection, m->Tag, m->MsgId, m->Body};
    std::lock_guard lock(mu);
    if (detached) return;
    const std::optional<SimFault> fault = TakeFault(replyFaults, r.Id);
    if (fault && fault->Silent) return;
    Outbox box;
    try {
      if (fault && fault->ErrorCode) Refuse(box, r, fault->ErrorCode);
      else Handle(r, box);
    } catch (const std::bad_alloc&) {
      box.clear();
      Refuse(box, r, kSimErrRefused);
    }
    Flush(box, fault ? &*fault : nullptr);
  }

  void Connection(int Conn, bool Connected) {
    if (Connected) return;
    std::lock_guard lock(mu);
    if (detached) return;
    const auto it = sessions.find(Conn);
    if (it == sessions.end()) return;
    const std::string cust = it->second.CustId;
    sessions.erase(it);
    if (SessionsOf(cust).empty()) book.SetOnline(cust, false);
  }

  void Quotes(const std::vector<SimQuote>& Quotes) {
    std::lock_guard lock(mu);
    if (detached) return;
    Outbox box;
    for (const SimChanges& ch : book.OnQuotes(Quotes)) Apply(box, nullptr, 0, ch);
    Flush(box, nullptr);
  }

  // Runs Fn under the lock with an outbox that is sent afterwards.
  template <class F>
  void WithOutbox(F&& Fn) {
    std::lock_guard lock(mu);
    if (detached) return;
    Outbox box;
    Fn(box);
    Flush(box, nullptr);
  }
};

SimDealing::SimDealing(SimServer& Server, SimMarket& Market, int Endpoint)
    : m_Impl(std::make_shared<Impl>(Server, Market, Endpoint)), m_Server(Server) {
  // A welcome mail waits for each demo account's first ready notice.
  for (const char* id : {kSimPracticeCustId, kSimLiveCustId})
    m_Impl->book.QueueMail(id, m_Impl->book.MakeMail(id, "欢迎使用 Dexaro"_gbk,
                                                   "这是模拟交易服务器。行情与成交均为模拟数据。"_gbk));
  std::weak_ptr<Impl> weak = m_Impl;
  m_Impl->subscription = Market.Subscribe([weak](const std::vector<SimQuote>& Quotes) {
    if (auto impl = weak.lock()) impl->Quotes(Quotes);
  });
}

SimDealing::~SimDealing() {
  // Waits for a market step in progress, so no subscriber runs afterwards.
  m_Impl->market.Unsubscribe(m_Impl->subscription);
  if (m_Attached) {
    m_Server.SetHandler({});
    m_Server.SetConnectionHandler({});
  }
  std::lock_guard lock(m_Impl->mu);
  m_Impl->detached = true;
}

void SimDealing::Attach() {
  std::shared_ptr<Impl> impl = m_Impl;
  m_Server.SetHandler([impl](SimServer&, const SimFrame& F) { impl->Frame(F); });
  m_Server.SetConnectionHandler([impl](SimServer&, int Conn, int Endpoint, bool Connected) {
    if (Endpoint == impl->endpoint) impl->Connection(Conn, Connected);
  });
  m_Attached = true;
}

void SimDealing::HandleFrame(const SimFrame& Frame) { m_Impl->Frame(Frame); }

void SimDealing::HandleConnection(int Connection, bool Connected) { m_Impl->Connection(Connection, Connected); }

void SimDealing::ScriptReply(std::int16_t RequestId, const SimFault& Fault) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->replyFaults[RequestId].push_back(Fault);
}

void SimDealing::ScriptPush(std::int16_t PushId, const SimFault& Fault) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->pushFaults[PushId].push_back(Fault);
}

void SimDealing::ClearScript() {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->replyFaults.clear();
  m_Impl->pushFaults.clear();
}

void SimDealing::PushCustomer(std::string_view CustId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) { m_Impl->PushTo(box, CustId, kSimMsgCustomer, m_Impl->CustomerBody(CustId)); });
}

void SimDealing::PushCompany(std::string_view CustId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    const SimAccount* a = m_Impl->book.Find(CustId);
    const TCompanyItem* c = a ? m_Impl->book.Company(a->Customer.CompId) : nullptr;
    if (c) m_Impl->PushTo(box, CustId, kSimMsgCompany, SimRecordBody(*c));
  });
}

void SimDealing::PushBills(std::string_view CustId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    TCustBill_Query q;
    q.BillState = kSimBillOpen;
    m_Impl->PushTo(box, CustId, kSimMsgBillsFull, SimListBody(m_Impl->book.QueryBills(CustId, q)));
  });
}

void SimDealing::PushPendBills(std::string_view CustId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    TCustBill_Query q;
    q.BillState = kSimBillPending;
    m_Impl->PushTo(box, CustId, kSimMsgPendFull, SimListBody(m_Impl->book.QueryBills(CustId, q)));
  });
}

void SimDealing::PushHistory(std::string_view CustId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    m_Impl->PushTo(box, CustId, kSimMsgHistory, SimListBody(m_Impl->book.QueryHistory(CustId, TCustBill_Query{})));
  });
}

void SimDealing::PushProducts() {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    const QByteArray body = SimListBody(m_Impl->book.Products());
    for (const auto& [conn, s] : m_Impl->sessions) box.push_back({conn, 0, kSimMsgProducts, body, false});
  });
}

void SimDealing::PushSysParams() {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    const QByteArray body = SimListBody(m_Impl->book.SysParams());
    for (const auto& [conn, s] : m_Impl->sessions) box.push_back({conn, 0, kSimMsgSysParams, body, false});
  });
}

void SimDealing::PushMail(std::string_view CustId, std::string_view Subject, std::string_view Content) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    const std::vector<std::string> ids =
        CustId.empty() ? m_Impl->book.AccountIds() : std::vector<std::string>{std::string(CustId)};
    for (const std::string& id : ids) {
      if (!m_Impl->book.Find(id)) continue;
      m_Impl->DeliverMail(box, id, m_Impl->book.MakeMail(id, Subject, Content));
    }
  });
}

void SimDealing::ForceLogoff(std::string_view CustId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) { m_Impl->PushTo(box, CustId, kSimMsgForcedLogoff, {}); });
}

void SimDealing::PushRaw(std::string_view CustId, std::int16_t MsgId, const QByteArray& Body) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) { m_Impl->PushTo(box, CustId, MsgId, Body); });
}

void SimDealing::SetCompParam(std::string_view Symbol, bool CanTrade) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetCompParam(Symbol, CanTrade);
}

void SimDealing::SetSysParam(std::string_view ParamId, std::string_view Value, int State) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetSysParam(ParamId, Value, State);
}

void SimDealing::SetTradingHalted(bool On) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetTradingHalted(On);
}

void SimDealing::SetRegistrationOpen(bool On) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetRegistrationOpen(On);
}

void SimDealing::Deposit(std::string_view CustId, double Amount) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    const SimChanges ch = m_Impl->book.Deposit(CustId, Amount, Amount > 0 ? "入金"_gbk : "出金"_gbk);
    m_Impl->Apply(box, nullptr, 0, ch);
  });
}

void SimDealing::SetAccountRights(std::string_view CustId, int CanTrade, int CanFund) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    SimAccount* a = m_Impl->book.Find(CustId);
    if (!a) return;
    a->Customer.bCanTrade = CanTrade;
    a->Customer.bCanFund = CanFund;
    m_Impl->PushTo(box, CustId, kSimMsgCustomer, m_Impl->CustomerBody(CustId));
  });
}

void SimDealing::SetClock(SimBook::Clock Now) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetClock(std::move(Now));
}

TCustomerItem SimDealing::Customer(std::string_view CustId) {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->book.Customer(CustId);
}

std::vector<TCustBillItem> SimDealing::Positions(std::string_view CustId) {
  std::lock_guard lock(m_Impl->mu);
  TCustBill_Query q;
  q.BillState = kSimBillOpen;
  return m_Impl->book.QueryBills(CustId, q);
}

std::vector<TCustBillItem> SimDealing::PendingOrders(std::string_view CustId) {
  std::lock_guard lock(m_Impl->mu);
  TCustBill_Query q;
  q.BillState = kSimBillPending;
  return m_Impl->book.QueryBills(CustId, q);
}

std::vector<TCustHistoryItem> SimDealing::History(std::string_view CustId) {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->book.QueryHistory(CustId, TCustBill_Query{});
}

std::vector<TCustFundItem> SimDealing::Funds(std::string_view CustId) {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->book.QueryFunds(CustId, TCustFund_Query{});
}

std::vector<SimLoginAttempt> SimDealing::LoginAttempts() const {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->logins;
}

std::vector<int> SimDealing::Sessions(std::string_view CustId) const {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->SessionsOf(CustId);
}

int SimDealing::ReadyCount() const {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->readyCount;
}
