#include "SimBook.h"

#include "SimAccounts.h"

#include "FrameCompression.h"
#include "GbkText.h"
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

std::string Key(std::string_view Text) { return GbkUpperCase(Text); }

double Round2(double x) { return RoundToDecimals(x, 2); }

bool Finite(double x) { return std::isfinite(x); }

// A level (stop, limit, entry) is a finite price, 0 meaning none.
bool ValidLevel(double x) { return Finite(x) && x >= 0; }

// Prices are compared with a margin far below one pip, so that a level on
// its bound (after the terminal's own rounding) is accepted.
double Slack(double Unit) { return std::fabs(Unit) * 1e-6 + 1e-12; }

bool IsHash(std::string_view Text) {
  if (Text.size() != 16) return false;
  return std::all_of(Text.begin(), Text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::int32_t ToInt(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

std::int64_t OpenAmount(const TCustBillItem& b) {
  return static_cast<std::int64_t>(b.Amount) - static_cast<std::int64_t>(b.CloseAmount);
}

bool IsBuy(const TCustBillItem& b) { return b.itype == 1; }

bool IsStopEntry(const TCustBillItem& b) { return GbkSameText(b.stype, "ES"); }

TSYSParamItem Param(const char* Id, const std::string& Value) {
  TSYSParamItem p;
  p.ParamId = Id;
  p.ParamValue = Value;
  p.State = 1;
  return p;
}

template <class T>
void Cap(std::vector<T>& List, std::size_t Max) {
  if (List.size() > Max) List.erase(List.begin(), List.begin() + static_cast<std::ptrdiff_t>(List.size() - Max));
}

}  // namespace

SimBook::SimBook(const SimMarket& Market) : m_Market(Market), m_Clock([] { return NowDateTime(); }) {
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
  m_Params.push_back(Param("Account_ForceSell", "70"));

  AddAccount(kSimPracticeCustId, PasswordHash(kSimPracticePassword), 0, kSimPracticeStartBalance,
             "模拟客户"_gbk);
  AddAccount(kSimLiveCustId, PasswordHash(kSimLivePassword), 1, kSimLiveStartBalance, "实盘客户"_gbk);
  m_NextRegistered = kSimFirstRegisteredId;
}

void SimBook::SetClock(Clock Now) {
  m_Clock = Now ? std::move(Now) : Clock([] { return NowDateTime(); });
}

double SimBook::Now() const { return m_Clock(); }

// --- Reference data ------------------------------------------------------------

const TCompanyItem* SimBook::Company(std::string_view CompId) const {
  for (const TCompanyItem& c : m_Companies)
    if (GbkSameText(c.CompId, CompId)) return &c;
  return nullptr;
}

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
    r.FMrgRate = 1.0 / kSimAccountLeverage;
    Priced pr;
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

std::vector<TCompParamItem> SimBook::CompParams(std::string_view CompId) const {
  std::vector<TCompParamItem> out;
  if (!GbkSameText(CompId, kSimOwnCompId)) return out;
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

bool SimBook::CompanyAllows(std::string_view Symbol) const {
  const auto it = m_CompOverrides.find(Key(Symbol));
  return it == m_CompOverrides.end() || it->second;
}

void SimBook::SetCompParam(std::string_view Symbol, bool CanTrade) { m_CompOverrides[Key(Symbol)] = CanTrade; }

void SimBook::SetSysParam(std::string_view ParamId, std::string_view Value, int State) {
  for (TSYSParamItem& p : m_Params)
    if (GbkSameText(p.ParamId, ParamId)) {
      p.ParamValue = std::string(Value);
      p.State = State;
      return;
    }
  TSYSParamItem p;
  p.ParamId = std::string(ParamId);
  p.ParamValue = std::string(Value);
  p.State = State;
  m_Params.push_back(std::move(p));
}

// --- Prices --------------------------------------------------------------------

bool SimBook::Price(std::string_view Symbol, Priced& Out) const {
  Out.Product = m_Market.FindProduct(Symbol);
  if (!Out.Product || !m_Market.Quote(Symbol, Out.Quote)) return false;
  return Finite(Out.Quote.Bid) && Finite(Out.Quote.Ask) && Out.Quote.Bid > 0 && Out.Quote.Ask > 0;
}

double SimBook::UsdPrice(std::string_view Symbol) const {
  Priced p;
  if (!Price(Symbol, p)) return 0;
  if (p.Product->itype == kSimQuotedInUsd) return p.Quote.Bid;
  if (p.Product->itype == kSimBaseIsUsd) return 1.0 / p.Quote.Ask;
  return 0;
}

double SimBook::MidPrice(std::string_view Symbol) const {
  Priced p;
  if (!Price(Symbol, p)) return 0;
  return (p.Quote.Bid + p.Quote.Ask) / 2;
}

double SimBook::ProfitRate(const Priced& P) const {
  switch (P.Product->itype) {
    case kSimBaseIsUsd: return 1.0 / P.Quote.Ask;
    case kSimCross: return UsdPrice(P.Product->RefSymbol);
    default: return 1;
  }
}

double SimBook::MarginRate(const Priced& P) const {
  switch (P.Product->itype) {
    case kSimBaseIsUsd: return 1;
    case kSimCross: return MidPrice(P.Product->CurrRefSymbol);
    default: return (P.Quote.Bid + P.Quote.Ask) / 2;
  }
}

double SimBook::Margin(const TCustBillItem& Bill, const Priced& P, const SimAccount& Account) const {
  const int leverage = Account.Customer.Leverage > 0 ? Account.Customer.Leverage : 1;
  return static_cast<double>(OpenAmount(Bill)) * MarginRate(P) / leverage;
}

void SimBook::Revalue(TCustBillItem& Bill) const {
  Priced p;
  if (!Price(Bill.Symbol, p)) return;
  if (Bill.State == kSimBillPending) {
    Bill.ClosePrice = IsBuy(Bill) ? p.Quote.Ask : p.Quote.Bid;
    return;
  }
  Bill.ClosePrice = IsBuy(Bill) ? p.Quote.Bid : p.Quote.Ask;
  const double d = IsBuy(Bill) ? Bill.ClosePrice - Bill.OpenPrice : Bill.OpenPrice - Bill.ClosePrice;
  Bill.pips = Bill.dUnit > 0 ? SaturateToInt32(RoundHalfEven(d / Bill.dUnit)) : 0;
  Bill.MTMpl = static_cast<double>(OpenAmount(Bill)) * ProfitRate(p) * d;
}

void SimBook::RevalueAccount(SimAccount& Account) const {
  double mtm = 0, used = 0;
  std::int64_t qty = 0, amount = 0;
  for (TCustBillItem& b : Account.Positions) {
    Revalue(b);
    mtm += b.MTMpl;
    used += b.usedMrg;
    qty += static_cast<std::int64_t>(b.Qty) - b.CloseQty;
    amount += OpenAmount(b);
  }
  double netpl = 0;
  for (const TCustHistoryItem& h : Account.History) netpl += h.Netpl;
  TCustomerItem& c = Account.Customer;
  c.Balance = Round2(c.Balance);
  c.MTMpl = Round2(mtm);
  c.Equity = Round2(c.Balance + mtm);
  c.usedMrg = Round2(used);
  c.usblMrg = Round2(c.Equity - c.usedMrg);
  c.usedMrgScale = c.Equity > 0 ? Round2(c.usedMrg / c.Equity * 100) : 0;
  c.usblMrgScale = c.Equity > 0 ? Round2(c.usblMrg / c.Equity * 100) : 0;
  c.OpenTrades = ToInt(static_cast<std::int64_t>(Account.Positions.size()));
  c.Qty = ToInt(qty);
  c.Amount = ToInt(amount);
  c.Netpl = Round2(netpl);
}

// --- Accounts --------------------------------------------------------------------

SimAccount& SimBook::AddAccount(const std::string& CustId, const std::string& Hash, int itype, double Balance,
                                const std::string& FirstName) {
  SimAccount& a = m_Accounts[Key(CustId)];
  TCustomerItem& c = a.Customer;
  c.CustId = CustId;
  c.password = Hash;
  c.itype = itype;
  c.CompId = kSimOwnCompId;
  c.FirstName = FirstName;
  c.Currency = kSimAccountCurrency;
  c.UnitSize = kSimAccountUnitSize;
  c.Leverage = kSimAccountLeverage;
  c.DefaultQty = kSimAccountDefaultQty;
  c.bCanTrade = 1;
  c.bCanFund = itype == 1 ? 1 : 0;
  c.State = 1;
  c.dtOpen = Now();
  std::int32_t numeric = 0;
  if (TryStrToInt(CustId, numeric)) c.iCustId = numeric;
  if (Balance != 0) AddFund(a, "DP", Balance, "开户入金"_gbk, nullptr, 0);
  RevalueAccount(a);
  return a;
}

SimAccount* SimBook::Find(std::string_view CustId) {
  if (CustId.empty()) return nullptr;
  const auto it = m_Accounts.find(Key(CustId));
  return it == m_Accounts.end() ? nullptr : &it->second;
}

std::vector<std::string> SimBook::AccountIds() const {
  std::vector<std::string> ids;
  for (const auto& [key, a] : m_Accounts) ids.push_back(a.Customer.CustId);
  return ids;
}

int SimBook::CheckLogin(const TCustomerItem& Login) const {
  if (TrimView(Login.CustId).empty()) return kSimErrAccountEmpty;
  const auto it = m_Accounts.find(Key(Login.CustId));
  if (it == m_Accounts.end()) return kSimErrAccountMissing;
  const TCustomerItem& c = it->second.Customer;
  // A practice id is unknown to the live side and the other way round.
  if (Login.itype != c.itype) return kSimErrAccountMissing;
  if (c.State != 1) return kSimErrAccountDisabled;
  if (c.password.empty() || !GbkSameText(Login.password, c.password)) return kSimErrWrongPassword;
  return 0;
}

int SimBook::ChangePassword(std::string_view CustId, std::string_view NewHash) {
  SimAccount* a = Find(CustId);
  if (!a) return kSimErrAccountMissing;
  if (!IsHash(NewHash)) return kSimErrPasswordChange;
  a->Customer.password = std::string(NewHash);
  return 0;
}

int SimBook::Register(const TCustomerItem& Request, TCustomerItem& Created) {
  if (!m_RegistrationOpen || Request.itype != 0) return kSimErrRegisterClosed;
  const std::string name = Trim(Request.FirstName);
  if (name.empty()) return kSimErrRegisterNoName;
  // What the registration form allows, with room to spare; anything longer
  // is not a form's.
  struct Limit {
    const std::string& Text;
    std::size_t Max;
  };
  const Limit limits[] = {{name, 40},           {Request.Area, 40},   {Request.IDCard, 36}, {Request.Email, 80},
                          {Request.Address, 200}, {Request.Tel, 40},  {Request.Mobile, 40}};
  for (const Limit& l : limits)
    if (l.Text.size() > l.Max) return kSimErrRegisterUnknown;
  if (m_Accounts.size() >= static_cast<std::size_t>(kSimMaxAccounts)) return kSimErrRegisterUnknown;
  if (!Trim(Request.IDCard).empty())
    for (const auto& [key, a] : m_Accounts)
      if (GbkSameText(Trim(a.Customer.IDCard), Trim(Request.IDCard))) return kSimErrRegisterDuplicate;

  std::string id;
  do {
    id = std::to_string(m_NextRegistered++);
  } while (Find(id));
  SimAccount& a = AddAccount(id, PasswordHash(id), 0, kSimPracticeStartBalance, name);
  TCustomerItem& c = a.Customer;
  c.Area = Request.Area;
  c.IDCard = Request.IDCard;
  c.Email = Request.Email;
  c.Address = Request.Address;
  c.Tel = Request.Tel;
  c.Mobile = Request.Mobile;
  for (TCustFundItem& f : a.Funds) f.CustName = name;
  Created = c;
  return 0;
}

void SimBook::SetOnline(std::string_view CustId, bool Online) {
  SimAccount* a = Find(CustId);
  if (!a) return;
  a->Customer.bOnline = Online ? 1 : 0;
  if (Online) {
    a->Customer.dtLogin = Now();
    a->Customer.IPLogin = "127.0.0.1";
  } else {
    a->Customer.dtLogout = Now();
  }
}

TCustomerItem SimBook::Customer(std::string_view CustId) {
  SimAccount* a = Find(CustId);
  if (!a) return {};
  RevalueAccount(*a);
  return a->Customer;
}

void SimBook::AddFund(SimAccount& Account, std::string_view FundType, double Amount, std::string_view Description,
                      const TCustBillItem* Bill, double ClosePrice) {
  TCustomerItem& c = Account.Customer;
  TCustFundItem f;
  f.FID = m_NextFid++;
  f.CUSTID = c.CustId;
  f.CompId = c.CompId;
  f.CustName = c.FirstName;
  f.FUNDTYPE = std::string(FundType);
  f.STYPE = std::string(FundType);
  f.AMOUNT = Round2(Amount);
  f.BEFAMOUNT = Round2(c.Balance);
  c.Balance = Round2(c.Balance + f.AMOUNT);
  f.LASTAMOUNT = c.Balance;
  f.DES = std::string(Description);
  f.DTLOG = Now();
  f.ACTIVE = 1;
  f.AUTODO = Bill ? 1 : 0;
  if (Bill) {
    f.BILLID = Bill->BillId;
    f.BILLTYPE = Bill->stype;
    f.SYMBOL = Bill->Symbol;
    f.ITYPE = Bill->itype;
    f.QTY = Bill->Qty;
    f.OPENPRICE = Bill->OpenPrice;
    f.CLOSEPRICE = ClosePrice;
    f.DTOPEN = Bill->dtOpen;
    f.DTCLOSE = f.DTLOG;
  }
  Account.Funds.push_back(std::move(f));
  Cap(Account.Funds, kSimMaxHistoryPerAccount);
}

SimChanges SimBook::Deposit(std::string_view CustId, double Amount, std::string_view Description) {
  SimChanges ch;
  SimAccount* a = Find(CustId);
  if (!a || !Finite(Amount) || Amount == 0) return ch;
  ch.CustId = a->Customer.CustId;
  AddFund(*a, Amount > 0 ? "DP" : "WH", Amount, Description, nullptr, 0);
  RevalueAccount(*a);
  ch.AccountChanged = true;
  return ch;
}

TMailItem SimBook::MakeMail(std::string_view CustId, std::string_view Subject, std::string_view Content) {
  TMailItem m;
  m.FId = m_NextFid++;
  m.subject = std::string(Subject);
  m.content = std::string(Content);
  m.mailfrom = "系统管理员"_gbk;
  m.mailto = std::string(CustId);
  m.dt = Now();
  m.dtStart = m.dt;
  m.dtEnd = m.dt + 30;
  m.state = 1;
  m.sendok = 1;
  return m;
}

void SimBook::QueueMail(std::string_view CustId, const TMailItem& Mail) {
  if (SimAccount* a = Find(CustId)) {
    a->Undelivered.push_back(Mail);
    Cap(a->Undelivered, kSimMaxHistoryPerAccount);
  }
}

std::vector<TMailItem> SimBook::TakeUndelivered(std::string_view CustId) {
  SimAccount* a = Find(CustId);
  if (!a) return {};
  return std::exchange(a->Undelivered, {});
}

// --- Trading ---------------------------------------------------------------------

std::string SimBook::NextBillId() {
  char id[24];
  std::snprintf(id, sizeof id, "%s%08lld", kSimOrderIdPrefix, static_cast<long long>(m_NextBill++ % 100000000));
  return id;
}

namespace {

SimChanges Refusal(std::string_view CustId, int Code) {
  SimChanges ch;
  ch.CustId = std::string(CustId);
  ch.Results.push_back({{}, 0, kSimStatusRefused, static_cast<std::uint16_t>(Code)});
  return ch;
}

}  // namespace

SimChanges SimBook::NewOrder(std::string_view CustId, const TCustBillItem& Order) {
  SimAccount* a = Find(CustId);
  if (!a || (!Order.CustId.empty() && !GbkSameText(Order.CustId, CustId))) return Refusal(CustId, kSimErrBadAccount);
  if (m_Halted) return Refusal(CustId, kSimErrTradingHalted);
  const TCustomerItem& c = a->Customer;
  if (c.bCanTrade != 1 || c.State != 1) return Refusal(CustId, kSimErrTradeRefused);
  Priced p;
  const SimProduct* product = m_Market.FindProduct(Order.Symbol);
  if (!product || !product->Tradable || !CompanyAllows(Order.Symbol)) return Refusal(CustId, kSimErrBadProduct);
  if (Order.itype != 0 && Order.itype != 1) return Refusal(CustId, kSimErrTradeType);
  const bool market = GbkSameText(Order.stype, "MO");
  if (!market && !GbkSameText(Order.stype, "ES") && !GbkSameText(Order.stype, "EL")) return Refusal(CustId, kSimErrTradeType);
  if (Order.Qty <= 0 || Order.UnitSize <= 0 || Order.Amount <= 0 ||
      static_cast<std::int64_t>(Order.Qty) * Order.UnitSize != Order.Amount)
    return Refusal(CustId, kSimErrBadQuantity);
  if (static_cast<double>(Order.Amount) > kSimMaxOrderLots * std::max(1, product->DAmount))
    return Refusal(CustId, kSimErrTradeLimit);
  if (!Price(Order.Symbol, p)) return Refusal(CustId, kSimErrNoPrice);
  if (!ValidLevel(Order.Stop) || !ValidLevel(Order.Limit)) return Refusal(CustId, kSimErrBadOrder);
  // The texts an order carries along are kept with the bill: short ones only.
  if (Order.AlertAlias.size() > kSimMaxOrderText || Order.AlertEmail.size() > kSimMaxOrderText)
    return Refusal(CustId, kSimErrBadOrder);

  const bool buy = Order.itype == 1;
  const double unit = product->dUnit;
  const double slack = Slack(unit);
  TCustBillItem b;
  b.CustId = c.CustId;
  b.CustName = c.FirstName;
  b.CompId = c.CompId;
  b.Symbol = product->Symbol;
  b.itype = Order.itype;
  b.stype = market ? "MO" : (IsStopEntry(Order) ? "ES" : "EL");
  b.Qty = Order.Qty;
  b.UnitSize = Order.UnitSize;
  b.Amount = Order.Amount;
  b.dUnit = unit;
  b.Leverage = c.Leverage;
  b.Stop = Order.Stop;
  b.Limit = Order.Limit;
  b.dtOpen = Now();
  b.validDt = Order.validDt;
  b.AlertAlias = Order.AlertAlias;
  b.AlertEmail = Order.AlertEmail;

  SimChanges ch;
  ch.CustId = c.CustId;
  if (market) {
    // Stop and limit keep their least distance from the price the position closes at.
    const double close = buy ? p.Quote.Bid : p.Quote.Ask;
    const double stopBound = buy ? close - product->StopPips * unit : close + product->StopPips * unit;
    const double limitBound = buy ? close + product->LimitPips * unit : close - product->LimitPips * unit;
    if (b.Stop != 0 && (buy ? b.Stop > stopBound + slack : b.Stop < stopBound - slack))
      return Refusal(CustId, kSimErrPriceChanged);
    if (b.Limit != 0 && (buy ? b.Limit < limitBound - slack : b.Limit > limitBound + slack))
      return Refusal(CustId, kSimErrPriceChanged);
    b.OpenPrice = buy ? p.Quote.Ask : p.Quote.Bid;
    b.Price = b.OpenPrice;
    b.State = kSimBillOpen;
    const double margin = Margin(b, p, *a);
    RevalueAccount(*a);
    if (margin > a->Customer.usblMrg + 1e-9) return Refusal(CustId, kSimErrMargin);
    b.usedMrg = Round2(margin);
    b.BillId = NextBillId();
    b.FId = m_NextFid++;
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
  const double entry = Order.OpenPrice;
  if (!Finite(entry) || entry <= 0) return Refusal(CustId, kSimErrBadOrder);
  const double hang = product->HangPips * unit;
  bool ok = false;
  if (buy) ok = IsStopEntry(b) ? entry >= p.Quote.Ask + hang - slack : entry <= p.Quote.Ask - hang + slack;
  else ok = IsStopEntry(b) ? entry <= p.Quote.Bid - hang + slack : entry >= p.Quote.Bid + hang - slack;
  if (!ok) return Refusal(CustId, kSimErrBadOrder);
  const double stopBound = buy ? entry - product->StopPips * unit : entry + product->StopPips * unit;
  const double limitBound = buy ? entry + product->LimitPips * unit : entry - product->LimitPips * unit;
  if (b.Stop != 0 && (buy ? b.Stop > stopBound + slack : b.Stop < stopBound - slack))
    return Refusal(CustId, kSimErrBadOrder);
  if (b.Limit != 0 && (buy ? b.Limit < limitBound - slack : b.Limit > limitBound + slack))
    return Refusal(CustId, kSimErrBadOrder);
  b.OpenPrice = entry;
  b.Price = buy ? p.Quote.Ask : p.Quote.Bid;
  b.State = kSimBillPending;
  b.BillId = NextBillId();
  b.FId = m_NextFid++;
  Revalue(b);
  a->Pending.push_back(b);
  ch.PendDelta.push_back(b);
  ch.Results.push_back({b.BillId, b.OpenPrice, kSimStatusDone, 0});
  return ch;
}

void SimBook::ClosePosition(SimAccount& Account, std::size_t Index, std::int64_t Amount, double Price,
                            const std::string& CloseId, SimChanges& Changes) {
  if (Index >= Account.Positions.size()) return;
  TCustBillItem pos = Account.Positions[Index];
  Priced p;
  const double rate = this->Price(pos.Symbol, p) ? ProfitRate(p) : 1;
  const std::int64_t open = OpenAmount(pos);
  if (open <= 0) {
    // Nothing of it is open any more: it only leaves the list.
    pos.State = kSimBillClosed;
    Account.Positions.erase(Account.Positions.begin() + static_cast<std::ptrdiff_t>(Index));
    Changes.OpenDelta.push_back(pos);
    RevalueAccount(Account);
    Changes.AccountChanged = true;
    return;
  }
  const std::int64_t closeAmount = std::clamp<std::int64_t>(Amount, 1, open);
  const double d = IsBuy(pos) ? Price - pos.OpenPrice : pos.OpenPrice - Price;
  const double profit = Round2(static_cast<double>(closeAmount) * rate * d);
  const std::int32_t closedQty = pos.UnitSize > 0 ? ToInt(closeAmount / pos.UnitSize) : 0;
  const double now = Now();

  TCustHistoryItem h;
  h.FID = m_NextFid++;
  h.OPENBILLID = pos.BillId;
  h.CLOSEBILLID = CloseId;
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
  h.CLOSEPRICE = Price;
  h.CLOSEDT = now;
  h.Stop = pos.Stop;
  h.Limit = pos.Limit;
  h.PIPS = pos.dUnit > 0 ? SaturateToInt32(RoundHalfEven(d / pos.dUnit)) : 0;
  h.MTMPL = profit;
  h.Netpl = profit;
  h.STATE = kSimBillClosed;
  Account.History.push_back(h);
  Cap(Account.History, kSimMaxHistoryPerAccount);
  Changes.Closed.push_back(h);

  TCustBillItem closed = pos;
  closed.Qty = closedQty;
  closed.BillId = pos.BillId;
  AddFund(Account, "PL", profit, "平仓盈亏"_gbk, &closed, Price);

  const std::int64_t remaining = open - closeAmount;
  TCustBillItem& live = Account.Positions[Index];
  live.CloseAmount = ToInt(static_cast<std::int64_t>(live.CloseAmount) + closeAmount);
  live.CloseQty = ToInt(static_cast<std::int64_t>(live.CloseQty) + closedQty);
  if (remaining <= 0) {
    TCustBillItem gone = live;
    gone.State = kSimBillClosed;
    gone.ClosePrice = Price;
    gone.MTMpl = 0;
    gone.usedMrg = 0;
    Account.Positions.erase(Account.Positions.begin() + static_cast<std::ptrdiff_t>(Index));
    Changes.OpenDelta.push_back(gone);
  } else {
    live.usedMrg = Round2(live.usedMrg * static_cast<double>(remaining) / static_cast<double>(open));
    Revalue(live);
    Changes.OpenDelta.push_back(live);
  }
  RevalueAccount(Account);
  Changes.AccountChanged = true;
}

SimChanges SimBook::CloseOrder(std::string_view CustId, const TCustBillItem& Order) {
  SimAccount* a = Find(CustId);
  if (!a || (!Order.CustId.empty() && !GbkSameText(Order.CustId, CustId))) return Refusal(CustId, kSimErrBadAccount);
  if (m_Halted) return Refusal(CustId, kSimErrTradingHalted);
  if (a->Customer.State != 1) return Refusal(CustId, kSimErrTradeRefused);
  const std::string& ref = Order.RefBillId.empty() ? Order.BillId : Order.RefBillId;
  if (ref.empty()) return Refusal(CustId, kSimErrBadOrder);
  std::size_t index = a->Positions.size();
  for (std::size_t i = 0; i < a->Positions.size(); ++i)
    if (GbkSameText(a->Positions[i].BillId, ref)) index = i;
  if (index == a->Positions.size()) return Refusal(CustId, kSimErrAlreadyClosed);
  const TCustBillItem& pos = a->Positions[index];
  // The closing order trades the other side.
  if (Order.itype != (IsBuy(pos) ? 0 : 1)) return Refusal(CustId, kSimErrTradeType);
  if (Order.Amount <= 0 || Order.Amount > OpenAmount(pos)) return Refusal(CustId, kSimErrBadQuantity);
  Priced p;
  if (!Price(pos.Symbol, p)) return Refusal(CustId, kSimErrNoPrice);
  const double price = IsBuy(pos) ? p.Quote.Bid : p.Quote.Ask;
  SimChanges ch;
  ch.CustId = a->Customer.CustId;
  const std::string closeId = NextBillId();
  ClosePosition(*a, index, Order.Amount, price, closeId, ch);
  ch.Results.push_back({closeId, price, kSimStatusDone, 0});
  return ch;
}

void SimBook::CloseEverything(SimAccount& Account, SimChanges& Changes, bool Results) {
  while (!Account.Positions.empty()) {
    const TCustBillItem& pos = Account.Positions.front();
    Priced p;
    const double price = Price(pos.Symbol, p) ? (IsBuy(pos) ? p.Quote.Bid : p.Quote.Ask) : pos.ClosePrice;
    const std::string closeId = NextBillId();
    ClosePosition(Account, 0, OpenAmount(pos), price, closeId, Changes);  // always leaves the list
    if (Results) Changes.Results.push_back({closeId, price, kSimStatusDone, 0});
  }
}

SimChanges SimBook::CloseAll(std::string_view CustId) {
  SimAccount* a = Find(CustId);
  if (!a) return Refusal(CustId, kSimErrBadAccount);
  if (m_Halted) return Refusal(CustId, kSimErrTradingHalted);
  SimChanges ch;
  ch.CustId = a->Customer.CustId;
  CloseEverything(*a, ch, true);
  return ch;
}

SimChanges SimBook::CancelPending(std::string_view CustId, const TCustBillItem& Bill) {
  SimAccount* a = Find(CustId);
  if (!a) return Refusal(CustId, kSimErrBadAccount);
  if (m_Halted) return Refusal(CustId, kSimErrTradingHalted);
  for (std::size_t i = 0; i < a->Pending.size(); ++i) {
    if (!GbkSameText(a->Pending[i].BillId, Bill.BillId) || Bill.BillId.empty()) continue;
    TCustBillItem gone = a->Pending[i];
    a->Pending.erase(a->Pending.begin() + static_cast<std::ptrdiff_t>(i));
    gone.State = kSimBillCancelled;
    SimChanges ch;
    ch.CustId = a->Customer.CustId;
    ch.PendDelta.push_back(gone);
    ch.Results.push_back({gone.BillId, gone.OpenPrice, kSimStatusDone, 0});
    return ch;
  }
  for (const TCustBillItem& b : a->Positions)
    if (GbkSameText(b.BillId, Bill.BillId)) return Refusal(CustId, kSimErrCannotCancel);
  return Refusal(CustId, kSimErrNotPending);
}

SimChanges SimBook::Modify(std::string_view CustId, const TCustBillItem& Bill) {
  SimAccount* a = Find(CustId);
  if (!a) return Refusal(CustId, kSimErrBadAccount);
  if (m_Halted) return Refusal(CustId, kSimErrTradingHalted);
  if (Bill.BillId.empty()) return Refusal(CustId, kSimErrBadOrder);
  if (!ValidLevel(Bill.Stop) || !ValidLevel(Bill.Limit)) return Refusal(CustId, kSimErrBadOrder);

  auto findIn = [&](std::vector<TCustBillItem>& list) -> TCustBillItem* {
    for (TCustBillItem& b : list)
      if (GbkSameText(b.BillId, Bill.BillId)) return &b;
    return nullptr;
  };
  TCustBillItem* held = findIn(a->Positions);
  const bool pending = held == nullptr;
  if (!held) held = findIn(a->Pending);
  if (!held) return Refusal(CustId, kSimErrNotPending);
  Priced p;
  if (!Price(held->Symbol, p)) return Refusal(CustId, kSimErrNoPrice);
  const SimProduct& product = *p.Product;
  const bool buy = IsBuy(*held);
  const double unit = product.dUnit;
  const double slack = Slack(unit);
  const bool stopChanged = std::fabs(Bill.Stop - held->Stop) > slack;
  const bool limitChanged = std::fabs(Bill.Limit - held->Limit) > slack;

  double reference = 0;  // the price the least distances count from
  int code = kSimErrPriceChanged;
  double entry = held->OpenPrice;
  bool entryChanged = false;
  if (pending) {
    if (Finite(Bill.OpenPrice) && Bill.OpenPrice > 0 && std::fabs(Bill.OpenPrice - held->OpenPrice) > slack) {
      entry = Bill.OpenPrice;
      entryChanged = true;
      const double hang = product.HangPips * unit;
      bool ok = false;
      if (buy) ok = IsStopEntry(*held) ? entry >= p.Quote.Ask + hang - slack : entry <= p.Quote.Ask - hang + slack;
      else ok = IsStopEntry(*held) ? entry <= p.Quote.Bid - hang + slack : entry >= p.Quote.Bid + hang - slack;
      if (!ok) return Refusal(CustId, kSimErrBadOrder);
    }
    reference = entry;
    code = kSimErrBadOrder;
  } else {
    reference = buy ? p.Quote.Bid : p.Quote.Ask;
  }
  const double stopBound = buy ? reference - product.StopPips * unit : reference + product.StopPips * unit;
  const double limitBound = buy ? reference + product.LimitPips * unit : reference - product.LimitPips * unit;
  // A level left as it was is not checked again (the market may have come near it).
  if (Bill.Stop != 0 && (stopChanged || entryChanged) &&
      (buy ? Bill.Stop > stopBound + slack : Bill.Stop < stopBound - slack))
    return Refusal(CustId, code);
  if (Bill.Limit != 0 && (limitChanged || entryChanged) &&
      (buy ? Bill.Limit < limitBound - slack : Bill.Limit > limitBound + slack))
    return Refusal(CustId, code);

  held->Stop = Bill.Stop;
  held->Limit = Bill.Limit;
  held->OpenPrice = entry;
  Revalue(*held);
  SimChanges ch;
  ch.CustId = a->Customer.CustId;
  (pending ? ch.PendDelta : ch.OpenDelta).push_back(*held);
  ch.Results.push_back({held->BillId, held->OpenPrice, kSimStatusDone, 0});
  return ch;
}

bool SimBook::FillPending(SimAccount& Account, std::size_t Index, SimChanges& Changes) {
  TCustBillItem b = Account.Pending[Index];
  Priced p;
  if (!Price(b.Symbol, p)) return false;
  Account.Pending.erase(Account.Pending.begin() + static_cast<std::ptrdiff_t>(Index));
  const double requested = b.OpenPrice;
  b.Price = requested;
  b.OpenPrice = IsBuy(b) ? p.Quote.Ask : p.Quote.Bid;
  b.State = kSimBillOpen;
  b.dtOpen = Now();
  const double margin = Margin(b, p, Account);
  RevalueAccount(Account);
  if (margin > Account.Customer.usblMrg + 1e-9) {
    TCustBillItem gone = b;
    gone.State = kSimBillCancelled;
    gone.OpenPrice = requested;
    Changes.PendDelta.push_back(gone);
    const TMailItem mail = MakeMail(Account.Customer.CustId, "挂单已取消"_gbk,
                                    "挂单 "_gbk + b.BillId + " 触发时保证金不足，已取消。"_gbk);
    Changes.Mails.push_back(mail);
    return true;
  }
  b.usedMrg = Round2(margin);
  Revalue(b);
  Account.Positions.push_back(b);
  Changes.PendDelta.push_back(b);  // state 1: leaves the pending orders
  Changes.OpenDelta.push_back(b);  // and joins the open positions
  RevalueAccount(Account);
  Changes.AccountChanged = true;
  return true;
}

std::vector<SimChanges> SimBook::OnQuotes(const std::vector<SimQuote>& Quotes) {
  std::set<std::string> moved;
  for (const SimQuote& q : Quotes) moved.insert(Key(q.Symbol));
  auto movedSymbol = [&](const std::string& s) { return moved.count(Key(s)) != 0; };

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
    if (!m_Halted) {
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
        if (IsBuy(b)) hit = IsStopEntry(b) ? p.Quote.Ask >= e - slack : p.Quote.Ask <= e + slack;
        else hit = IsStopEntry(b) ? p.Quote.Bid <= e + slack : p.Quote.Bid >= e - slack;
        if (!hit || !FillPending(a, i, ch)) ++i;  // a filled order leaves the list
      }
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
        if (IsBuy(b)) hit = (b.Stop > 0 && close <= b.Stop + slack) || (b.Limit > 0 && close >= b.Limit - slack);
        else hit = (b.Stop > 0 && close >= b.Stop - slack) || (b.Limit > 0 && close <= b.Limit + slack);
        if (hit) ClosePosition(a, i, OpenAmount(b), close, NextBillId(), ch);  // the position leaves the list
        else ++i;
      }
      if (forceSell > 0 && !a.Positions.empty()) {
        RevalueAccount(a);
        const TCustomerItem& c = a.Customer;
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

std::vector<TCustBillItem> SimBook::QueryBills(std::string_view CustId, const TCustBill_Query& Query) {
  std::vector<TCustBillItem> out;
  SimAccount* a = Find(CustId);
  if (!a) return out;
  RevalueAccount(*a);
  auto add = [&](std::vector<TCustBillItem>& list) {
    for (TCustBillItem& b : list) {
      if (!Query.Symbol.empty() && !GbkSameText(b.Symbol, Query.Symbol)) continue;
      Revalue(b);
      out.push_back(b);
    }
  };
  if (Query.BillState != kSimBillPending) add(a->Positions);
  if (Query.BillState != kSimBillOpen) add(a->Pending);
  return out;
}

namespace {

bool InPeriod(double t, double Start, double End) { return (Start == 0 || t >= Start) && (End == 0 || t <= End); }

}  // namespace

std::vector<TCustHistoryItem> SimBook::QueryHistory(std::string_view CustId, const TCustBill_Query& Query) {
  std::vector<TCustHistoryItem> out;
  SimAccount* a = Find(CustId);
  if (!a) return out;
  for (const TCustHistoryItem& h : a->History)
    if (InPeriod(h.CLOSEDT, Query.dtStart, Query.dtEnd) && (Query.Symbol.empty() || GbkSameText(h.SYMBOL, Query.Symbol)))
      out.push_back(h);
  return out;
}

std::vector<TCustFundItem> SimBook::QueryFunds(std::string_view CustId, const TCustFund_Query& Query) {
  std::vector<TCustFundItem> out;
  SimAccount* a = Find(CustId);
  if (!a) return out;
  for (const TCustFundItem& f : a->Funds)
    if (InPeriod(f.DTLOG, Query.dtStart, Query.dtEnd) && (Query.stype.empty() || GbkSameText(f.FUNDTYPE, Query.stype)))
      out.push_back(f);
  return out;
}

std::vector<TCustFundSummItem> SimBook::QueryFundSummary(std::string_view CustId, const TCustFund_Query& Query) {
  std::vector<TCustFundSummItem> out;
  SimAccount* a = Find(CustId);
  if (!a) return out;
  RevalueAccount(*a);
  const TCustomerItem& c = a->Customer;
  TCustFundSummItem s;
  s.CustId = c.CustId;
  s.iCustId = c.iCustId;
  s.custname = c.FirstName;
  s.compid = c.CompId;
  if (const TCompanyItem* comp = Company(c.CompId)) s.CompName = comp->CName;
  s.dtStart = Query.dtStart;
  s.dtEnd = Query.dtEnd;
  double start = 0, moved = 0;
  for (const TCustFundItem& f : a->Funds) {
    if (Query.dtStart != 0 && f.DTLOG < Query.dtStart) {
      start += f.AMOUNT;
      continue;
    }
    if (!InPeriod(f.DTLOG, Query.dtStart, Query.dtEnd)) continue;
    moved += f.AMOUNT;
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
  std::int64_t qty = 0, amount = 0;
  int count = 0;
  for (const TCustHistoryItem& h : a->History)
    if (InPeriod(h.CLOSEDT, Query.dtStart, Query.dtEnd)) {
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
