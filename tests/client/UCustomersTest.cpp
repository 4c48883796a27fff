/*
 * Checks the figures a customer derives from its own fields, and the report tables for customers
 * and companies. The password check runs the same steps on both record types, with a password
 * column added by hand, and expects that column to stay null.
 */
#include <gtest/gtest.h>

#include "foundation/MemTable.h"
#include "records/UCompanys.h"
#include "records/UCustomers.h"

namespace {

// The risk rate is equity over used margin in percent, to two decimals: 1234.567 / 1000 gives
// 123.46. No used margin gives 0 instead of a division by zero, and negative equity keeps its
// sign.
TEST(UCustomers, RiskRateAndLotFactor) {
  struct Case {
    double equity, usedMrg, risk;
  } cases[] = {
      {1234.567, 1000, 123.46},
      {1234.567, 0, 0},
      {-50, 1000, -5},
      {1000, 3, 33333.33},
  };
  for (const Case& c : cases) {
    TCustomerItem cust;
    cust.Equity = c.equity;
    cust.usedMrg = c.usedMrg;
    EXPECT_DOUBLE_EQ(cust.RiskRate(), c.risk) << c.equity << " / " << c.usedMrg;
  }
  TCustomerItem cust;
  cust.UnitSize = 10000;
  // The unit size is measured against 100000, so 10000 gives 0.1.
  EXPECT_DOUBLE_EQ(cust.LotFactor(), 0.1);
}

// A layout that, unlike ours, has a password field: the record still leaves it empty.
template <class Item>
void ExpectPasswordNeverExported(void (*define)(MemTable&), const char* passwordField, Item& item) {
  MemTable table;
  define(table);
  EXPECT_EQ(table.FindField(passwordField), -1);
  table.AddField(passwordField, TFieldType::String, 50);
  table.Open();
  // A single record writes into the current row, so the row is appended before and posted after
  // the save.
  table.Append();
  ASSERT_TRUE(item.SaveToDataSet(&table));
  EXPECT_TRUE(table.IsNull(table.FieldByName(passwordField)));
  // Shows that the save did fill the row; without this, an empty row would pass the password check
  // too.
  EXPECT_FALSE(table.IsNull(table.FieldByName("CompId")));
  table.Post();
  table.Append();
  // Leaving out a named field must not bring the password back in.
  ASSERT_TRUE(item.SaveToDataSetExcept(&table, {"CompId"}));
  EXPECT_TRUE(table.IsNull(table.FieldByName(passwordField)));
  EXPECT_TRUE(table.IsNull(table.FieldByName("CompId")));
  table.Post();
}

TEST(UCustomers, PasswordsNeverReachAReportDataset) {
  TCustomerItem cust;
  cust.CustId = "8001";
  cust.password = "0123456789abcdef";
  cust.CompId = "C1";
  ExpectPasswordNeverExported(&TCustomers::DefineReportFields, "password", cust);

  TCompanyItem comp;
  comp.CompId = "root";
  comp.Password = "secret";
  ExpectPasswordNeverExported(&TCompanys::DefineReportFields, "Password", comp);
}

TEST(UCustomers, ReportLayoutsCarryTheRecordFields) {
  MemTable table;
  TCustomers::DefineReportFields(table);
  EXPECT_EQ(table.FieldCount(), 42);  // the customer layout less its password
  table.Open();
  TCustomers list;
  auto c = list.Add();
  c->CustId = "8001";
  c->usblMrgScale = 12.5;
  c->dtLogin = 45000.25;
  ASSERT_TRUE(list.SaveToDataSet(&table));
  table.First();
  EXPECT_EQ(table.AsString(table.FieldByName("CustId")), "8001");
  EXPECT_EQ(table.AsFloat(table.FieldByName("usblMrgScale")), 12.5);
  EXPECT_EQ(table.AsFloat(table.FieldByName("dtLogin")), 45000.25);

  MemTable companies;
  TCompanys::DefineReportFields(companies);
  EXPECT_EQ(companies.FieldCount(), 20);
  EXPECT_GE(companies.FindField("PCustIdPrefix"), 0);
}

}  // namespace
