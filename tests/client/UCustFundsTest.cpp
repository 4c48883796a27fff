/*
 * Checks that fund records and their summaries fill report tables by field name, and that a
 * received mail list joins the mails already held. A report table gets its fields first, is then
 * opened and filled from the list, and has to be moved to its first row before values are read.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/GbkText.h"
#include "foundation/MemTable.h"
#include "records/UCustFunds.h"
#include "records/UMails.h"

namespace {

TEST(UCustFunds, ReportTablesTakeTheRecordsByNameIgnoringCase) {
  TCustFunds funds;
  auto f = funds.Add();
  f->SYMBOL = "EURUSD";
  f->FUNDTYPE = "DP";
  f->AMOUNT = 1000.5;
  f->DTLOG = 45000.75;
  f->ACTIVE = 1;
  // Chinese text in GBK must come out of the table with the same bytes.
  f->DES = "存款"_gbk;
  MemTable table;
  TCustFunds::DefineReportFields(table);
  EXPECT_EQ(table.FieldCount(), 20);
  table.Open();
  ASSERT_TRUE(funds.SaveToDataSet(&table));
  table.First();
  EXPECT_EQ(table.AsString(table.FieldByName("Symbol")), "EURUSD");
  EXPECT_EQ(table.AsString(table.FieldByName("Fundtype")), "DP");
  EXPECT_EQ(table.AsFloat(table.FieldByName("Amount")), 1000.5);
  EXPECT_EQ(table.AsFloat(table.FieldByName("dtLog")), 45000.75);
  EXPECT_EQ(table.AsInteger(table.FieldByName("Active")), 1);
  EXPECT_EQ(table.AsString(table.FieldByName("des")), "存款"_gbk);

  TCustFundSumms summs;
  auto s = summs.Add();
  s->Amount_DV = 12.5;
  s->custname = "李四"_gbk;
  MemTable summary;
  TCustFundSumms::DefineReportFields(summary);
  EXPECT_EQ(summary.FieldCount(), 21);
  summary.Open();
  ASSERT_TRUE(summs.SaveToDataSet(&summary));
  summary.First();
  EXPECT_EQ(summary.AsFloat(summary.FieldByName("Amount_DV")), 12.5);
  EXPECT_EQ(summary.AsString(summary.FieldByName("custname")), "李四"_gbk);
}

TEST(UMails, PushedMailsAreAppended) {
  TMails source;
  for (const char* subject : {"one", "two"}) source.Add()->subject = subject;
  std::vector<uint8_t> buf(4096);
  int64_t length = 0;
  ASSERT_TRUE(source.WriteToBuf(buf.data(), static_cast<int64_t>(buf.size()), length));

  TMails mails;
  mails.Add()->subject = "held";
  // With both flags false the held mail keeps index 0 and the two read from the buffer follow in
  // their written order.
  ASSERT_TRUE(mails.ReadFromBuf(buf.data(), length, false, false));
  ASSERT_EQ(mails.Count(), 3);
  EXPECT_EQ(mails.At(0).subject, "held");
  EXPECT_EQ(mails.At(2).subject, "two");
}

}  // namespace
