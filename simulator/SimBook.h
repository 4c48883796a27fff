// The dealing book of the development server: accounts, companies, products
// and their terms, system and company parameters, open positions, pending
// orders, closed trades, fund movements and mails, and the rules that change
// them (orders filled at the market's current quote, pending orders, stops
// and limits triggered as the quotes move, margin and stop-out).
//
// The book knows no message or connection: each operation returns what it
// changed for an account (order results, bill deltas, closed trades, mails,
// whether the account figures changed), and the dealing server turns that
// into replies and pushes. Records are the terminal's own record classes, so
// the server and the terminal agree on every field.
//
// Not thread-safe: the dealing server guards it with its lock.
#pragma once

#include "simulator/SimMarket.h"

#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBillItem.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Codes the server answers with (the terminal's language table holds their texts).
inline constexpr int kSimErrAccountEmpty = 20002;
inline constexpr int kSimErrAccountMissing = 20003;
inline constexpr int kSimErrAccountDisabled = 20004;
inline constexpr int kSimErrWrongPassword = 20005;
inline constexpr int kSimErrPasswordChange = 20006;
inline constexpr int kSimErrRegisterUnknown = 20100;
inline constexpr int kSimErrRegisterNoName = 20101;
inline constexpr int kSimErrRegisterClosed = 20103;
inline constexpr int kSimErrRegisterDuplicate = 20104;
inline constexpr int kSimErrTradingHalted = 30001;
inline constexpr int kSimErrTradeType = 30002;
inline constexpr int kSimErrNoPrice = 30003;
inline constexpr int kSimErrBadProduct = 30005;
inline constexpr int kSimErrBadAccount = 30006;
inline constexpr int kSimErrBadQuantity = 30007;
inline constexpr int kSimErrMargin = 30008;
inline constexpr int kSimErrBadOrder = 30009;
inline constexpr int kSimErrAlreadyClosed = 30010;
inline constexpr int kSimErrNotPending = 30011;
inline constexpr int kSimErrCannotCancel = 30012;
inline constexpr int kSimErrTradeRefused = 30013;
inline constexpr int kSimErrTradeLimit = 30030;
inline constexpr int kSimErrRefused = 50001;
inline constexpr int kSimErrPriceChanged = 60001;

// Status of an order result.
inline constexpr std::int16_t kSimStatusDone = 5001;
inline constexpr std::int16_t kSimStatusRefused = 5002;

// States of a bill: the terminal keeps 1 in its positions and 2 in its
// pending orders; a delta with any other state removes the bill there.
inline constexpr int kSimBillOpen = 1;
inline constexpr int kSimBillPending = 2;
inline constexpr int kSimBillClosed = 3;
inline constexpr int kSimBillCancelled = 4;

// The largest order, in lots of the product.
inline constexpr double kSimMaxOrderLots = 500;
// The longest text an order may carry along (alert name and address).
inline constexpr std::size_t kSimMaxOrderText = 100;
// Accounts the book holds at most (registration refuses beyond).
inline constexpr int kSimMaxAccounts = 10000;
// Closed trades and fund movements kept per account (the oldest go first).
inline constexpr std::size_t kSimMaxHistoryPerAccount = 5000;

// The result of one order, as the 24-byte trade result carries it.
struct SimTradeResult {
  std::string BillId;
  double Price = 0;
  std::int16_t Status = 0;
  std::uint16_t ErrorCode = 0;
};

// What one operation changed for one account.
struct SimChanges {
  std::string CustId;
  std::vector<SimTradeResult> Results;         // order results, in order
  std::vector<TCustBillItem> OpenDelta;        // bills to merge into the open positions
  std::vector<TCustBillItem> PendDelta;        // bills to merge into the pending orders
  std::vector<TCustHistoryItem> Closed;        // closed trades to append
  std::vector<TMailItem> Mails;                // mails for the account
  bool AccountChanged = false;                 // balance, margin or equity changed

  bool Empty() const {
    return Results.empty() && OpenDelta.empty() && PendDelta.empty() && Closed.empty() && Mails.empty() &&
           !AccountChanged;
  }
};

struct SimAccount {
  TCustomerItem Customer;  // password holds the password hash
  std::vector<TCustBillItem> Positions;  // state 1
  std::vector<TCustBillItem> Pending;    // state 2
  std::vector<TCustHistoryItem> History;
  std::vector<TCustFundItem> Funds;
  std::vector<TMailItem> Undelivered;  // mails waiting for the account to come online
};

class SimBook {
 public:
  // Server time as a date-time (days since 1899-12-30); UTC unless told otherwise.
  using Clock = std::function<double()>;

  // The products are the market's; the accounts, companies and parameters
  // are those of SimAccounts.h.
  explicit SimBook(const SimMarket& market);

  void SetClock(Clock now);
  double Now() const;

  // --- Reference data --------------------------------------------------------

  // The root company or the own company; nullptr for any other id.
  const TCompanyItem* Company(std::string_view compId) const;
  // Every product, priced at the market's current quote.
  std::vector<TProductItem> Products() const;
  std::vector<TSYSParamItem> SysParams() const { return m_Params; }
  // The rows of one company (empty for an unknown company).
  std::vector<TCompParamItem> CompParams(std::string_view compId) const;
  // Whether the own company may trade a symbol (the server refuses orders
  // otherwise; the terminal hides such products).
  void SetCompParam(std::string_view symbol, bool canTrade);
  // Adds or replaces a system parameter.
  void SetSysParam(std::string_view paramId, std::string_view value, int state = 1);
  void SetTradingHalted(bool on) { m_Halted = on; }
  void SetRegistrationOpen(bool on) { m_RegistrationOpen = on; }

  // --- Accounts --------------------------------------------------------------

  SimAccount* Find(std::string_view custId);
  std::vector<std::string> AccountIds() const;
  // 0 when the login record (CustId, password hash, itype) names an account
  // that may log in; otherwise the code of the refusal.
  int CheckLogin(const TCustomerItem& login) const;
  // NewHash must be a password hash (16 lower-case hexadecimal digits).
  int ChangePassword(std::string_view custId, std::string_view newHash);
  // Opens a practice account from the registration record; Created is the
  // new account's record.
  int Register(const TCustomerItem& request, TCustomerItem& created);
  void SetOnline(std::string_view custId, bool online);
  // The account record with its figures at the current quotes; an empty
  // record for an unknown account.
  TCustomerItem Customer(std::string_view custId);
  // Deposit (positive) or withdrawal (negative) with its fund movement.
  SimChanges Deposit(std::string_view custId, double amount, std::string_view description);
  // A new mail for one account. QueueMail keeps it until TakeUndelivered
  // hands it out (when the account's terminal is ready for mails).
  TMailItem MakeMail(std::string_view custId, std::string_view subject, std::string_view content);
  void QueueMail(std::string_view custId, const TMailItem& mail);
  std::vector<TMailItem> TakeUndelivered(std::string_view custId);

  // --- Trading ---------------------------------------------------------------

  // Each gives exactly one result (refused with a code, or done).
  SimChanges NewOrder(std::string_view custId, const TCustBillItem& order);
  SimChanges CloseOrder(std::string_view custId, const TCustBillItem& order);
  SimChanges CancelPending(std::string_view custId, const TCustBillItem& bill);
  SimChanges Modify(std::string_view custId, const TCustBillItem& bill);
  // One result per position closed; a single refusal when trading is halted.
  SimChanges CloseAll(std::string_view custId);
  // Fills the pending orders, stops and limits that the quotes reached, and
  // closes every position of an account whose risk rate fell below the
  // "Account_ForceSell" parameter. One entry per account that changed.
  std::vector<SimChanges> OnQuotes(const std::vector<SimQuote>& quotes);

  // --- Queries ---------------------------------------------------------------

  // Open positions (state 1), pending orders (state 2) or both (any other
  // state), of one symbol when the query names one; revalued.
  std::vector<TCustBillItem> QueryBills(std::string_view custId, const TCustBill_Query& query);
  // Closed trades whose close time lies in the query's period (a zero bound
  // is open).
  std::vector<TCustHistoryItem> QueryHistory(std::string_view custId, const TCustBill_Query& query);
  std::vector<TCustFundItem> QueryFunds(std::string_view custId, const TCustFund_Query& query);
  std::vector<TCustFundSummItem> QueryFundSummary(std::string_view custId, const TCustFund_Query& query);

 private:
  struct Priced {
    const SimProduct* Product = nullptr;
    SimQuote Quote;
  };
  bool Price(std::string_view symbol, Priced& out) const;
  // Turns a price difference of the product into the account currency.
  double ProfitRate(const Priced& p) const;
  // The account-currency value of one unit, for the margin.
  double MarginRate(const Priced& p) const;
  double UsdPrice(std::string_view symbol) const;
  double MidPrice(std::string_view symbol) const;
  bool CompanyAllows(std::string_view symbol) const;

  void Revalue(TCustBillItem& bill) const;
  void RevalueAccount(SimAccount& account) const;
  double Margin(const TCustBillItem& bill, const Priced& p, const SimAccount& account) const;

  std::string NextBillId();
  SimAccount& AddAccount(const std::string& custId, const std::string& passwordHash, int itype, double balance,
                         const std::string& firstName);
  void AddFund(SimAccount& account, std::string_view fundType, double amount, std::string_view description,
               const TCustBillItem* bill, double closePrice);
  // Closes Amount of position Index at Price; the close bill is CloseId.
  void ClosePosition(SimAccount& account, std::size_t index, std::int64_t amount, double price,
                     const std::string& closeId, SimChanges& changes);
  // Closes every position at the market; one result each when Results is set.
  void CloseEverything(SimAccount& account, SimChanges& changes, bool results);
  // Fills (or, without margin, cancels) a pending order that its trigger
  // reached; false (and nothing changed) without a price.
  bool FillPending(SimAccount& account, std::size_t index, SimChanges& changes);

  const SimMarket& m_Market;
  Clock m_Clock;
  std::vector<TCompanyItem> m_Companies;
  std::vector<TSYSParamItem> m_Params;
  std::map<std::string, bool> m_CompOverrides;   // upper-cased symbol -> CanTrade
  std::map<std::string, SimAccount> m_Accounts;  // upper-cased id
  bool m_Halted = false;
  bool m_RegistrationOpen = true;
  std::int64_t m_NextBill = 10000001;
  std::int32_t m_NextFid = 1;
  int m_NextRegistered = 0;
};
