// The data of the two statements: in-memory tables built from the current
// records and from query results, under fixed dataset names, with the period.
//
// Account statement: DBCompany, DBCustomer, DBFundSummary, DBHistoryList,
// DBCustBills, DBCustPendBills. Activity statement: DBCompany, DBCustomer,
// DBFundSummary, DBFundList. Each table's fields come from its record class
// (DefineReportFields) and its rows from the records (SaveToDataSet); the
// closed trades, positions and pending orders get their lots (TradeNum) from
// the symbol and then the product name in place of the symbol, the fund
// movements the product name before the table is filled. The queries run
// into lists of their own, never into the data module's lists that the grids
// show; the open positions and pending orders are copied under each list's
// lock, and the live records are never changed.
//
// A query that fails leaves its dataset out; its name and error text are kept
// so that the report can say what is missing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MemTable.h"

class TClientTrading;
class TCompanyItem;
class TCustBills;
class TCustFunds;
class TCustFundSumms;
class TCustHistorys;
class TCustomerItem;
class TProducts;

// Dataset names.
inline constexpr const char* kDBCompany = "DBCompany";
inline constexpr const char* kDBCustomer = "DBCustomer";
inline constexpr const char* kDBFundSummary = "DBFundSummary";
inline constexpr const char* kDBHistoryList = "DBHistoryList";
inline constexpr const char* kDBCustBills = "DBCustBills";
inline constexpr const char* kDBCustPendBills = "DBCustPendBills";
inline constexpr const char* kDBFundList = "DBFundList";

// Variable names: the period's start and end.
inline constexpr const char* kVarStartDt = "startdt";
inline constexpr const char* kVarEndDt = "enddt";

struct TReportDataSet {
  std::string Name;
  std::shared_ptr<MemTable> Table;
};

struct TReportVariable {
  std::string Name;
  double Value = 0;  // a date-time
};

// A dataset whose query failed, with the query's error text (GBK).
struct TReportFailure {
  std::string Name;
  std::string ErrText;
};

struct TReportData {
  std::vector<TReportDataSet> DataSets;  // in the statement's order; failed ones left out
  std::vector<TReportVariable> Variables;
  std::vector<TReportFailure> Failed;

  // The dataset of that name (ASCII case ignored); null when there is none.
  MemTable* Find(std::string_view name) const;
  // The failure of that dataset; null when it did not fail.
  const TReportFailure* Failure(std::string_view name) const;
  // The variable's value (name ASCII case ignored); false when there is none.
  bool Variable(std::string_view name, double& value) const;
  // The dataset names in order.
  std::vector<std::string> Names() const;
};

// --- One table each -----------------------------------------------------------------

// One row: the record (passwords never reach a table).
std::shared_ptr<MemTable> MakeCompanyTable(const TCompanyItem& company);
std::shared_ptr<MemTable> MakeCustomerTable(const TCustomerItem& customer);
// The fund summaries as received.
std::shared_ptr<MemTable> MakeFundSummaryTable(const TCustFundSumms& summaries);
// Closed trades: TradeNum := lots of Amount for the symbol, then Symbol := the
// product name; ordered by CLOSEDT.
std::shared_ptr<MemTable> MakeHistoryTable(const TCustHistorys& history, TProducts& products);
// A copy of a bill list taken under its lock: TradeNum := lots of the open
// amount (Amount - CloseAmount) for open positions, of Amount for pending
// orders, then Symbol := the product name; ordered by dtOpen. The list's
// records are not changed.
std::shared_ptr<MemTable> MakeBillsTable(TCustBills& bills, TProducts& products);
// Fund movements: SYMBOL := the product name on the records (the list is the
// query's own), then the table; ordered by DTLOG.
std::shared_ptr<MemTable> MakeFundListTable(TCustFunds& funds, TProducts& products);

// --- The statements -------------------------------------------------------------------

// What the statements are built from; every pointer must be set.
struct TStatementSources {
  TClientTrading* Trading = nullptr;
  const TCustomerItem* Customer = nullptr;
  const TCompanyItem* RootCompany = nullptr;
  TProducts* Products = nullptr;
  TCustBills* CustBills = nullptr;  // open positions
  TCustBills* PendBills = nullptr;  // pending orders
  // False once the owner of the sources is gone; the queries run the event
  // loop, and the building stops after a query when this turned false.
  std::shared_ptr<const bool> Alive;
};

// The account statement's six datasets and the period. When Alive turned
// false during a query, the data built so far (the caller drops it).
TReportData BuildAccountStatementData(const TStatementSources& sources, double start, double end);
// The activity statement's four datasets and the period.
TReportData BuildActivityStatementData(const TStatementSources& sources, double start, double end);
