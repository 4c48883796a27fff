/*
 * Keeps the accounts of a simulated dealing server in memory and applies logins, orders and price
 * movements to them. A trading call checks the request, changes the account's lists and returns a
 * SimChanges with the result and the changed bills, for the caller to pass on. Prices come from
 * the market through Price; Revalue works out one bill and RevalueAccount the account totals, so
 * the latter must follow a change of positions or balance. AddFund books the money movements,
 * including the profit of a close. OnQuotes fills pending orders, closes positions at their levels
 * and liquidates accounts short of equity, through the same ClosePosition that client orders use.
 */
#include "simulator/SimBook.h"

#include "simulator/SimAccounts.h"

#include "foundation/FrameCompression.h"
#include "foundation/GbkText.h"
#include "foundation/TextUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/DateTimeUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

namespace {

// Map keys are upper-cased so that a lookup ignores case, in line with the GbkSameText comparisons
// elsewhere. Every access to the account and override maps has to go through it.
std::string Key(std::string_view text) { return GbkUpperCase(text); }

double Round2(double x) { return RoundToDecimals(x, 2); }

bool Finite(double x) { return std::isfinite(x); }

// A level (stop, limit, entry) is a finite price, 0 meaning none.
bool ValidLevel(double x) { return Finite(x) && x >= 0; }

// Prices are compared with a margin far below one pip, so that a level on
// its bound (after the terminal's own rounding) is accepted.
double Slack(double unit) { return std::fabs(unit) * 1e-6 + 1e-12; }

// Accepts exactly 16 lower-case hexadecimal digits. ChangePassword uses it to refuse a text that
// does not have the form of a hash.
bool IsHash(std::string_view text) {
  if (text.size() != 16) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Totals are summed in 64 bits and limited here instead of wrapping round: 3000000000 becomes
// 2147483647.
std::int32_t ToInt(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// Amount keeps the size at opening while closed parts add up in CloseAmount: 300000 opened and
// 100000 closed leave 200000 open.
std::int64_t OpenAmount(const TCustBillItem& b) {
  return static_cast<std::int64_t>(b.Amount) - static_cast<std::int64_t>(b.CloseAmount);
}

bool IsBuy(const TCustBillItem& b) { return b.itype == 1; }

// Any other type of a pending bill is handled as a limit entry; NewOrder admits nothing but "ES"
// and "EL" to that list.
bool IsStopEntry(const TCustBillItem& b) { return GbkSameText(b.stype, "ES"); }

TSYSParamItem Param(const char* id, const std::string& value) {
  TSYSParamItem p;
  p.ParamId = id;
  p.ParamValue = value;
  p.State = 1;
  return p;
}

// Drops the oldest entries from the front: a list of 103 with a maximum of 100 loses its first
// three. References into the list do not survive this.
template <class T>
void Cap(std::vector<T>& list, std::size_t max) {
  if (list.size() > max) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - max));
}

}  // namespace

// The clock is set in the initialiser list because AddAccount, called in the body, already stamps
// times with it.
SimBook::SimBook(const SimMarket& market) : m_Market(market), m_Clock([] { return NowDateTime(); }) {
  TCompanyItem root;
  root.CompId = kSimRootCompId;
  root.CName = "Dexaro 模拟交易中心"_gbk;
  root.ShortName = "Dexaro";
  root.Address = "本地测试环境"_gbk;
  root.Tel = "000-0000000";
  root.Email = "service@dexaro.invalid";
  root.HomePage = "https://dexaro.invalid/";
  root.Grade = 0;
  root.state = 1;
  root.Online = 1;
  root.QtyList = kSimOwnQtyList;
  m_Companies.push_back(root);

  TCompanyItem own;
  own.CompId = kSimOwnCompId;
  own.PCompID = kSimRootCompId;
  own.CName = "Dexaro 演示经纪"_gbk;
  own.ShortName = "Dexaro Demo";
  own.Address = "本地测试环境"_gbk;
  own.Tel = "000-0000001";
  own.Email = "desk@dexaro.invalid";
  own.HomePage = "https://dexaro.invalid/demo";
  own.Linker = "交易部"_gbk;
  own.Grade = 1;
  own.state = 1;
  own.Online = 1;
  own.QtyList = kSimOwnQtyList;
  own.OrderIdPrefix = kSimOrderIdPrefix;
  own.CustIdPrefix = "8";
  m_Companies.push_back(own);

  // The server's clock is the local wall clock, so its time zone is the local one.
  m_Params.push_back(Param("ServerTimeZone", std::to_string(LocalTimeZoneHours())));
  m_Params.push_back(Param("PendBillUseMrg", "0"));
  m_Params.push_back(Param("BatchCloseAll", "1"));
  m_Params.push_back(Param("DisablePendBill", "0"));
  m_Params.push_back(Param("SYSBalancePF", ""));
  // OnQuotes reads this as a percentage: an account whose equity falls below 70 % of its used
  // margin loses all its positions.
  m_Params.push_back(Param("Account_ForceSell", "70"));

  // The opening balances go through AddAccount, so each start account begins with a deposit row in
  // its fund list.
  AddAccount(kSimPracticeCustId, PasswordHash(kSimPracticePassword), 0, kSimPracticeStartBalance,
             "模拟客户"_gbk);
  AddAccount(kSimLiveCustId, PasswordHash(kSimLivePassword), 1, kSimLiveStartBalance, "实盘客户"_gbk);
  m_NextRegistered = kSimFirstRegisteredId;
}

// An empty function brings back the wall clock, so Now has something to call in every case. Times
// already stamped are not changed.
void SimBook::SetClock(Clock now) {
  m_Clock = now ? std::move(now) : Clock([] { return NowDateTime(); });
}

double SimBook::Now() const { return m_Clock(); }

// --- Reference data ------------------------------------------------------------

const TCompanyItem* SimBook::Company(std::string_view compId) const {
  // The result points into m_Companies and is valid only as long as that list is not altered; null
  // when the id is unknown.
  for (const TCompanyItem& c : m_Companies)
    if (GbkSameText(c.CompId, compId)) return &c;
  return nullptr;
}

// Joins the fixed product data with the current prices, converted to account currency by the same
// rates the book trades with.
std::vector<TProductItem> SimBook::Products() const {
  std::vector<TProductItem> out;
  for (const SimProduct& p : m_Market.Products()) {
    TProductItem r;
    r.Symbol = p.Symbol;
    r.DSymbol = p.DSymbol;
    r.sName = p.Name;
    r.Currency = p.Currency;
    r.DesCurency = p.DesCurency;
    r.Digit = p.Digit;
    r.dUnit = p.dUnit;
    r.Pips = p.Pips;
    r.itype = p.itype;
    r.RefSymbol = p.RefSymbol;
    r.CurrRefSymbol = p.CurrRefSymbol;
    r.DAmount = p.DAmount;
    r.StopPips = p.StopPips;
    r.LimitPips = p.LimitPips;
    r.HangPips = p.HangPips;
    r.Seq = p.Seq;
    const int tradable = p.Tradable ? 1 : 0;
    r.State = tradable;
    r.CanTrade = tradable;
    r.bCanOpen = tradable;
    r.bCanClose = tradable;
    // With a leverage of 100 the margin rate is 0.01 of the traded value.
    r.FMrgRate = 1.0 / kSimAccountLeverage;
    Priced pr;
    // A product without a usable price is still listed, with its price and rate fields left at
    // their initial values.
    if (Price(p.Symbol, pr)) {
      r.Bid = pr.Quote.Bid;
      r.Ask = pr.Quote.Ask;
      r.Rate = RoundToDecimals(ProfitRate(pr), 4);
      r.MRate = RoundToDecimals(MarginRate(pr), p.Digit);
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TCompParamItem> SimBook::CompParams(std::string_view compId) const {
  std::vector<TCompParamItem> out;
  // Only the own company has parameters; any other id gets an empty list. Products that are not
  // tradable are left out below.
  if (!GbkSameText(compId, kSimOwnCompId)) return out;
  for (const SimProduct& p : m_Market.Products()) {
    if (!p.Tradable) continue;
    TCompParamItem r;
    r.CompId = kSimOwnCompId;
    r.Symbol = p.Symbol;
    r.CanTrade = CompanyAllows(p.Symbol) ? 1 : 0;
    out.push_back(std::move(r));
  }
  return out;
}

// A symbol without an override is allowed, so the map holds exceptions only.
bool SimBook::CompanyAllows(std::string_view symbol) const {
  const auto it = m_CompOverrides.find(Key(symbol));
  return it == m_CompOverrides.end() || it->second;
}

// Takes effect for the next new order. Closing does not ask CompanyAllows, so positions in a
// blocked symbol can still be closed.
void SimBook::SetCompParam(std::string_view symbol, bool canTrade) { m_CompOverrides[Key(symbol)] = canTrade; }

// Replaces the first parameter of that id, ignoring case, or appends a new one. OnQuotes looks its
// parameter up on every call, so a change there works from the next quotes on.
void SimBook::SetSysParam(std::string_view paramId, std::string_view value, int state) {
  for (TSYSParamItem& p : m_Params)
    if (GbkSameText(p.ParamId, paramId)) {
      p.ParamValue = std::string(value);
      p.State = state;
      return;
    }
  TSYSParamItem p;
  p.ParamId = std::string(paramId);
  p.ParamValue = std::string(value);
  p.State = state;
  m_Params.push_back(std::move(p));
}

// --- Prices --------------------------------------------------------------------

bool SimBook::Price(std::string_view symbol, Priced& out) const {
  // The result may be used only on true, since Product and Quote can already be filled when the
  // test below fails. Zero, negative and non-finite prices are refused, which lets the rate
  // methods divide by Ask without a test of their own.
  out.Product = m_Market.FindProduct(symbol);
  if (!out.Product || !m_Market.Quote(symbol, out.Quote)) return false;
  return Finite(out.Quote.Bid) && Finite(out.Quote.Ask) && out.Quote.Bid > 0 && out.Quote.Ask > 0;
}

// The dollar value of one unit of the other currency in a dollar pair: the bid when quoted in
// dollars, else the reciprocal of the ask, so an ask of 125 gives 0.008. A cross or a symbol
// without price gives 0.
double SimBook::UsdPrice(std::string_view symbol) const {
  Priced p;
  if (!Price(symbol, p)) return 0;
  if (p.Product->itype == kSimQuotedInUsd) return p.Quote.Bid;
  if (p.Product->itype == kSimBaseIsUsd) return 1.0 / p.Quote.Ask;
  return 0;
}

double SimBook::MidPrice(std::string_view symbol) const {
  Priced p;
  if (!Price(symbol, p)) return 0;
  return (p.Quote.Bid + p.Quote.Ask) / 2;
}

// Turns a profit in the product's quote currency into dollars. A cross has no dollar side, so the
// rate comes from the pair named in RefSymbol and is 0 when that pair has no price.
double SimBook::ProfitRate(const Priced& p) const {
  switch (p.Product->itype) {
    case kSimBaseIsUsd: return 1.0 / p.Quote.Ask;
    case kSimCross: return UsdPrice(p.Product->RefSymbol);
    default: return 1;
  }
}

// The dollar value of one unit of the base currency, used for margin. It is taken at the middle
// price, so that buying and selling need the same margin; for a cross it comes from CurrRefSymbol.
double SimBook::MarginRate(const Priced& p) const {
  switch (p.Product->itype) {
    case kSimBaseIsUsd: return 1;
    case kSimCross: return MidPrice(p.Product->CurrRefSymbol);
    default: return (p.Quote.Bid + p.Quote.Ask) / 2;
  }
}

// Covers just the part still open: 100000 units at a rate of 1.1 and a leverage of 100 need 1100.
// A leverage of 0 or less counts as 1, which asks for the full value.
double SimBook::Margin(const TCustBillItem& bill, const Priced& p, const SimAccount& account) const {
  const int leverage = account.Customer.Leverage > 0 ? account.Customer.Leverage : 1;
  return static_cast<double>(OpenAmount(bill)) * MarginRate(p) / leverage;
}

// Without a price the bill keeps its last values. The used margin is not touched here: it is fixed
// at opening and reduced only by closing.
void SimBook::Revalue(TCustBillItem& bill) const {
  Priced p;
  if (!Price(bill.Symbol, p)) return;
  // A pending bill has no profit yet; its ClosePrice carries the market price it would open at,
  // the opposite side from an open position.
  if (bill.State == kSimBillPending) {
    bill.ClosePrice = IsBuy(bill) ? p.Quote.Ask : p.Quote.Bid;
    return;
  }
  bill.ClosePrice = IsBuy(bill) ? p.Quote.Bid : p.Quote.Ask;
  // The difference is positive for a gain on either side. A buy from 1.1000 with the bid at 1.1025
  // gives 0.0025, which is 25 pips at a unit of 0.0001 and 250 on 100000 units at rate 1.
  const double d = IsBuy(bill) ? bill.ClosePrice - bill.OpenPrice : bill.OpenPrice - bill.ClosePrice;
  bill.pips = bill.dUnit > 0 ? SaturateToInt32(RoundHalfEven(d / bill.dUnit)) : 0;
  bill.MTMpl = static_cast<double>(OpenAmount(bill)) * ProfitRate(p) * d;
}

// Rebuilds the totals from the lists, so they cannot drift from the bills. Pending orders are not
// counted and tie up no margin.
void SimBook::RevalueAccount(SimAccount& account) const {
  double mtm = 0, used = 0;
  std::int64_t qty = 0, amount = 0;
  for (TCustBillItem& b : account.Positions) {
    Revalue(b);
    mtm += b.MTMpl;
    used += b.usedMrg;
    qty += static_cast<std::int64_t>(b.Qty) - b.CloseQty;
    amount += OpenAmount(b);
  }
  double netpl = 0;
  // Sums the history rows still held; the list is capped, so rows that were dropped no longer
  // count.
  for (const TCustHistoryItem& h : account.History) netpl += h.Netpl;
  TCustomerItem& c = account.Customer;
  c.Balance = Round2(c.Balance);
  c.MTMpl = Round2(mtm);
  // The unrounded sum goes in, so the cents are rounded once at the end and not for each position.
  c.Equity = Round2(c.Balance + mtm);
  c.usedMrg = Round2(used);
  c.usblMrg = Round2(c.Equity - c.usedMrg);
  // With an equity of 10000 and 1100 of used margin the scales are 11 and 89. An equity of 0 or
  // less gives 0 for both, which avoids a division by zero and a negative percentage.
  c.usedMrgScale = c.Equity > 0 ? Round2(c.usedMrg / c.Equity * 100) : 0;
  c.usblMrgScale = c.Equity > 0 ? Round2(c.usblMrg / c.Equity * 100) : 0;
  c.OpenTrades = ToInt(static_cast<std::int64_t>(account.Positions.size()));
  c.Qty = ToInt(qty);
  c.Amount = ToInt(amount);
  c.Netpl = Round2(netpl);
}

// --- Accounts --------------------------------------------------------------------

SimAccount& SimBook::AddAccount(const std::string& custId, const std::string& hash, int itype, double balance,
                                const std::string& firstName) {
  // Creates the entry when the key is new. An existing account would have its fields overwritten,
  // so callers pass an unused id, as Register makes sure with Find.
  SimAccount& a = m_Accounts[Key(custId)];
  TCustomerItem& c = a.Customer;
  c.CustId = custId;
  c.password = hash;
  c.itype = itype;
  c.CompId = kSimOwnCompId;
  c.FirstName = firstName;
  c.Currency = kSimAccountCurrency;
  c.UnitSize = kSimAccountUnitSize;
  c.Leverage = kSimAccountLeverage;
  c.DefaultQty = kSimAccountDefaultQty;
  c.bCanTrade = 1;
  c.bCanFund = itype == 1 ? 1 : 0;
  c.State = 1;
  c.dtOpen = Now();
  // The numeric id is set only when the text is a number; otherwise it keeps its initial value.
  std::int32_t numeric = 0;
  if (TryStrToInt(custId, numeric)) c.iCustId = numeric;
  // The customer fields have to be set before this, because the fund row copies id, company and
  // name from them. Booking the start balance as a deposit makes the fund rows add up to the
  // balance.
  if (balance != 0) AddFund(a, "DP", balance, "开户入金"_gbk, nullptr, 0);
  RevalueAccount(a);
  return a;
}

// Null for an empty or unknown id; callers test for that before they use the account.
SimAccount* SimBook::Find(std::string_view custId) {
  if (custId.empty()) return nullptr;
  const auto it = m_Accounts.find(Key(custId));
  return it == m_Accounts.end() ? nullptr : &it->second;
}

std::vector<std::string> SimBook::AccountIds() const {
  std::vector<std::string> ids;
  // Gives the id as it was assigned, not the upper-cased map key.
  for (const auto& [key, a] : m_Accounts) ids.push_back(a.Customer.CustId);
  return ids;
}

// The password field of the login must already hold the hash, since it is compared directly with
// the stored one. The tests run in a fixed order and the first that fails decides the code, so a
// disabled account is reported before a wrong password.
int SimBook::CheckLogin(const TCustomerItem& login) const {
  if (TrimView(login.CustId).empty()) return kSimErrAccountEmpty;
  const auto it = m_Accounts.find(Key(login.CustId));
  if (it == m_Accounts.end()) return kSimErrAccountMissing;
  const TCustomerItem& c = it->second.Customer;
  // A practice id is unknown to the live side and the other way round.
  if (login.itype != c.itype) return kSimErrAccountMissing;
  if (c.State != 1) return kSimErrAccountDisabled;
  if (c.password.empty() || !GbkSameText(login.password, c.password)) return kSimErrWrongPassword;
  return 0;
}

// Takes the hash, not the clear text, and leaves the stored one alone when the new one does not
// have the form of a hash.
int SimBook::ChangePassword(std::string_view custId, std::string_view newHash) {
  SimAccount* a = Find(custId);
  if (!a) return kSimErrAccountMissing;
  if (!IsHash(newHash)) return kSimErrPasswordChange;
  a->Customer.password = std::string(newHash);
  return 0;
}

// Opens practice accounts only. Every refusal happens before the account is created, and created
// is filled only on success.
int SimBook::Register(const TCustomerItem& request, TCustomerItem& created) {
  if (!m_RegistrationOpen || request.itype != 0) return kSimErrRegisterClosed;
  const std::string name = Trim(request.FirstName);
  if (name.empty()) return kSimErrRegisterNoName;
  // What the registration form allows, with room to spare; anything longer
  // is not a form's.
  struct Limit {
    // Holds references, which is enough because name and request outlive the loop. The maxima are
    // in bytes: 40 bytes hold 20 Chinese characters in GBK.
    const std::string& Text;
    std::size_t Max;
  };
  const Limit limits[] = {{name, 40},          {request.Area, 40},     {request.IDCard, 36},
                          {request.Email, 80}, {request.Address, 200}, {request.Tel, 40},
                          {request.Mobile, 40}};
  for (const Limit& l : limits)
    if (l.Text.size() > l.Max) return kSimErrRegisterUnknown;
  if (m_Accounts.size() >= static_cast<std::size_t>(kSimMaxAccounts)) return kSimErrRegisterUnknown;
  // A blank identity number is not compared, so several people may register without one. Otherwise
  // spaces around it and case make no difference.
  if (!Trim(request.IDCard).empty())
    for (const auto& [key, a] : m_Accounts)
      if (GbkSameText(Trim(a.Customer.IDCard), Trim(request.IDCard))) return kSimErrRegisterDuplicate;

  std::string id;
  // The counter moves on even when an id is taken, so the loop passes over occupied ids and does
  // not hand out an earlier one again.
  do {
    id = std::to_string(m_NextRegistered++);
  } while (Find(id));
  SimAccount& a = AddAccount(id, PasswordHash(id), 0, kSimPracticeStartBalance, name);
  TCustomerItem& c = a.Customer;
  // Just the personal details are taken from the request. Balance, leverage and rights come from
  // AddAccount, so a request cannot choose its own terms.
  c.Area = request.Area;
  c.IDCard = request.IDCard;
  c.Email = request.Email;
  c.Address = request.Address;
  c.Tel = request.Tel;
  c.Mobile = request.Mobile;
  for (TCustFundItem& f : a.Funds) f.CustName = name;
  created = c;
  return 0;
}

// An unknown id is ignored. Going offline leaves the last login time as it was.
void SimBook::SetOnline(std::string_view custId, bool online) {
  SimAccount* a = Find(custId);
  if (!a) return;
  a->Customer.bOnline = online ? 1 : 0;
  if (online) {
    a->Customer.dtLogin = Now();
    a->Customer.IPLogin = "127.0.0.1";
  } else {
    a->Customer.dtLogout = Now();
  }
}

// Brings the totals up to current prices before it returns a copy; an unknown id gives an empty
// record.
TCustomerItem SimBook::Customer(std::string_view custId) {
  SimAccount* a = Find(custId);
  if (!a) return {};
  RevalueAccount(*a);
  return a->Customer;
}

// Books one signed amount on the balance and records it with the balance before and after: 10000
// with a loss of 250 gives BEFAMOUNT 10000 and LASTAMOUNT 9750. A bill, when given, marks the row
// as automatic and supplies the trade's details. Equity is not updated here, so callers follow
// with RevalueAccount.
void SimBook::AddFund(SimAccount& account, std::string_view fundType, double amount, std::string_view description,
                      const TCustBillItem* bill, double closePrice) {
  TCustomerItem& c = account.Customer;
  TCustFundItem f;
  // One counter numbers fund rows, mails, bills and history rows, so a number is not shared
  // between these kinds.
  f.FID = m_NextFid++;
  f.CUSTID = c.CustId;
  f.CompId = c.CompId;
  f.CustName = c.FirstName;
  f.FUNDTYPE = std::string(fundType);
  f.STYPE = std::string(fundType);
  f.AMOUNT = Round2(amount);
  f.BEFAMOUNT = Round2(c.Balance);
  c.Balance = Round2(c.Balance + f.AMOUNT);
  f.LASTAMOUNT = c.Balance;
  f.DES = std::string(description);
  f.DTLOG = Now();
  f.ACTIVE = 1;
  f.AUTODO = bill ? 1 : 0;
  if (bill) {
    f.BILLID = bill->BillId;
    f.BILLTYPE = bill->stype;
    f.SYMBOL = bill->Symbol;
    f.ITYPE = bill->itype;
    f.QTY = bill->Qty;
    f.OPENPRICE = bill->OpenPrice;
    f.CLOSEPRICE = closePrice;
    f.DTOPEN = bill->dtOpen;
    f.DTCLOSE = f.DTLOG;
  }
  account.Funds.push_back(std::move(f));
  Cap(account.Funds, kSimMaxHistoryPerAccount);
}

// A negative amount is booked as a withdrawal. An unknown account, zero or a non-finite amount
// changes nothing and gives an empty result without a refusal code.
SimChanges SimBook::Deposit(std::string_view custId, double amount, std::string_view description) {
  SimChanges ch;
  SimAccount* a = Find(custId);
  if (!a || !Finite(amount) || amount == 0) return ch;
  ch.CustId = a->Customer.CustId;
  AddFund(*a, amount > 0 ? "DP" : "WH", amount, description, nullptr, 0);
  RevalueAccount(*a);
  ch.AccountChanged = true;
  return ch;
}

// Only builds the mail; the caller puts it into a SimChanges or hands it to QueueMail.
TMailItem SimBook::MakeMail(std::string_view custId, std::string_view subject, std::string_view content) {
  TMailItem m;
  m.FId = m_NextFid++;
  m.subject = std::string(subject);
  m.content = std::string(content);
  m.mailfrom = "系统管理员"_gbk;
  m.mailto = std::string(custId);
  m.dt = Now();
  m.dtStart = m.dt;
  m.dtEnd = m.dt + 30;
  m.state = 1;
  m.sendok = 1;
  return m;
}

// Holds a mail for a customer until TakeUndelivered. An unknown id drops it, and a full queue
// loses its oldest mail.
void SimBook::QueueMail(std::string_view custId, const TMailItem& mail) {
  if (SimAccount* a = Find(custId)) {
    a->Undelivered.push_back(mail);
    Cap(a->Undelivered, kSimMaxHistoryPerAccount);
  }
}

std::vector<TMailItem> SimBook::TakeUndelivered(std::string_view custId) {
  SimAccount* a = Find(custId);
  if (!a) return {};
  // Hands the list over and leaves an empty one in the same step, so a mail is given out once.
  return std::exchange(a->Undelivered, {});
}

// --- Trading ---------------------------------------------------------------------

std::string SimBook::NextBillId() {
  // Number 42 becomes "DX00000042". The remainder keeps the number at eight digits, so the id
  // stays at ten characters and fits its twelve-byte field; after 99999999 the count starts again
  // at 0.
  char id[24];
  std::snprintf(id, sizeof id, "%s%08lld", kSimOrderIdPrefix, static_cast<long long>(m_NextBill++ % 100000000));
  return id;
}

namespace {

// The common answer to a rejected request: one result without bill id or price, and no changed
// bills.
SimChanges Refusal(std::string_view custId, int code) {
  SimChanges ch;
  ch.CustId = std::string(custId);
  ch.Results.push_back({{}, 0, kSimStatusRefused, static_cast<std::uint16_t>(code)});
  return ch;
}

}  // namespace

// The first check that fails decides the code, and no bill is stored or number used before all
// have passed. The new bill takes name, company, symbol, unit and leverage from the book's own
// data and not from the order.
SimChanges SimBook::NewOrder(std::string_view custId, const TCustBillItem& order) {
  SimAccount* a = Find(custId);
  // An order may leave its account blank, but one that is named must be the account the request
  // came in for.
  if (!a || (!order.CustId.empty() && !GbkSameText(order.CustId, custId))) return Refusal(custId, kSimErrBadAccount);
  if (m_Halted) return Refusal(custId, kSimErrTradingHalted);
  const TCustomerItem& c = a->Customer;
  if (c.bCanTrade != 1 || c.State != 1) return Refusal(custId, kSimErrTradeRefused);
  Priced p;
  const SimProduct* product = m_Market.FindProduct(order.Symbol);
  if (!product || !product->Tradable || !CompanyAllows(order.Symbol)) return Refusal(custId, kSimErrBadProduct);
  if (order.itype != 0 && order.itype != 1) return Refusal(custId, kSimErrTradeType);
  const bool market = GbkSameText(order.stype, "MO");
  if (!market && !GbkSameText(order.stype, "ES") && !GbkSameText(order.stype, "EL"))
    return Refusal(custId, kSimErrTradeType);
  // The three figures must agree: 2 lots of 100000 must give an amount of 200000. The product is
  // taken in 64 bits so that large values cannot overflow into a match.
  if (order.Qty <= 0 || order.UnitSize <= 0 || order.Amount <= 0 ||
      static_cast<std::int64_t>(order.Qty) * order.UnitSize != order.Amount)
    return Refusal(custId, kSimErrBadQuantity);
  // The limit is counted in product lots; a DAmount below 1 is taken as 1, so the bound stays
  // positive.
  if (static_cast<double>(order.Amount) > kSimMaxOrderLots * std::max(1, product->DAmount))
    return Refusal(custId, kSimErrTradeLimit);
  if (!Price(order.Symbol, p)) return Refusal(custId, kSimErrNoPrice);
  if (!ValidLevel(order.Stop) || !ValidLevel(order.Limit)) return Refusal(custId, kSimErrBadOrder);
  // The texts an order carries along are kept with the bill: short ones only.
  if (order.AlertAlias.size() > kSimMaxOrderText || order.AlertEmail.size() > kSimMaxOrderText)
    return Refusal(custId, kSimErrBadOrder);

  const bool buy = order.itype == 1;
  const double unit = product->dUnit;
  const double slack = Slack(unit);
  TCustBillItem b;
  b.CustId = c.CustId;
  b.CustName = c.FirstName;
  b.CompId = c.CompId;
  b.Symbol = product->Symbol;
  b.itype = order.itype;
  b.stype = market ? "MO" : (IsStopEntry(order) ? "ES" : "EL");
  b.Qty = order.Qty;
  b.UnitSize = order.UnitSize;
  b.Amount = order.Amount;
  b.dUnit = unit;
  b.Leverage = c.Leverage;
  b.Stop = order.Stop;
  b.Limit = order.Limit;
  b.dtOpen = Now();
  b.validDt = order.validDt;
  b.AlertAlias = order.AlertAlias;
  b.AlertEmail = order.AlertEmail;

  SimChanges ch;
  ch.CustId = c.CustId;
  if (market) {
    // Stop and limit keep their least distance from the price the position closes at.
    const double close = buy ? p.Quote.Bid : p.Quote.Ask;
    // Example for a buy with the bid at 1.1000, a unit of 0.0001 and both distances at 5 pips: the
    // stop may be at most 1.0995 and the limit must be at least 1.1005. For a sell the signs turn
    // round and the ask counts.
    const double stopBound = buy ? close - product->StopPips * unit : close + product->StopPips * unit;
    const double limitBound = buy ? close + product->LimitPips * unit : close - product->LimitPips * unit;
    if (b.Stop != 0 && (buy ? b.Stop > stopBound + slack : b.Stop < stopBound - slack))
      return Refusal(custId, kSimErrPriceChanged);
    if (b.Limit != 0 && (buy ? b.Limit < limitBound - slack : b.Limit > limitBound + slack))
      return Refusal(custId, kSimErrPriceChanged);
    // A buy opens at the ask but is valued at the bid, so a new position starts with the spread as
    // its loss.
    b.OpenPrice = buy ? p.Quote.Ask : p.Quote.Bid;
    b.Price = b.OpenPrice;
    b.State = kSimBillOpen;
    const double margin = Margin(b, p, *a);
    // The usable margin must reflect current prices before the comparison, as open losses reduce
    // it. The tiny allowance keeps a margin that exactly uses up the rest from failing on a
    // rounding error.
    RevalueAccount(*a);
    if (margin > a->Customer.usblMrg + 1e-9) return Refusal(custId, kSimErrMargin);
    b.usedMrg = Round2(margin);
    b.BillId = NextBillId();
    b.FId = m_NextFid++;
    // Values the bill before it is copied into the list and the changes, so the client receives it
    // with its closing price and profit.
    Revalue(b);
    a->Positions.push_back(b);
    RevalueAccount(*a);
    ch.OpenDelta.push_back(b);
    ch.Results.push_back({b.BillId, b.OpenPrice, kSimStatusDone, 0});
    ch.AccountChanged = true;
    return ch;
  }

  // A pending order: its entry price keeps the least distance from the
  // market on its side, and its stop and limit keep theirs from the entry.
  const double entry = order.OpenPrice;
  if (!Finite(entry) || entry <= 0) return Refusal(custId, kSimErrBadOrder);
  const double hang = product->HangPips * unit;
  bool ok = false;
  // A stop entry lies beyond the market and a limit entry on its better side. With the ask at
  // 1.1002 and a distance of 10 pips, a buy stop needs 1.1012 or more and a buy limit 1.0992 or
  // less; a sell mirrors this at the bid.
  if (buy) ok = IsStopEntry(b) ? entry >= p.Quote.Ask + hang - slack : entry <= p.Quote.Ask - hang + slack;
  else ok = IsStopEntry(b) ? entry <= p.Quote.Bid - hang + slack : entry >= p.Quote.Bid + hang - slack;
  if (!ok) return Refusal(custId, kSimErrBadOrder);
  const double stopBound = buy ? entry - product->StopPips * unit : entry + product->StopPips * unit;
  const double limitBound = buy ? entry + product->LimitPips * unit : entry - product->LimitPips * unit;
  if (b.Stop != 0 && (buy ? b.Stop > stopBound + slack : b.Stop < stopBound - slack))
    return Refusal(custId, kSimErrBadOrder);
  if (b.Limit != 0 && (buy ? b.Limit < limitBound - slack : b.Limit > limitBound + slack))
    return Refusal(custId, kSimErrBadOrder);
  b.OpenPrice = entry;
  // Price records the market at the time of the order, while OpenPrice holds the entry that
  // OnQuotes waits for.
  b.Price = buy ? p.Quote.Ask : p.Quote.Bid;
  // No margin is asked for or set aside at this point; FillPending checks it when the order is
  // triggered. That is why AccountChanged stays unset here.
  b.State = kSimBillPending;
  b.BillId = NextBillId();
  b.FId = m_NextFid++;
  Revalue(b);
  a->Pending.push_back(b);
  ch.PendDelta.push_back(b);
  ch.Results.push_back({b.BillId, b.OpenPrice, kSimStatusDone, 0});
  return ch;
}

// Closes all or part of one position at the caller's price: it adds the history row, books the
// profit, then shrinks or removes the position and reports it. An index past the end does nothing.
// On removal later positions move down by one, so callers must not keep indexes or references
// across the call.
void SimBook::ClosePosition(SimAccount& account, std::size_t index, std::int64_t amount, double price,
                            const std::string& closeId, SimChanges& changes) {
  if (index >= account.Positions.size()) return;
  // A copy, because the entry may be erased while its fields are still needed.
  TCustBillItem pos = account.Positions[index];
  Priced p;
  // Without a current price the profit is converted at rate 1.
  const double rate = this->Price(pos.Symbol, p) ? ProfitRate(p) : 1;
  const std::int64_t open = OpenAmount(pos);
  // This case must be handled first, since the clamp below needs an upper bound of at least 1. The
  // bill leaves without a history row or a money movement.
  if (open <= 0) {
    // Nothing of it is open any more: it only leaves the list.
    pos.State = kSimBillClosed;
    account.Positions.erase(account.Positions.begin() + static_cast<std::ptrdiff_t>(index));
    changes.OpenDelta.push_back(pos);
    RevalueAccount(account);
    changes.AccountChanged = true;
    return;
  }
  // An amount outside the open part is brought into 1..open, so a close cannot turn the position
  // round.
  const std::int64_t closeAmount = std::clamp<std::int64_t>(amount, 1, open);
  const double d = IsBuy(pos) ? price - pos.OpenPrice : pos.OpenPrice - price;
  const double profit = Round2(static_cast<double>(closeAmount) * rate * d);
  // Whole lots only: 150000 units at a lot size of 100000 count as 1 lot, while the amount keeps
  // the exact figure.
  const std::int32_t closedQty = pos.UnitSize > 0 ? ToInt(closeAmount / pos.UnitSize) : 0;
  const double now = Now();

  TCustHistoryItem h;
  h.FID = m_NextFid++;
  h.OPENBILLID = pos.BillId;
  h.CLOSEBILLID = closeId;
  h.CUSTID = pos.CustId;
  h.CustName = pos.CustName;
  h.CompId = pos.CompId;
  h.SYMBOL = pos.Symbol;
  h.ITYPE = pos.itype;
  h.QTY = closedQty;
  h.AMOUNT = ToInt(closeAmount);
  h.UNITSIZE = pos.UnitSize;
  h.DUNIT = pos.dUnit;
  h.LEVERAGE = pos.Leverage;
  h.OPENPRICE = pos.OpenPrice;
  h.OPENDT = pos.dtOpen;
  h.CLOSEPRICE = price;
  h.CLOSEDT = now;
  h.Stop = pos.Stop;
  h.Limit = pos.Limit;
  h.PIPS = pos.dUnit > 0 ? SaturateToInt32(RoundHalfEven(d / pos.dUnit)) : 0;
  // The same rounded profit goes into the history and the fund row, so both lists agree to the
  // cent.
  h.MTMPL = profit;
  h.Netpl = profit;
  h.STATE = kSimBillClosed;
  account.History.push_back(h);
  Cap(account.History, kSimMaxHistoryPerAccount);
  changes.Closed.push_back(h);

  // The fund row takes its quantity from the bill it is given, so it gets a copy with the closed
  // lots in place of the position's full quantity.
  TCustBillItem closed = pos;
  closed.Qty = closedQty;
  closed.BillId = pos.BillId;
  AddFund(account, "PL", profit, "平仓盈亏"_gbk, &closed, price);

  const std::int64_t remaining = open - closeAmount;
  TCustBillItem& live = account.Positions[index];
  live.CloseAmount = ToInt(static_cast<std::int64_t>(live.CloseAmount) + closeAmount);
  live.CloseQty = ToInt(static_cast<std::int64_t>(live.CloseQty) + closedQty);
  // The entry is copied before it is erased, since live refers into the list. Reporting it in the
  // closed state lets the receiver remove it.
  if (remaining <= 0) {
    TCustBillItem gone = live;
    gone.State = kSimBillClosed;
    gone.ClosePrice = price;
    gone.MTMpl = 0;
    gone.usedMrg = 0;
    account.Positions.erase(account.Positions.begin() + static_cast<std::ptrdiff_t>(index));
    changes.OpenDelta.push_back(gone);
  } else {
    // The margin shrinks in proportion and is not worked out anew at today's price: 300 held for
    // 300000 units becomes 200 when 200000 remain.
    live.usedMrg = Round2(live.usedMrg * static_cast<double>(remaining) / static_cast<double>(open));
    Revalue(live);
    changes.OpenDelta.push_back(live);
  }
  RevalueAccount(account);
  changes.AccountChanged = true;
}

// Needs an enabled account but does not look at bCanTrade, so a customer barred from opening can
// still close. Part of a position may be closed.
SimChanges SimBook::CloseOrder(std::string_view custId, const TCustBillItem& order) {
  SimAccount* a = Find(custId);
  if (!a || (!order.CustId.empty() && !GbkSameText(order.CustId, custId))) return Refusal(custId, kSimErrBadAccount);
  if (m_Halted) return Refusal(custId, kSimErrTradingHalted);
  if (a->Customer.State != 1) return Refusal(custId, kSimErrTradeRefused);
  // The position is named by RefBillId; BillId serves when that is empty.
  const std::string& ref = order.RefBillId.empty() ? order.BillId : order.RefBillId;
  if (ref.empty()) return Refusal(custId, kSimErrBadOrder);
  // The list size stands for not found.
  std::size_t index = a->Positions.size();
  for (std::size_t i = 0; i < a->Positions.size(); ++i)
    if (GbkSameText(a->Positions[i].BillId, ref)) index = i;
  if (index == a->Positions.size()) return Refusal(custId, kSimErrAlreadyClosed);
  const TCustBillItem& pos = a->Positions[index];
  // The closing order trades the other side.
  if (order.itype != (IsBuy(pos) ? 0 : 1)) return Refusal(custId, kSimErrTradeType);
  if (order.Amount <= 0 || order.Amount > OpenAmount(pos)) return Refusal(custId, kSimErrBadQuantity);
  Priced p;
  if (!Price(pos.Symbol, p)) return Refusal(custId, kSimErrNoPrice);
  // Read before the close, because pos refers into the list that ClosePosition may shorten.
  const double price = IsBuy(pos) ? p.Quote.Bid : p.Quote.Ask;
  SimChanges ch;
  ch.CustId = a->Customer.CustId;
  const std::string closeId = NextBillId();
  ClosePosition(*a, index, order.Amount, price, closeId, ch);
  ch.Results.push_back({closeId, price, kSimStatusDone, 0});
  return ch;
}

// Closes the front position until none is left. The loop ends because closing the full open amount
// removes the entry. With results set, each close also gets a result row; the forced liquidation
// passes false, as no client order asked for it.
void SimBook::CloseEverything(SimAccount& account, SimChanges& changes, bool results) {
  while (!account.Positions.empty()) {
    const TCustBillItem& pos = account.Positions.front();
    Priced p;
    // When the symbol has no price at the moment, the position closes at the last price it was
    // valued with.
    const double price = Price(pos.Symbol, p) ? (IsBuy(pos) ? p.Quote.Bid : p.Quote.Ask) : pos.ClosePrice;
    const std::string closeId = NextBillId();
    ClosePosition(account, 0, OpenAmount(pos), price, closeId, changes);  // always leaves the list
    if (results) changes.Results.push_back({closeId, price, kSimStatusDone, 0});
  }
}

// An account without positions gets an empty answer, not a refusal.
SimChanges SimBook::CloseAll(std::string_view custId) {
  SimAccount* a = Find(custId);
  if (!a) return Refusal(custId, kSimErrBadAccount);
  if (m_Halted) return Refusal(custId, kSimErrTradingHalted);
  SimChanges ch;
  ch.CustId = a->Customer.CustId;
  CloseEverything(*a, ch, true);
  return ch;
}

SimChanges SimBook::CancelPending(std::string_view custId, const TCustBillItem& bill) {
  SimAccount* a = Find(custId);
  if (!a) return Refusal(custId, kSimErrBadAccount);
  if (m_Halted) return Refusal(custId, kSimErrTradingHalted);
  for (std::size_t i = 0; i < a->Pending.size(); ++i) {
    // A blank id matches nothing, even if a stored bill had none.
    if (!GbkSameText(a->Pending[i].BillId, bill.BillId) || bill.BillId.empty()) continue;
    TCustBillItem gone = a->Pending[i];
    a->Pending.erase(a->Pending.begin() + static_cast<std::ptrdiff_t>(i));
    gone.State = kSimBillCancelled;
    SimChanges ch;
    ch.CustId = a->Customer.CustId;
    ch.PendDelta.push_back(gone);
    ch.Results.push_back({gone.BillId, gone.OpenPrice, kSimStatusDone, 0});
    return ch;
  }
  // An id found among the positions means that the order has already been filled, which gets its
  // own code; any other id is reported as not pending.
  for (const TCustBillItem& b : a->Positions)
    if (GbkSameText(b.BillId, bill.BillId)) return Refusal(custId, kSimErrCannotCancel);
  return Refusal(custId, kSimErrNotPending);
}

// Changes stop and limit of a position, or these and the entry price of a pending order. The bill
// is written only after all checks, so a refusal leaves it as it was.
SimChanges SimBook::Modify(std::string_view custId, const TCustBillItem& bill) {
  SimAccount* a = Find(custId);
  if (!a) return Refusal(custId, kSimErrBadAccount);
  if (m_Halted) return Refusal(custId, kSimErrTradingHalted);
  if (bill.BillId.empty()) return Refusal(custId, kSimErrBadOrder);
  if (!ValidLevel(bill.Stop) || !ValidLevel(bill.Limit)) return Refusal(custId, kSimErrBadOrder);

  auto findIn = [&](std::vector<TCustBillItem>& list) -> TCustBillItem* {
    for (TCustBillItem& b : list)
      if (GbkSameText(b.BillId, bill.BillId)) return &b;
    return nullptr;
  };
  // The pointer leads into the account's list and stays valid because nothing is added or removed
  // before the end.
  TCustBillItem* held = findIn(a->Positions);
  const bool pending = held == nullptr;
  if (!held) held = findIn(a->Pending);
  if (!held) return Refusal(custId, kSimErrNotPending);
  Priced p;
  if (!Price(held->Symbol, p)) return Refusal(custId, kSimErrNoPrice);
  const SimProduct& product = *p.Product;
  const bool buy = IsBuy(*held);
  const double unit = product.dUnit;
  const double slack = Slack(unit);
  // A difference within the slack counts as unchanged, so a level sent back with a rounding
  // difference is not tested again.
  const bool stopChanged = std::fabs(bill.Stop - held->Stop) > slack;
  const bool limitChanged = std::fabs(bill.Limit - held->Limit) > slack;

  double reference = 0;  // the price the least distances count from
  int code = kSimErrPriceChanged;
  double entry = held->OpenPrice;
  bool entryChanged = false;
  if (pending) {
    // A missing, invalid or practically equal entry price keeps the old one. The opening price of
    // a position is not open to change, so it is looked at for pending orders only.
    if (Finite(bill.OpenPrice) && bill.OpenPrice > 0 && std::fabs(bill.OpenPrice - held->OpenPrice) > slack) {
      entry = bill.OpenPrice;
      entryChanged = true;
      const double hang = product.HangPips * unit;
      bool ok = false;
      if (buy) ok = IsStopEntry(*held) ? entry >= p.Quote.Ask + hang - slack : entry <= p.Quote.Ask - hang + slack;
      else ok = IsStopEntry(*held) ? entry <= p.Quote.Bid - hang + slack : entry >= p.Quote.Bid + hang - slack;
      if (!ok) return Refusal(custId, kSimErrBadOrder);
    }
    reference = entry;
    code = kSimErrBadOrder;
  } else {
    // For a position the distances count from the price it would close at, for a pending order
    // from its entry.
    reference = buy ? p.Quote.Bid : p.Quote.Ask;
  }
  const double stopBound = buy ? reference - product.StopPips * unit : reference + product.StopPips * unit;
  const double limitBound = buy ? reference + product.LimitPips * unit : reference - product.LimitPips * unit;
  // A level left as it was is not checked again (the market may have come near it).
  if (bill.Stop != 0 && (stopChanged || entryChanged) &&
      (buy ? bill.Stop > stopBound + slack : bill.Stop < stopBound - slack))
    return Refusal(custId, code);
  // A moved entry shifts the bounds, so an unchanged level is tested again in that case. Zero
  // removes the level and needs no test.
  if (bill.Limit != 0 && (limitChanged || entryChanged) &&
      (buy ? bill.Limit < limitBound - slack : bill.Limit > limitBound + slack))
    return Refusal(custId, code);

  held->Stop = bill.Stop;
  held->Limit = bill.Limit;
  held->OpenPrice = entry;
  // Stop, limit and entry do not enter the account totals, so revaluing this one bill is enough.
  Revalue(*held);
  SimChanges ch;
  ch.CustId = a->Customer.CustId;
  (pending ? ch.PendDelta : ch.OpenDelta).push_back(*held);
  ch.Results.push_back({held->BillId, held->OpenPrice, kSimStatusDone, 0});
  return ch;
}

// Turns a triggered order into a position, or cancels it when the margin is short. True means that
// the order has left the pending list, so the caller must not advance its index; false leaves the
// list unchanged.
bool SimBook::FillPending(SimAccount& account, std::size_t index, SimChanges& changes) {
  TCustBillItem b = account.Pending[index];
  Priced p;
  if (!Price(b.Symbol, p)) return false;
  account.Pending.erase(account.Pending.begin() + static_cast<std::ptrdiff_t>(index));
  const double requested = b.OpenPrice;
  b.Price = requested;
  // The fill is at the market, not at the entry: a buy stop at 1.1012 that meets an ask of 1.1015
  // opens at 1.1015, while Price keeps 1.1012.
  b.OpenPrice = IsBuy(b) ? p.Quote.Ask : p.Quote.Bid;
  b.State = kSimBillOpen;
  b.dtOpen = Now();
  const double margin = Margin(b, p, account);
  RevalueAccount(account);
  if (margin > account.Customer.usblMrg + 1e-9) {
    TCustBillItem gone = b;
    gone.State = kSimBillCancelled;
    // The cancelled order is reported with its requested entry, as the position never came about.
    gone.OpenPrice = requested;
    changes.PendDelta.push_back(gone);
    const TMailItem mail =
        MakeMail(account.Customer.CustId, "挂单已取消"_gbk, "挂单 "_gbk + b.BillId + " 触发时保证金不足，已取消。"_gbk);
    changes.Mails.push_back(mail);
    return true;
  }
  b.usedMrg = Round2(margin);
  Revalue(b);
  account.Positions.push_back(b);
  changes.PendDelta.push_back(b);  // state 1: leaves the pending orders
  changes.OpenDelta.push_back(b);  // and joins the open positions
  RevalueAccount(account);
  changes.AccountChanged = true;
  return true;
}

// The quotes only tell which symbols moved; the prices themselves are read from the market, which
// must hold the new ones before this call. Each account goes through fills, then stops and limits,
// then the margin check, and only accounts with changes are returned.
std::vector<SimChanges> SimBook::OnQuotes(const std::vector<SimQuote>& quotes) {
  std::set<std::string> moved;
  for (const SimQuote& q : quotes) moved.insert(Key(q.Symbol));
  auto movedSymbol = [&](const std::string& s) { return moved.count(Key(s)) != 0; };

  // Zero switches the forced liquidation off: that is the case when the parameter is missing, not
  // in state 1 or not a number.
  int forceSell = 0;
  for (const TSYSParamItem& prm : m_Params)
    if (GbkSameText(prm.ParamId, "Account_ForceSell")) {
      if (prm.State != 1 || !TryStrToInt(prm.ParamValue, forceSell)) forceSell = 0;
      break;
    }

  std::vector<SimChanges> out;
  for (auto& [key, a] : m_Accounts) {
    SimChanges ch;
    ch.CustId = a.Customer.CustId;
    // A trading halt suspends fills, level closes and liquidation alike.
    if (!m_Halted) {
      // The index moves on only when the order stays, since a removal brings the next one to the
      // same place.
      for (std::size_t i = 0; i < a.Pending.size();) {
        const TCustBillItem& b = a.Pending[i];
        Priced p;
        if (!movedSymbol(b.Symbol) || !Price(b.Symbol, p)) {
          ++i;
          continue;
        }
        // Reached when the price on the order's side is at its entry or beyond.
        const double e = b.OpenPrice;
        const double slack = Slack(p.Product->dUnit);
        bool hit = false;
        // A buy stop triggers when the ask has risen to its entry, a buy limit when the ask has
        // fallen to it; a sell looks at the bid the other way round.
        if (IsBuy(b)) hit = IsStopEntry(b) ? p.Quote.Ask >= e - slack : p.Quote.Ask <= e + slack;
        else hit = IsStopEntry(b) ? p.Quote.Bid <= e + slack : p.Quote.Bid >= e - slack;
        if (!hit || !FillPending(a, i, ch)) ++i;  // a filled order leaves the list
      }
      // Runs after the fills, so an order filled a moment ago can already be closed by its own
      // stop or limit. A level of 0 is not set and is passed over.
      for (std::size_t i = 0; i < a.Positions.size();) {
        const TCustBillItem& b = a.Positions[i];
        Priced p;
        if (!movedSymbol(b.Symbol) || !Price(b.Symbol, p)) {
          ++i;
          continue;
        }
        // Reached when the price the position closes at is at a level or beyond.
        const double close = IsBuy(b) ? p.Quote.Bid : p.Quote.Ask;
        const double slack = Slack(p.Product->dUnit);
        bool hit = false;
        // A buy with its stop at 1.0950 closes once the bid is 1.0950 or lower. The close is made
        // at the market price, which may lie past the level.
        if (IsBuy(b)) hit = (b.Stop > 0 && close <= b.Stop + slack) || (b.Limit > 0 && close >= b.Limit - slack);
        else hit = (b.Stop > 0 && close >= b.Stop - slack) || (b.Limit > 0 && close <= b.Limit + slack);
        if (hit) ClosePosition(a, i, OpenAmount(b), close, NextBillId(), ch);  // the position leaves the list
        else ++i;
      }
      if (forceSell > 0 && !a.Positions.empty()) {
        // Fills and closes above have changed the totals, so they are renewed before the ratio is
        // judged. This check does not depend on which symbols moved.
        RevalueAccount(a);
        const TCustomerItem& c = a.Customer;
        // At a threshold of 70 and 1000 of used margin, an equity of 700 gives exactly 70 and
        // keeps the positions, while 699 gives 69.9 and closes them.
        if (c.usedMrg > 0 && c.Equity / c.usedMrg * 100 < forceSell) {
          CloseEverything(a, ch, false);
          ch.Mails.push_back(MakeMail(c.CustId, "强制平仓通知"_gbk,
                                      "账户风险率低于 "_gbk + std::to_string(forceSell) +
                                          "%，全部持仓已按市价平仓。"_gbk));
        }
      }
    }
    if (!ch.Empty()) out.push_back(std::move(ch));
  }
  return out;
}

// --- Queries -------------------------------------------------------------------

std::vector<TCustBillItem> SimBook::QueryBills(std::string_view custId, const TCustBill_Query& query) {
  // The state selects the lists: open gives positions, pending gives waiting orders and any other
  // value gives both, positions first. An unknown account gives an empty list.
  std::vector<TCustBillItem> out;
  SimAccount* a = Find(custId);
  if (!a) return out;
  RevalueAccount(*a);
  auto add = [&](std::vector<TCustBillItem>& list) {
    for (TCustBillItem& b : list) {
      if (!query.Symbol.empty() && !GbkSameText(b.Symbol, query.Symbol)) continue;
      // Pending bills need this for a current market price, as RevalueAccount covers the positions
      // alone.
      Revalue(b);
      out.push_back(b);
    }
  };
  if (query.BillState != kSimBillPending) add(a->Positions);
  if (query.BillState != kSimBillOpen) add(a->Pending);
  return out;
}

namespace {

// Both ends belong to the period, and a bound of 0 leaves that side open.
bool InPeriod(double t, double start, double end) { return (start == 0 || t >= start) && (end == 0 || t <= end); }

}  // namespace

std::vector<TCustHistoryItem> SimBook::QueryHistory(std::string_view custId, const TCustBill_Query& query) {
  std::vector<TCustHistoryItem> out;
  SimAccount* a = Find(custId);
  if (!a) return out;
  // Rows come in the order of closing, oldest first, as far as the capped list still holds them.
  for (const TCustHistoryItem& h : a->History)
    if (InPeriod(h.CLOSEDT, query.dtStart, query.dtEnd) &&
        (query.Symbol.empty() || GbkSameText(h.SYMBOL, query.Symbol)))
      out.push_back(h);
  return out;
}

std::vector<TCustFundItem> SimBook::QueryFunds(std::string_view custId, const TCustFund_Query& query) {
  std::vector<TCustFundItem> out;
  SimAccount* a = Find(custId);
  if (!a) return out;
  for (const TCustFundItem& f : a->Funds)
    if (InPeriod(f.DTLOG, query.dtStart, query.dtEnd) && (query.stype.empty() || GbkSameText(f.FUNDTYPE, query.stype)))
      out.push_back(f);
  return out;
}

// Gives one row for a known account and none otherwise. Opening and closing balance are worked out
// for the period from the fund rows, while balance, equity, margin and open profit are the present
// ones whatever the period's end.
std::vector<TCustFundSummItem> SimBook::QueryFundSummary(std::string_view custId, const TCustFund_Query& query) {
  std::vector<TCustFundSummItem> out;
  SimAccount* a = Find(custId);
  if (!a) return out;
  RevalueAccount(*a);
  const TCustomerItem& c = a->Customer;
  TCustFundSummItem s;
  s.CustId = c.CustId;
  s.iCustId = c.iCustId;
  s.custname = c.FirstName;
  s.compid = c.CompId;
  if (const TCompanyItem* comp = Company(c.CompId)) s.CompName = comp->CName;
  s.dtStart = query.dtStart;
  s.dtEnd = query.dtEnd;
  double start = 0, moved = 0;
  for (const TCustFundItem& f : a->Funds) {
    // Movements before the period form the opening balance: 10000 deposited earlier and a loss of
    // 250 inside the period give 10000 at the start and 9750 at the end. Without a start date the
    // opening balance is 0.
    if (query.dtStart != 0 && f.DTLOG < query.dtStart) {
      start += f.AMOUNT;
      continue;
    }
    if (!InPeriod(f.DTLOG, query.dtStart, query.dtEnd)) continue;
    moved += f.AMOUNT;
    // A type without a column still counts towards the closing balance; it just has no sum of its
    // own.
    double* slot = nullptr;
    if (f.FUNDTYPE == "DP") slot = &s.Amount_DP;
    else if (f.FUNDTYPE == "WH") slot = &s.Amount_WH;
    else if (f.FUNDTYPE == "PL") slot = &s.Amount_PL;
    else if (f.FUNDTYPE == "PF") slot = &s.Amount_PF;
    else if (f.FUNDTYPE == "CF") slot = &s.Amount_CF;
    else if (f.FUNDTYPE == "FC") slot = &s.Amount_FC;
    else if (f.FUNDTYPE == "AD") slot = &s.Amount_AD;
    else if (f.FUNDTYPE == "DV") slot = &s.Amount_DV;
    if (slot) *slot = Round2(*slot + f.AMOUNT);
  }
  s.Balance_Start = Round2(start);
  s.Balance_End = Round2(start + moved);
  s.Balance = c.Balance;
  s.Equity = c.Equity;
  s.usedMrg = c.usedMrg;
  s.MTMpl = c.MTMpl;
  // Counts the closed trades by closing time, in 64 bits, and limits the sums when they are
  // stored.
  std::int64_t qty = 0, amount = 0;
  int count = 0;
  for (const TCustHistoryItem& h : a->History)
    if (InPeriod(h.CLOSEDT, query.dtStart, query.dtEnd)) {
      ++count;
      qty += h.QTY;
      amount += h.AMOUNT;
    }
  s.HBillNum = count;
  s.HBillQty = ToInt(qty);
  s.HBillAmount = ToInt(amount);
  out.push_back(std::move(s));
  return out;
}
