// The statement datasets built from small record lists: lots and product
// names, the order of the sorted tables, the snapshot of the live bill lists
// and the records that must never carry a password.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/MemTableColumns.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UProducts.h"
#include "client/UStatements.h"
#include "foundation/GbkText.h"

namespace {

// Gives each test a product list with one product whose DAmount is 100, the amount of one lot. The
// expected lots below are amounts divided by that 100.
class StatementTables : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = m_Products.Add();
    p->Symbol = "EURUSD";
    p->sName = "欧元美元"_gbk;
    p->DAmount = 100;
  }

  // Adds a bill in the state that the list itself names as the one it keeps, so the same helper
  // serves open and pending lists. Times are plain small numbers, as only their order matters
  // here.
  static std::shared_ptr<TCustBillItem> AddBill(TCustBills& list, const char* id, int amount, int closeAmount,
                                                double dtOpen, const char* symbol = "EURUSD") {
    auto b = list.AddBill(id);
    b->Symbol = symbol;
    b->Amount = amount;
    b->CloseAmount = closeAmount;
    b->dtOpen = dtOpen;
    b->State = list.KeptState();
    return b;
  }

  static std::vector<std::string> Column(MemTable& t, const char* field) { return ColumnTexts(t, field); }
  // Returns the values in the table's current row order, so comparing the whole vector checks the
  // order too. It moves the table's cursor and leaves it at the end.
  static std::vector<double> Numbers(MemTable& t, const char* field) {
    std::vector<double> out;
    const int f = t.FieldByName(field);
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.AsFloat(f));
    return out;
  }

  TProducts m_Products;
};

// Both bills have amount 300 with 100 closed. The open one counts (300 - 100) / 100 = 2 lots, the
// pending one 300 / 100 = 3.
TEST_F(StatementTables, OpenLotsCountTheOpenAmountPendingLotsTheWholeAmount) {
  TCustBills open(TCustBills::kModeOpen);
  TCustBills pending(TCustBills::kModePending);
  const auto live = AddBill(open, "B1", 300, 100, 1);
  AddBill(pending, "P1", 300, 100, 1);

  auto openTable = MakeBillsTable(open, m_Products);
  auto pendTable = MakeBillsTable(pending, m_Products);
  EXPECT_EQ(Numbers(*openTable, "TradeNum"), std::vector<double>{2});
  EXPECT_EQ(Numbers(*pendTable, "TradeNum"), std::vector<double>{3});
  EXPECT_EQ(Column(*openTable, "Symbol"), std::vector<std::string>{"欧元美元"_gbk});
  // The live record is never changed.
  EXPECT_EQ(live->Symbol, "EURUSD");
  // Lots are worked out for the table row alone. The bill in the list keeps its 0, just as it
  // keeps its symbol code.
  EXPECT_EQ(live->TradeNum, 0);
}

// The lookup needs the symbol code. If the product name were put in its place first, the known row
// would find no product and show 0 lots instead of 300 / 100 = 3.
TEST_F(StatementTables, LotsComeFromTheSymbolBeforeTheNameReplacesIt) {
  TCustHistorys history;
  auto known = history.Add();
  known->SYMBOL = "eurusd";  // symbols are matched ignoring case
  known->AMOUNT = 300;
  known->CLOSEDT = 2;
  auto unknown = history.Add();
  // No product has this symbol, so the row keeps the code as its text and gets 0 lots, whatever
  // its amount.
  unknown->SYMBOL = "XAUCNH";
  unknown->AMOUNT = 500;
  // The closing times 2 and 3 fix the order of the two rows, which the expected lists depend on.
  unknown->CLOSEDT = 3;

  auto t = MakeHistoryTable(history, m_Products);
  EXPECT_EQ(Column(*t, "Symbol"), (std::vector<std::string>{"欧元美元"_gbk, "XAUCNH"}));
  EXPECT_EQ(Numbers(*t, "TradeNum"), (std::vector<double>{3, 0}));
}

// The times 30, 10 and 20 belong to A, B and C, so rising time gives B, C, A. That is neither the
// order of adding nor the order of the ids.
TEST_F(StatementTables, SortedTablesFollowTheirTimeField) {
  TCustHistorys history;
  TCustBills open(TCustBills::kModeOpen);
  TCustBills pending(TCustBills::kModePending);
  TCustFunds funds;
  // Ids in the opposite order of the times, so an unsorted table would show.
  const double times[] = {30, 10, 20};
  const char* ids[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    auto h = history.Add();
    h->OPENBILLID = ids[i];
    h->CLOSEDT = times[i];
    AddBill(open, ids[i], 100, 0, times[i]);
    AddBill(pending, ids[i], 100, 0, times[i]);
    auto f = funds.Add();
    f->BILLID = ids[i];
    f->DTLOG = times[i];
  }
  struct Case {
    const char* Name;
    std::shared_ptr<MemTable> Table;
    const char* IdField;
  };
  // The tables are built only now, after the loop has filled all four lists, because each one
  // takes the records present at the call.
  const Case cases[] = {{"history by CLOSEDT", MakeHistoryTable(history, m_Products), "OPENBILLID"},
                        {"positions by dtOpen", MakeBillsTable(open, m_Products), "BillId"},
                        {"pending orders by dtOpen", MakeBillsTable(pending, m_Products), "BillId"},
                        {"fund movements by dtLog", MakeFundListTable(funds, m_Products), "BillId"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Column(*c.Table, c.IdField), (std::vector<std::string>{"B", "C", "A"}));
  }
}

// Also shows that the type code passes through as it is and that a negative amount keeps its sign.
TEST_F(StatementTables, FundMovementsShowTheProductName) {
  TCustFunds funds;
  auto f = funds.Add();
  f->SYMBOL = "EURUSD";
  f->FUNDTYPE = "PL";
  f->AMOUNT = -12.5;
  auto t = MakeFundListTable(funds, m_Products);
  EXPECT_EQ(Column(*t, "Symbol"), std::vector<std::string>{"欧元美元"_gbk});
  EXPECT_EQ(Column(*t, "Fundtype"), std::vector<std::string>{"PL"});
  EXPECT_EQ(Numbers(*t, "Amount"), std::vector<double>{-12.5});
}

// Looks for a leak in two ways: no column may be called password, and no column of any name may
// contain the secret text.
TEST_F(StatementTables, CustomerAndCompanyRowsCarryNoPassword) {
  TCustomerItem customer;
  customer.CustId = "800001";
  customer.FirstName = "Li";
  customer.password = "SECRETHASH";
  TCompanyItem company;
  company.CName = "Dexaro Demo";
  company.Password = "SECRETCOMP";
  struct Case {
    const char* Name;
    std::shared_ptr<MemTable> Table;
    const char* Secret;
  };
  const Case cases[] = {{"DBCustomer", MakeCustomerTable(customer), "SECRETHASH"},
                        {"DBCompany", MakeCompanyTable(company), "SECRETCOMP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MemTable& t = *c.Table;
    // Without a row the search below would have nothing real to look at, so the test ends here if
    // the record is missing.
    ASSERT_EQ(t.RecordCount(), 1);
    // FindField answers a missing field with a negative index.
    EXPECT_LT(t.FindField("password"), 0);
    t.First();
    // Goes through all columns, so a secret copied into a field with a harmless name is found as
    // well.
    for (int f = 0; f < t.FieldCount(); ++f) EXPECT_EQ(t.AsString(f).find(c.Secret), std::string::npos);
  }
  // Ordinary fields must be filled. Otherwise an empty row would pass the search above without
  // proving anything.
  EXPECT_EQ(Column(*cases[0].Table, "FirstName"), std::vector<std::string>{"Li"});
  EXPECT_EQ(Column(*cases[1].Table, "CName"), std::vector<std::string>{"Dexaro Demo"});
}

}  // namespace
