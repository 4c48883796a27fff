/*
 * Turns request frames into calls on the book, and the changes the book reports into reply and
 * push frames. A frame enters through Frame, which takes the lock and any scripted fault; Handle
 * or Refuse then fills an outbox, and Flush sends it in order. Quote steps and the server's own
 * pushes fill an outbox of their own and leave through the same Flush. The sessions, entered by
 * Login and dropped when a connection closes, decide which connections a push for an account
 * reaches. Requests other than probe, login and registration need such a session.
 */
#include "simulator/SimDealing.h"

#include "simulator/SimAccounts.h"
#include "simulator/SimFraming.h"
#include "foundation/GbkText.h"
#include "foundation/Serializer.h"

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

// Four bytes, lowest first: code 20005 (0x4E25) becomes 25 4E 00 00.
QByteArray CodeBody(int code) {
  QByteArray b(4, '\0');
  qToLittleEndian<qint32>(code, b.data());
  return b;
}

// An id text: 1 to kSimMaxIdText printable bytes (GBK allowed), no terminator.
bool ReadIdText(const QByteArray& body, std::string& out) {
  if (body.isEmpty() || body.size() > kSimMaxIdText) return false;
  // Without the cast, GBK bytes from 0x80 up would be negative where char is signed and would be
  // refused as control characters.
  for (char c : body)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  out.assign(body.constData(), static_cast<std::size_t>(body.size()));
  return true;
}

// A NUL-terminated text in a fixed field of Size bytes; false without a NUL.
bool ReadFixedText(const char* field, int size, std::string& out) {
  // The search stops at the field's end, so an unterminated field is never read past; bytes after
  // the NUL are ignored.
  const void* nul = std::memchr(field, 0, static_cast<std::size_t>(size));
  if (!nul) return false;
  out.assign(field, static_cast<std::size_t>(static_cast<const char*>(nul) - field));
  return true;
}

// The pushes whose body is a trade result, so Flush can replace that body with a refusal.
bool IsResultId(std::int16_t id) { return id == kSimMsgOrderResult || id == kSimMsgCloseResult; }

}  // namespace

// Layout: bill id in bytes 0 to 11, price in 12 to 19, status in 20 and 21, error code in 22 and
// 23. A shorter id is padded with the zeros of the initial fill; a longer one is cut at 12 bytes
// and has no terminator.
QByteArray SimEncodeTradeResult(const SimTradeResult& result) {
  QByteArray b(kSimTradeResultSize, '\0');
  std::memcpy(b.data(), result.BillId.data(), std::min<std::size_t>(result.BillId.size(), 12));
  // The price travels as its raw bit pattern, so no digits are lost. For 1.5 the pattern is
  // 0x3FF8000000000000, which puts F8 in byte 18 and 3F in byte 19.
  quint64 bits = 0;
  static_assert(sizeof bits == sizeof result.Price);
  std::memcpy(&bits, &result.Price, sizeof bits);
  qToLittleEndian<quint64>(bits, b.data() + 12);
  qToLittleEndian<qint16>(result.Status, b.data() + 20);
  qToLittleEndian<quint16>(result.ErrorCode, b.data() + 22);
  return b;
}

// A record that cannot be written is logged and gives an empty body; callers still send their
// frame with it.
QByteArray SimRecordBody(const TPersistent& record) {
  TSerializerObj s;
  try {
    s.WriteObject(&record);
  } catch (const std::exception& e) {
    qWarning("dexaro-sim: record not written: %s", e.what());
    return {};
  }
  const std::string_view bytes = s.WorkBytes();
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Reads a body into Record. On false the record's content must not be used, which is why callers
// return or keep their default refusal code.
bool SimReadRecord(const QByteArray& body, TPersistent& record) {
  TSerializerObj s;
  int64_t consumed = 0;
  try {
    if (!s.LoadObjectInPlace(&record, body.constData(), body.size(), consumed)) return false;
  } catch (const std::exception&) {
    return false;
  }
  // Bytes left over after the record make the whole body invalid.
  return consumed == body.size();
}

// Held by shared pointer, because the server's handlers keep a reference of their own: a callback
// that arrives late still finds the mutex and the detached flag.
struct SimDealing::Impl {
  Impl(SimServer& server, SimMarket& market, int endpoint)
      : server(server), market(market), endpoint(endpoint), book(market) {}

  // One frame to send.
  struct Out {
    int Conn = 0;
    // Zero marks a push: Flush looks up the push faults for such a frame.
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
    // Set by the client's ready notice and cleared again by each login; until then mails are
    // queued instead of sent.
    bool Ready = false;
  };

  SimServer& server;
  SimMarket& market;
  const int endpoint;

  // Not recursive. Frame, Connection, Quotes, WithOutbox and the public methods take it; the other
  // Impl methods that use shared state expect it to be held already.
  mutable std::mutex mu;
  // Once set, the entry points return before they touch the book, which refers to a market that
  // may be gone by then.
  bool detached = false;
  SimBook book;
  std::map<int, Session> sessions;  // logged-in connections
  // Faults wait in the order they were scripted: the first map is keyed by the id of the request,
  // the second by the id of the pushed frame.
  std::map<std::int16_t, std::deque<SimFault>> replyFaults, pushFaults;
  std::vector<SimLoginAttempt> logins;
  // Counts ready notices, not ready connections: a second notice on the same connection counts
  // again.
  int readyCount = 0;
  int subscription = 0;

  // --- Frames out -------------------------------------------------------------------

  static std::optional<SimFault> TakeFault(std::map<std::int16_t, std::deque<SimFault>>& faults, std::int16_t id) {
    const auto it = faults.find(id);
    if (it == faults.end() || it->second.empty()) return std::nullopt;
    // The copy is taken before the countdown, since pop_front destroys the original. With Times 2
    // the first use leaves 1 and the second reaches 0 and removes it. A fault with Times 0 is not
    // counted down: it stays in front until the script is cleared, and those behind it wait.
    SimFault f = it->second.front();
    if (it->second.front().Times > 0 && --it->second.front().Times == 0) it->second.pop_front();
    return f;
  }

  // Applies the parts of a fault that are set. Truncation comes last, so it also shortens a
  // scripted body; a 24-byte body cut by 4 keeps 20, and a cut longer than the body leaves it
  // empty.
  static void Mutate(Out& o, const SimFault& f) {
    if (f.MsgId) o.Id = *f.MsgId;
    if (f.Tag) o.Tag = *f.Tag;
    if (f.Body) o.Body = *f.Body;
    if (f.Mode != SimWriteMode::Whole) o.Mode = f.Mode;
    if (f.TruncateBy > 0) o.Body.chop(std::min<qsizetype>(f.TruncateBy, o.Body.size()));
  }

  // Sends the frames in order; Reply is the scripted fault of the request
  // they answer (its id, tag, body, write mode and truncation change the
  // first answer frame, its delay every answer frame). Pushes on the wire (tag 0) take their own
  // scripted faults.
  void Flush(Outbox& frames, const SimFault* reply) {
    bool first = true;
    for (Out& o : frames) {
      int delay = 0;
      if (o.Answer && reply) {
        delay = reply->DelayMs;
        if (first) Mutate(o, *reply);
        first = false;
      }
      // The tag is tested after the reply fault was applied, so a scripted tag decides whether the
      // push faults are consulted. Order results are answers with tag 0 and can take both kinds of
      // fault.
      if (o.Tag == 0)
        if (const auto pf = TakeFault(pushFaults, o.Id)) {
          // Drops this one frame; the rest of the outbox is still sent.
          if (pf->Silent) continue;
          // An error code has a meaning just for result pushes. It is applied before Mutate, so a
          // scripted body still replaces the refusal.
          if (pf->ErrorCode && IsResultId(o.Id)) {
            SimTradeResult refused{{}, 0, kSimStatusRefused, static_cast<std::uint16_t>(pf->ErrorCode)};
            o.Body = SimEncodeTradeResult(refused);
          }
          Mutate(o, *pf);
          // The longer delay wins: 100 ms from the reply and 300 ms from the push give 300, not
          // 400.
          delay = std::max(delay, pf->DelayMs);
        }
      server.Send(o.Conn, SimTradePayload(o.Tag, o.Id, o.Body), SimSendOptions{std::max(0, delay), o.Mode});
    }
    frames.clear();
  }

  // Queues an answer under the request's own tag, by which the terminal can match the two.
  static void Reply(Outbox& box, const Request& r, std::int16_t id, QByteArray body) {
    box.push_back({r.Conn, r.Tag, id, std::move(body), true});
  }
  static void ErrorReply(Outbox& box, const Request& r, int code) { Reply(box, r, kSimMsgError, CodeBody(code)); }
  // An order result pushed to the connection that sent the order.
  static void ResultPush(Outbox& box, const Request& r, std::int16_t id, const SimTradeResult& result) {
    // Tag 0 makes it a push on the wire, while the answer mark lets the fault scripted for the
    // order request reach it.
    box.push_back({r.Conn, 0, id, SimEncodeTradeResult(result), true});
  }
  static SimTradeResult Refused(int code) { return {{}, 0, kSimStatusRefused, static_cast<std::uint16_t>(code)}; }

  // An account may be logged in on several connections at once; the list is empty when it is on
  // none.
  std::vector<int> SessionsOf(std::string_view custId, bool readyOnly = false) const {
    std::vector<int> out;
    for (const auto& [conn, s] : sessions)
      if (GbkSameText(s.CustId, custId) && (!readyOnly || s.Ready)) out.push_back(conn);
    return out;
  }

  // These frames are not answers, so a fault scripted for the request that caused them leaves them
  // alone.
  void PushTo(Outbox& box, std::string_view custId, std::int16_t id, const QByteArray& body) {
    for (int conn : SessionsOf(custId)) box.push_back({conn, 0, id, body, false});
  }

  QByteArray CustomerBody(std::string_view custId) { return SimRecordBody(book.Customer(custId)); }

  // Sends a mail to each ready connection of the account, or leaves it in the book when there is
  // none, to be fetched at the next ready notice.
  void DeliverMail(Outbox& box, std::string_view custId, const TMailItem& mail) {
    const std::vector<int> ready = SessionsOf(custId, true);
    if (ready.empty()) {
      book.QueueMail(custId, mail);
      return;
    }
    const QByteArray body = SimRecordBody(mail);
    for (int conn : ready) box.push_back({conn, 0, kSimMsgMails, body, false});
  }

  // The frames for what an operation changed: the results (to the request's
  // connection, as ResultId pushes, unless the request is answered otherwise),
  // then the deltas, closed trades and account record to every connection of
  // the account, then its mails.
  void Apply(Outbox& box, const Request* r, std::int16_t resultId, const SimChanges& ch) {
    if (r && resultId != 0)
      for (const SimTradeResult& res : ch.Results) ResultPush(box, *r, resultId, res);
    if (!ch.OpenDelta.empty()) PushTo(box, ch.CustId, kSimMsgBillsDelta, SimListBody(ch.OpenDelta));
    if (!ch.PendDelta.empty()) PushTo(box, ch.CustId, kSimMsgPendDelta, SimListBody(ch.PendDelta));
    if (!ch.Closed.empty()) PushTo(box, ch.CustId, kSimMsgHistoryAppend, SimListBody(ch.Closed));
    // The changes carry just a flag, so the record is read from the book here, after the operation
    // has finished.
    if (ch.AccountChanged) PushTo(box, ch.CustId, kSimMsgCustomer, CustomerBody(ch.CustId));
    for (const TMailItem& m : ch.Mails) DeliverMail(box, ch.CustId, m);
  }

  // --- Requests ---------------------------------------------------------------------

  // The answer of a request that is refused with Code before anything is done.
  static void Refuse(Outbox& box, const Request& r, int code) {
    // A refusal must have the form the terminal expects for the request: a tagged trade result, a
    // result push or an error frame. In the default case an untagged request gets nothing, as an
    // answer with tag 0 would look like a push.
    switch (r.Id) {
      case kSimMsgCancelPending:
      case kSimMsgModify: Reply(box, r, kSimMsgDone, SimEncodeTradeResult(Refused(code))); break;
      case kSimMsgNewOrder: ResultPush(box, r, kSimMsgOrderResult, Refused(code)); break;
      case kSimMsgCloseOrder:
      case kSimMsgCloseAll: ResultPush(box, r, kSimMsgCloseResult, Refused(code)); break;
      case kSimMsgAccountRefresh:
      case kSimMsgClientReady: break;  // one-way, nothing to answer
      default:
        if (r.Tag != 0) ErrorReply(box, r, code);
        break;
    }
  }

  void Handle(const Request& r, Outbox& box) {
    // These requests work without a login, so they are handled before the session is looked up.
    switch (r.Id) {
      case kSimMsgProbe: Reply(box, r, kSimMsgProbe, {}); return;
      case kSimMsgLogin:
      case kSimMsgRelogin: Login(r, box); return;
      case kSimMsgRegister: Register(r, box); return;
      default: break;
    }
    const auto s = sessions.find(r.Conn);
    if (s == sessions.end()) {
      // The code depends on the request: 20006 for a password change, 30006 for a trade, 50001 for
      // the rest.
      Refuse(
          box, r,
          r.Id == kSimMsgChangePassword ? kSimErrPasswordChange : (IsTrade(r.Id) ? kSimErrBadAccount : kSimErrRefused));
      return;
    }
    const std::string cust = s->second.CustId;
    switch (r.Id) {
      case kSimMsgChangePassword: ChangePassword(r, cust, box); break;
      case kSimMsgCustomer: {
        std::string id;
        // A connection may ask just for the account it is logged in as.
        if (!ReadIdText(r.Body, id) || !GbkSameText(id, cust)) return ErrorReply(box, r, kSimErrRefused);
        Reply(box, r, kSimMsgCustomer, CustomerBody(cust));
        break;
      }
      case kSimMsgAccountRefresh: {
        std::string id;
        if (!ReadIdText(r.Body, id) || !GbkSameText(id, cust)) return;
        // The refresh has no reply of its own: the account record and then the full list of open
        // positions go as pushes, to the asking connection alone. A scripted reply fault alters
        // the account record, the first of the two.
        box.push_back({r.Conn, 0, kSimMsgCustomer, CustomerBody(cust), true});
        TCustBill_Query q;
        q.BillState = kSimBillOpen;
        box.push_back({r.Conn, 0, kSimMsgBillsFull, SimListBody(book.QueryBills(cust, q)), true});
        break;
      }
      case kSimMsgCompany: {
        std::string id;
        const SimAccount* a = book.Find(cust);
        // Besides the root company, an account may read just its own.
        if (!ReadIdText(r.Body, id) || !a || !(GbkSameText(id, kSimRootCompId) || GbkSameText(id, a->Customer.CompId)))
          return ErrorReply(box, r, kSimErrRefused);
        const TCompanyItem* c = book.Company(id);
        if (!c) return ErrorReply(box, r, kSimErrRefused);
        Reply(box, r, kSimMsgCompany, SimRecordBody(*c));
        break;
      }
      case kSimMsgProducts: Reply(box, r, kSimMsgProducts, SimListBody(book.Products())); break;
      case kSimMsgSysParams: Reply(box, r, kSimMsgSysParams, SimListBody(book.SysParams())); break;
      case kSimMsgCompParams: {
        std::string id;
        if (!ReadIdText(r.Body, id) || !book.Company(id)) return ErrorReply(box, r, kSimErrRefused);
        Reply(box, r, kSimMsgCompParams, SimListBody(book.CompParams(id)));
        break;
      }
      case kSimMsgCancelPending:
      case kSimMsgModify: {
        TCustBillItem bill;
        if (!SimReadRecord(r.Body, bill)) return Refuse(box, r, kSimErrBadOrder);
        const SimChanges ch = r.Id == kSimMsgModify ? book.Modify(cust, bill) : book.CancelPending(cust, bill);
        // The result is the tagged reply and goes ahead of the deltas. Apply then gets no request,
        // as it would otherwise push the same result a second time.
        Reply(box, r, kSimMsgDone,
              SimEncodeTradeResult(ch.Results.empty() ? Refused(kSimErrBadOrder) : ch.Results.front()));
        Apply(box, nullptr, 0, ch);
        break;
      }
      case kSimMsgNewOrder:
      case kSimMsgCloseOrder: {
        TCustBillItem bill;
        if (!SimReadRecord(r.Body, bill)) return Refuse(box, r, kSimErrBadOrder);
        const bool open = r.Id == kSimMsgNewOrder;
        // Here the results go out as pushes, so Apply gets the request and the id to push them
        // under.
        Apply(box, &r, open ? kSimMsgOrderResult : kSimMsgCloseResult,
              open ? book.NewOrder(cust, bill) : book.CloseOrder(cust, bill));
        break;
      }
      case kSimMsgCloseAll: {
        std::string id;
        if (!ReadIdText(r.Body, id) || !GbkSameText(id, cust)) return Refuse(box, r, kSimErrBadAccount);
        Apply(box, &r, kSimMsgCloseResult, book.CloseAll(cust));
        break;
      }
      case kSimMsgFundSummary:
      case kSimMsgFunds: {
        TCustFund_Query q;
        // An empty id in the query stands for the caller's own account. The book is asked with the
        // session's id in either case.
        if (!SimReadRecord(r.Body, q) || !(q.CustId.empty() || GbkSameText(q.CustId, cust)))
          return ErrorReply(box, r, kSimErrRefused);
        Reply(
            box, r, r.Id,
            r.Id == kSimMsgFunds ? SimListBody(book.QueryFunds(cust, q)) : SimListBody(book.QueryFundSummary(cust, q)));
        break;
      }
      case kSimMsgQueryBills:
      case kSimMsgHistory: {
        TCustBill_Query q;
        if (!SimReadRecord(r.Body, q) || !(q.CustId.empty() || GbkSameText(q.CustId, cust)))
          return ErrorReply(box, r, kSimErrRefused);
        Reply(box, r, r.Id,
              r.Id == kSimMsgHistory ? SimListBody(book.QueryHistory(cust, q)) : SimListBody(book.QueryBills(cust, q)));
        break;
      }
      case kSimMsgClientReady: {
        ++readyCount;
        sessions[r.Conn].Ready = true;
        // Taking the mails empties the queue, so the account's other connections do not get them
        // again.
        for (const TMailItem& m : book.TakeUndelivered(cust))
          box.push_back({r.Conn, 0, kSimMsgMails, SimRecordBody(m), true});
        break;
      }
      default:
        if (r.Tag != 0) ErrorReply(box, r, kSimErrRefused);
        break;
    }
  }

  // Picks the refusal code for requests sent before a login.
  static bool IsTrade(std::int16_t id) {
    return id == kSimMsgNewOrder || id == kSimMsgCloseOrder || id == kSimMsgCloseAll || id == kSimMsgCancelPending ||
           id == kSimMsgModify;
  }

  void Login(const Request& r, Outbox& box) {
    TCustomerItem rec;
    SimLoginAttempt attempt;
    attempt.Connection = r.Conn;
    attempt.MsgId = r.Id;
    // Stands when the record cannot be read, so such an attempt is logged with this code too.
    int code = kSimErrLoginRefused;
    if (SimReadRecord(r.Body, rec)) {
      // Kept short: a hostile record may carry texts of any length.
      attempt.CustId = rec.CustId.substr(0, kSimMaxIdText);
      attempt.Hash = rec.password.substr(0, kSimMaxIdText);
      attempt.AccountType = rec.itype;
      code = book.CheckLogin(rec);
    }
    attempt.Code = code;
    // Logged before the refusal returns, so failed attempts are kept as well. The 1001st entry
    // pushes out the oldest.
    logins.push_back(attempt);
    if (logins.size() > 1000) logins.erase(logins.begin());
    if (code != 0) return ErrorReply(box, r, code);
    const SimAccount* a = book.Find(rec.CustId);
    // The session keeps the id as the book spells it, not as the terminal sent it.
    const std::string cust = a ? a->Customer.CustId : rec.CustId;
    // A connection that was logged in as another account leaves it.
    const auto old = sessions.find(r.Conn);
    // Copied now, because the next statement overwrites the session it comes from.
    const std::string previous = old == sessions.end() ? std::string() : old->second.CustId;
    sessions[r.Conn] = Session{cust, false};
    // The check must follow the replacement of the session, or this connection would still count
    // for the previous account and leave it online. Another connection of that account keeps it
    // online.
    if (!previous.empty() && !GbkSameText(previous, cust) && SessionsOf(previous).empty()) book.SetOnline(previous, false);
    book.SetOnline(cust, true);
    Reply(box, r, kSimMsgLoggedIn, {});
  }

  // Answers with the new account's record but opens no session; the terminal still has to log in.
  void Register(const Request& r, Outbox& box) {
    TCustomerItem rec;
    if (!SimReadRecord(r.Body, rec)) return ErrorReply(box, r, kSimErrRegisterUnknown);
    TCustomerItem created;
    const int code = book.Register(rec, created);
    if (code != 0) return ErrorReply(box, r, code);
    Reply(box, r, kSimMsgDone, SimRecordBody(created));
  }

  void ChangePassword(const Request& r, const std::string& cust, Outbox& box) {
    std::string id, hash;
    // The body holds two 20-byte fields, the id at offset 0 and the hash at offset 21; byte 20
    // between them is not read. Each text needs its NUL inside the field, so 19 bytes is the
    // longest.
    if (r.Body.size() != kSimPasswordBodySize || !ReadFixedText(r.Body.constData(), 20, id) ||
        !ReadFixedText(r.Body.constData() + 21, 20, hash) || !GbkSameText(id, cust))
      return ErrorReply(box, r, kSimErrPasswordChange);
    const int code = book.ChangePassword(cust, hash);
    // The book's own code is replaced, so the terminal sees one code for any failed change.
    if (code != 0) return ErrorReply(box, r, kSimErrPasswordChange);
    Reply(box, r, kSimMsgDone, {});
  }

  // --- Entry points -----------------------------------------------------------------

  void Frame(const SimFrame& f) {
    // Frames for other endpoints and payloads that do not parse are dropped before the lock is
    // taken.
    if (f.Endpoint != endpoint) return;
    const auto m = SimParseTrade(f.Payload);
    if (!m) return;
    const Request r{f.Connection, m->Tag, m->MsgId, m->Body};
    std::lock_guard lock(mu);
    if (detached) return;
    const std::optional<SimFault> fault = TakeFault(replyFaults, r.Id);
    // A silent fault skips the handling too, so the book stays as it was, as if the request had
    // been lost on its way.
    if (fault && fault->Silent) return;
    Outbox box;
    try {
      // A scripted error refuses the request without running it, in the form Refuse chooses for
      // its id.
      if (fault && fault->ErrorCode) Refuse(box, r, fault->ErrorCode);
      else Handle(r, box);
    } catch (const std::bad_alloc&) {
      // The half-built answer is thrown away, so the terminal gets the refusal alone.
      box.clear();
      Refuse(box, r, kSimErrRefused);
    }
    // Sent while the lock is still held, so frames go to the server in the same order as the
    // changes they report.
    Flush(box, fault ? &*fault : nullptr);
  }

  void Connection(int conn, bool connected) {
    // A new connection needs no entry; its session starts with the login.
    if (connected) return;
    std::lock_guard lock(mu);
    if (detached) return;
    const auto it = sessions.find(conn);
    if (it == sessions.end()) return;
    const std::string cust = it->second.CustId;
    // Erased before the count, so this connection no longer keeps the account online. The id was
    // copied first, since erasing destroys it.
    sessions.erase(it);
    if (SessionsOf(cust).empty()) book.SetOnline(cust, false);
  }

  // Runs on each market step. There is no request here, so order results in the changes are not
  // sent; the deltas and closed trades tell the terminals.
  void Quotes(const std::vector<SimQuote>& quotes) {
    std::lock_guard lock(mu);
    if (detached) return;
    Outbox box;
    for (const SimChanges& ch : book.OnQuotes(quotes)) Apply(box, nullptr, 0, ch);
    Flush(box, nullptr);
  }

  // Runs Fn under the lock with an outbox that is sent afterwards.
  template <class F>
  void WithOutbox(F&& fn) {
    // Fn runs with the lock held and must use the Impl directly: calling a public method that
    // locks would deadlock.
    std::lock_guard lock(mu);
    if (detached) return;
    Outbox box;
    fn(box);
    Flush(box, nullptr);
  }
};

SimDealing::SimDealing(SimServer& server, SimMarket& market, int endpoint)
    : m_Impl(std::make_shared<Impl>(server, market, endpoint)), m_Server(server) {
  // A welcome mail waits for each demo account's first ready notice.
  for (const char* id : {kSimPracticeCustId, kSimLiveCustId})
    m_Impl->book.QueueMail(
        id, m_Impl->book.MakeMail(id, "欢迎使用 Dexaro"_gbk, "这是模拟交易服务器。行情与成交均为模拟数据。"_gbk));
  // A weak pointer, so the subscription does not keep the Impl alive; a call after its end finds
  // nothing and does nothing.
  std::weak_ptr<Impl> weak = m_Impl;
  m_Impl->subscription = market.Subscribe([weak](const std::vector<SimQuote>& quotes) {
    if (auto impl = weak.lock()) impl->Quotes(quotes);
  });
}

SimDealing::~SimDealing() {
  // Waits for a market step in progress, so no subscriber runs afterwards.
  m_Impl->market.Unsubscribe(m_Impl->subscription);
  // Handlers are removed just when Attach set them, so those someone else installed stay in place.
  if (m_Attached) {
    m_Server.SetHandler({});
    m_Server.SetConnectionHandler({});
  }
  // Taken after unsubscribing: a market step in progress may be waiting for this lock in Quotes,
  // and holding it while waiting for that step would deadlock.
  std::lock_guard lock(m_Impl->mu);
  m_Impl->detached = true;
}

void SimDealing::Attach() {
  // The handlers own the Impl, so one still running while the dealing object is destroyed keeps
  // valid memory and then sees the detached flag.
  std::shared_ptr<Impl> impl = m_Impl;
  m_Server.SetHandler([impl](SimServer&, const SimFrame& f) { impl->Frame(f); });
  m_Server.SetConnectionHandler([impl](SimServer&, int conn, int endpoint, bool connected) {
    if (endpoint == impl->endpoint) impl->Connection(conn, connected);
  });
  m_Attached = true;
}

// The same path as an attached server's frames, for use by a caller that has its own handler.
void SimDealing::HandleFrame(const SimFrame& frame) { m_Impl->Frame(frame); }

// Does not check the endpoint, unlike the handler set by Attach; the caller passes connections of
// this endpoint.
void SimDealing::HandleConnection(int connection, bool connected) { m_Impl->Connection(connection, connected); }

// The key is the request's id, not the answer's: a fault for a new order goes under
// kSimMsgNewOrder although its result leaves as kSimMsgOrderResult.
void SimDealing::ScriptReply(std::int16_t requestId, const SimFault& fault) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->replyFaults[requestId].push_back(fault);
}

// Faults for one id are used in the order they were added.
void SimDealing::ScriptPush(std::int16_t pushId, const SimFault& fault) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->pushFaults[pushId].push_back(fault);
}

void SimDealing::ClearScript() {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->replyFaults.clear();
  m_Impl->pushFaults.clear();
}

void SimDealing::PushCustomer(std::string_view custId) {
  m_Impl->WithOutbox(
      [&](Impl::Outbox& box) { m_Impl->PushTo(box, custId, kSimMsgCustomer, m_Impl->CustomerBody(custId)); });
}

void SimDealing::PushCompany(std::string_view custId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    const SimAccount* a = m_Impl->book.Find(custId);
    // An unknown account or company leaves the pointer null, and nothing is sent.
    const TCompanyItem* c = a ? m_Impl->book.Company(a->Customer.CompId) : nullptr;
    if (c) m_Impl->PushTo(box, custId, kSimMsgCompany, SimRecordBody(*c));
  });
}

void SimDealing::PushBills(std::string_view custId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    TCustBill_Query q;
    // Asks for open positions alone; the frame carries the full list, not a delta.
    q.BillState = kSimBillOpen;
    m_Impl->PushTo(box, custId, kSimMsgBillsFull, SimListBody(m_Impl->book.QueryBills(custId, q)));
  });
}

void SimDealing::PushPendBills(std::string_view custId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    TCustBill_Query q;
    q.BillState = kSimBillPending;
    m_Impl->PushTo(box, custId, kSimMsgPendFull, SimListBody(m_Impl->book.QueryBills(custId, q)));
  });
}

void SimDealing::PushHistory(std::string_view custId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    m_Impl->PushTo(box, custId, kSimMsgHistory, SimListBody(m_Impl->book.QueryHistory(custId, TCustBill_Query{})));
  });
}

// Goes to each logged-in connection, whether or not it has sent its ready notice. The body is
// built once and shared by the frames.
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

void SimDealing::PushMail(std::string_view custId, std::string_view subject, std::string_view content) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    // An empty id addresses every account of the book, including those offline, whose mails then
    // wait in the queue.
    const std::vector<std::string> ids =
        custId.empty() ? m_Impl->book.AccountIds() : std::vector<std::string>{std::string(custId)};
    for (const std::string& id : ids) {
      // Skips an unknown id before a mail is made for it.
      if (!m_Impl->book.Find(id)) continue;
      m_Impl->DeliverMail(box, id, m_Impl->book.MakeMail(id, subject, content));
    }
  });
}

// Sends the notice and nothing more: the session remains until the connection closes or logs in
// again.
void SimDealing::ForceLogoff(std::string_view custId) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) { m_Impl->PushTo(box, custId, kSimMsgForcedLogoff, {}); });
}

// The body is sent as given, without a check that it fits the id, so malformed pushes can be tried
// on a terminal.
void SimDealing::PushRaw(std::string_view custId, std::int16_t msgId, const QByteArray& body) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) { m_Impl->PushTo(box, custId, msgId, body); });
}

// Changes the book without telling the terminals; they see the new value when they next ask for
// the company parameters.
void SimDealing::SetCompParam(std::string_view symbol, bool canTrade) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetCompParam(symbol, canTrade);
}

// Sends nothing by itself; PushSysParams brings the new value to terminals already logged in.
void SimDealing::SetSysParam(std::string_view paramId, std::string_view value, int state) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetSysParam(paramId, value, state);
}

void SimDealing::SetTradingHalted(bool on) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetTradingHalted(on);
}

void SimDealing::SetRegistrationOpen(bool on) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetRegistrationOpen(on);
}

void SimDealing::Deposit(std::string_view custId, double amount) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    // A positive amount gets the deposit text, any other the withdrawal text. Apply then sends
    // whatever the book reports as changed.
    const SimChanges ch = m_Impl->book.Deposit(custId, amount, amount > 0 ? "入金"_gbk : "出金"_gbk);
    m_Impl->Apply(box, nullptr, 0, ch);
  });
}

void SimDealing::SetAccountRights(std::string_view custId, int canTrade, int canFund) {
  m_Impl->WithOutbox([&](Impl::Outbox& box) {
    SimAccount* a = m_Impl->book.Find(custId);
    if (!a) return;
    // The rights are written straight into the stored record, so the push that follows, built from
    // the same record, already shows them.
    a->Customer.bCanTrade = canTrade;
    a->Customer.bCanFund = canFund;
    m_Impl->PushTo(box, custId, kSimMsgCustomer, m_Impl->CustomerBody(custId));
  });
}

void SimDealing::SetClock(SimBook::Clock now) {
  std::lock_guard lock(m_Impl->mu);
  m_Impl->book.SetClock(std::move(now));
}

// Returns a copy made under the lock, so the caller can read it while the book goes on changing.
TCustomerItem SimDealing::Customer(std::string_view custId) {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->book.Customer(custId);
}

std::vector<TCustBillItem> SimDealing::Positions(std::string_view custId) {
  std::lock_guard lock(m_Impl->mu);
  TCustBill_Query q;
  q.BillState = kSimBillOpen;
  return m_Impl->book.QueryBills(custId, q);
}

std::vector<TCustBillItem> SimDealing::PendingOrders(std::string_view custId) {
  std::lock_guard lock(m_Impl->mu);
  TCustBill_Query q;
  q.BillState = kSimBillPending;
  return m_Impl->book.QueryBills(custId, q);
}

std::vector<TCustHistoryItem> SimDealing::History(std::string_view custId) {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->book.QueryHistory(custId, TCustBill_Query{});
}

std::vector<TCustFundItem> SimDealing::Funds(std::string_view custId) {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->book.QueryFunds(custId, TCustFund_Query{});
}

// A snapshot, oldest attempt first.
std::vector<SimLoginAttempt> SimDealing::LoginAttempts() const {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->logins;
}

std::vector<int> SimDealing::Sessions(std::string_view custId) const {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->SessionsOf(custId);
}

int SimDealing::ReadyCount() const {
  std::lock_guard lock(m_Impl->mu);
  return m_Impl->readyCount;
}
