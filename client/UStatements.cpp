/*
 * Turns a customer's records and query results into the named in-memory tables of a statement. A
 * builder carries the period, the customer's keys and the growing result through the steps:
 * company, customer and fund summary first, then closed trades plus the two bill lists, or the
 * fund movements. Each query either adds a table or records a failure. Because a query can outlast
 * the owner of the sources, the alive flag is tested after each one, before the sources are
 * touched again.
 */
#include "client/UStatements.h"

#include <mutex>

#include "foundation/GbkText.h"
#include "client/UClientTrading.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"

// --- TReportData ------------------------------------------------------------------------

MemTable* TReportData::Find(std::string_view name) const {
  // The first match wins. The pointer is borrowed: the table stays owned by its DataSets entry, so
  // it must not be used after that entry has gone, unless the caller holds the table too.
  for (const TReportDataSet& d : DataSets)
    if (GbkSameText(d.Name, name)) return d.Table.get();
  return nullptr;
}

const TReportFailure* TReportData::Failure(std::string_view name) const {
  // The result points into the Failed vector, so a failure added later can leave it dangling.
  for (const TReportFailure& f : Failed)
    if (GbkSameText(f.Name, name)) return &f;
  return nullptr;
}

// When the name is not found, value keeps what the caller put there, so a default can be set
// beforehand.
bool TReportData::Variable(std::string_view name, double& value) const {
  for (const TReportVariable& v : Variables) {
    if (!GbkSameText(v.Name, name)) continue;
    value = v.Value;
    return true;
  }
  return false;
}

std::vector<std::string> TReportData::Names() const {
  std::vector<std::string> out;
  out.reserve(DataSets.size());
  for (const TReportDataSet& d : DataSets) out.push_back(d.Name);
  return out;
}

// --- Tables ---------------------------------------------------------------------------------

namespace {

// An open, empty table with the fields of a record class.
template <class DefineFn>
std::shared_ptr<MemTable> NewTable(DefineFn define) {
  auto table = std::make_shared<MemTable>();
  define(*table);
  table->Open();
  return table;
}

// One appended and posted row per record; a record that fails to write is
// left out (its row cancelled) and the rest still follow.
template <class Records, class SaveFn>
void AppendRows(MemTable& table, const Records& records, SaveFn save) {
  for (const auto& record : records) AppendRecordsToDataSet(&table, 1, [&](int) { return save(*record); });
}

// Edits every row in table order.
template <class Fn>
void ForEachRow(MemTable& table, Fn change) {
  // The walk leaves the cursor past the last row; a caller that wants the first row must rewind or
  // sort afterwards. An empty table runs no step.
  for (table.First(); !table.Eof(); table.Next()) {
    table.Edit();
    change();
    table.Post();
  }
}

// The lots of an amount and the product name, for the rows of a table whose
// symbol field is Symbol and whose amount comes from amountOf. The lots are
// taken from the symbol before the name replaces it.
template <class AmountFn>
void SetLotsAndNames(MemTable& table, TProducts& products, AmountFn amountOf) {
  // Field positions are looked up once, before the walk, and reused for each row.
  const int symbolField = table.FieldByName("Symbol");
  const int lotsField = table.FieldByName("TradeNum");
  ForEachRow(table, [&] {
    // A copy of the text is needed, since the same field is overwritten two lines below while the
    // lots and the name are both found by the original symbol.
    const std::string symbol = table.AsString(symbolField);
    table.SetAsFloat(lotsField, products.SymbolAmountToLots(symbol, amountOf()));
    table.SetAsString(symbolField, products.GetProductName(symbol));
  });
}

// The integer value of a field of the current row (0 when empty).
int32_t IntField(const MemTable& table, int field) {
  // Only a value held as a 64-bit integer counts; a field holding another type also gives 0. The
  // cast keeps 32 bits, so the value must fit in that range.
  const auto& v = table.Value(field);
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<int32_t>(*i);
  return 0;
}

}  // namespace

std::shared_ptr<MemTable> MakeCompanyTable(const TCompanyItem& company) {
  auto table = NewTable(&TCompanys::DefineReportFields);
  AppendRecordsToDataSet(table.get(), 1, [&](int) { return company.SaveToDataSet(table.get()); });
  table->First();
  return table;
}

std::shared_ptr<MemTable> MakeCustomerTable(const TCustomerItem& customer) {
  auto table = NewTable(&TCustomers::DefineReportFields);
  AppendRecordsToDataSet(table.get(), 1, [&](int) { return customer.SaveToDataSet(table.get()); });
  table->First();
  return table;
}

std::shared_ptr<MemTable> MakeFundSummaryTable(const TCustFundSumms& summaries) {
  auto table = NewTable(&TCustFundSumms::DefineReportFields);
  for (int i = 0; i < summaries.Count(); ++i) {
    const auto item = summaries.Items(i);
    AppendRecordsToDataSet(table.get(), 1, [&](int) { return TCollectionDBEx::SaveItemToDataSet(*item, table.get()); });
  }
  table->First();
  return table;
}

std::shared_ptr<MemTable> MakeHistoryTable(const TCustHistorys& history, TProducts& products) {
  auto table = NewTable(&TCustHistorys::DefineReportFields);
  for (int i = 0; i < history.Count(); ++i) {
    const auto item = history.Items(i);
    AppendRecordsToDataSet(table.get(), 1, [&](int) { return item->SaveToDataSet(table.get()); });
  }
  const int amountField = table->FieldByName("Amount");
  // The amount is read from the table's current row, so the callback is only meaningful while the
  // walk stands on that row.
  SetLotsAndNames(*table, products, [&] { return IntField(*table, amountField); });
  table->SortOn("CLOSEDT");
  return table;
}

std::shared_ptr<MemTable> MakeBillsTable(TCustBills& bills, TProducts& products) {
  // A snapshot under the list's lock: pushes and ticks that come later do
  // not reach the statement, and the live records stay as they are.
  std::vector<std::shared_ptr<TCustBillItem>> copies;
  {
    // The lock covers only the copying. It is released at the end of this block, so building the
    // table and looking up products do not hold up the list.
    const std::lock_guard<TKQCollection> guard(bills);
    copies.reserve(static_cast<std::size_t>(bills.Count()));
    for (int i = 0; i < bills.Count(); ++i) {
      auto copy = std::make_shared<TCustBillItem>();
      AssignPublished(bills.At(i), *copy);
      copies.push_back(std::move(copy));
    }
  }
  auto table = NewTable(&TCustBills::DefineReportFields);
  AppendRows(*table, copies, [&](const TCustBillItem& bill) { return bill.SaveToDataSet(table.get()); });
  // Sorting ahead of the edits is fine because they change only TradeNum and Symbol, never the
  // sort field.
  table->SortOn("dtOpen");
  const bool open = bills.Mode() == TCustBills::kModeOpen;
  const int amountField = table->FieldByName("Amount");
  const int closeAmountField = table->FieldByName("CloseAmount");
  SetLotsAndNames(*table, products, [&] {
    const int32_t amount = IntField(*table, amountField);
    // With Amount 300 and CloseAmount 100, an open position gets the lots of 200, while a pending
    // order with the same figures gets the lots of 300.
    return open ? amount - IntField(*table, closeAmountField) : amount;
  });
  table->First();
  return table;
}

std::shared_ptr<MemTable> MakeFundListTable(TCustFunds& funds, TProducts& products) {
  // This changes the caller's list, so pass each list once: a second call would look up product
  // names as if they were symbols.
  for (int i = 0; i < funds.Count(); ++i) {
    TCustFundItem& fund = funds.At(i);
    fund.SYMBOL = products.GetProductName(fund.SYMBOL);
  }
  auto table = NewTable(&TCustFunds::DefineReportFields);
  for (int i = 0; i < funds.Count(); ++i) {
    const auto item = funds.Items(i);
    AppendRecordsToDataSet(table.get(), 1, [&](int) { return TCollectionDBEx::SaveItemToDataSet(*item, table.get()); });
  }
  table->SortOn("DTLOG");
  return table;
}

// --- Statements -------------------------------------------------------------------------

namespace {

// The start of both statements: the company, the customer and the fund summary.
struct TStatementBuilder {
  const TStatementSources& Src;
  double Start;
  double End;
  TReportData Data;
  // The customer's keys, read before the first query.
  std::string CustId = Src.Customer->CustId;
  std::string CompId = Src.Customer->CompId;
  int32_t CustType = Src.Customer->itype;

  // Without a flag the sources count as present for the whole build.
  bool Gone() const { return Src.Alive && !*Src.Alive; }

  void Add(const char* name, std::shared_ptr<MemTable> table) { Data.DataSets.push_back({name, std::move(table)}); }
  void Fail(const char* name, std::string errText) {
    // A failure always carries a text to show: when the query gave none, the network error's text
    // stands in.
    if (errText.empty()) errText = DefaultCodeText(kErrNetwork);
    Data.Failed.push_back({name, std::move(errText)});
  }

  TCustFund_Query FundQuery() const {
    TCustFund_Query q;
    q.CustId = CustId;
    q.CompId = CompId;
    q.SubCust = 1;
    q.CustiType = CustType;
    q.dtStart = Start;
    q.dtEnd = End;
    return q;
  }

  void Head() {
    Add(kDBCompany, MakeCompanyTable(*Src.RootCompany));
    Add(kDBCustomer, MakeCustomerTable(*Src.Customer));
    TCustFundSumms summaries;
    std::string err;
    const bool ok = Src.Trading->QueryFundSummary(FundQuery(), summaries, err);
    // Nothing is added or recorded once the owner has gone; the test comes before the outcome is
    // looked at.
    if (Gone()) return;
    if (ok) Add(kDBFundSummary, MakeFundSummaryTable(summaries));
    else Fail(kDBFundSummary, err);
  }

  void History() {
    TCustBill_Query q;
    q.CustId = CustId;
    q.CompId = CompId;
    q.CustiType = -1;
    q.subCust = 1;
    q.BillState = -1;
    q.dtStart = Start;
    q.dtEnd = End;
    // A local list receives the rows, so it disappears with this step once the table is made.
    TCustHistorys history;
    std::string err;
    const bool ok = Src.Trading->QueryHistory(q, history, err);
    if (Gone()) return;
    if (ok) Add(kDBHistoryList, MakeHistoryTable(history, *Src.Products));
    else Fail(kDBHistoryList, err);
  }

  void Funds() {
    TCustFunds funds;
    std::string err;
    const bool ok = Src.Trading->QueryFunds(FundQuery(), funds, err);
    if (Gone()) return;
    if (ok) Add(kDBFundList, MakeFundListTable(funds, *Src.Products));
    else Fail(kDBFundList, err);
  }

  TReportData Finish() {
    // The period is set here rather than at the start, so a build that stopped early carries it
    // too. Call this last and once, since the data is moved out.
    Data.Variables = {{kVarStartDt, Start}, {kVarEndDt, End}};
    return std::move(Data);
  }
};

}  // namespace

TReportData BuildAccountStatementData(const TStatementSources& sources, double start, double end) {
  // The braces fill the first four members; the customer's keys then come from their own
  // initializers, before any query runs.
  TStatementBuilder b{sources, start, end, {}};
  b.Head();
  if (!b.Gone()) b.History();
  // Tested again because History ran a query of its own, and the bill lists and products below
  // belong to the sources.
  if (b.Gone()) return b.Finish();
  b.Add(kDBCustBills, MakeBillsTable(*sources.CustBills, *sources.Products));
  b.Add(kDBCustPendBills, MakeBillsTable(*sources.PendBills, *sources.Products));
  return b.Finish();
}

TReportData BuildActivityStatementData(const TStatementSources& sources, double start, double end) {
  TStatementBuilder b{sources, start, end, {}};
  b.Head();
  if (!b.Gone()) b.Funds();
  // No test is needed after the last query, as Finish uses only what the builder itself holds.
  return b.Finish();
}
