/*
 * Takes an in-memory table through its life cycle: fields are declared while it is inactive, Open
 * moves it to browse state, and values can be set once Append or Edit has begun a change, which
 * Post keeps and Cancel drops. The tests share one five-field layout and mostly address fields by
 * index, so the order of the AddField calls fixes what 0 to 4 mean. State changes and row moves
 * come first, then conversion between field types, then sorting.
 */
#include "foundation/MemTable.h"

#include <gtest/gtest.h>

namespace {

// Returned still inactive, because adding a field after Open throws. The size 5 of the String
// field counts bytes, not characters, and the GBK cases depend on that.
MemTable Bills() {
  MemTable t;
  t.AddField("BillId", TFieldType::String, 5);
  t.AddField("Qty", TFieldType::Integer);
  t.AddField("Price", TFieldType::Float);
  t.AddField("dtOpen", TFieldType::DateTime);
  t.AddField("Flag", TFieldType::Boolean);
  return t;
}

// Needs an open table, since Append throws on an inactive one. Fields 3 and 4 stay unset.
void AddBill(MemTable& t, const std::string& id, int64_t qty, double price) {
  t.Append();
  t.SetAsString(0, id);
  t.SetAsInteger(1, qty);
  t.SetAsFloat(2, price);
  t.Post();
}

TEST(MemTable, StatesAndNavigation) {
  MemTable t = Bills();
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.State(), TDataSetState::Inactive);
  EXPECT_THROW(t.Append(), EDatabaseError);
  t.Open();
  EXPECT_EQ(t.State(), TDataSetState::Browse);
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_TRUE(t.Eof());
  EXPECT_THROW(t.AddField("More", TFieldType::String), EDatabaseError);
  EXPECT_THROW(t.SetAsInteger(1, 1), EDatabaseError);  // browse state

  AddBill(t, "B1", 10, 1.5);
  AddBill(t, "B2", 20, 2.5);
  // This row is never posted, so Cancel removes it whole and the count stays at 2.
  t.Append();
  t.SetAsString(0, "B3");
  EXPECT_EQ(t.State(), TDataSetState::Insert);
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 2);

  std::vector<std::string> seen;
  for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.AsString(0));
  EXPECT_EQ(seen, (std::vector<std::string>{"B1", "B2"}));

  // The loop has run the cursor to the end, so First must come before Edit to work on B1.
  t.First();
  t.Edit();
  t.SetAsInteger(1, 11);
  t.Cancel();
  EXPECT_EQ(t.AsInteger(1), 10);
  t.Edit();
  t.SetAsInteger(1, 12);
  t.Post();
  EXPECT_EQ(t.AsInteger(1), 12);
  // Deleting B1 makes the row after it current, so B2 can be read without moving.
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.AsString(0), "B2");
  t.Close();
  EXPECT_EQ(t.RecordCount(), 1);  // closing keeps the rows
}

TEST(MemTable, FieldsConvertAndCheck) {
  MemTable t = Bills();
  t.SetFieldReadOnly(4, true);
  t.Open();
  t.Append();
  EXPECT_EQ(t.FindField("QTY"), 1);
  EXPECT_EQ(t.FindField("none"), -1);
  // A null field still reads through the typed getters, as 0 or as empty text, so IsNull is what
  // tells it from a stored 0.
  EXPECT_TRUE(t.IsNull(1));
  EXPECT_EQ(t.AsInteger(1), 0);
  EXPECT_EQ(t.AsString(2), "");

  t.SetAsString(0, "\xD6\xD0\xCE\xC4\xB0\xA1");  // three GBK characters, 6 bytes: cut to 4
  EXPECT_EQ(t.AsString(0), "\xD6\xD0\xCE\xC4");
  t.SetAsString(0, "A\xD6\xD0\xCE\xC4");  // 5 bytes fit
  EXPECT_EQ(t.AsString(0), "A\xD6\xD0\xCE\xC4");
  t.SetAsString(0, "AB\xD6\xD0\xCE\xC4");  // a character is never split
  EXPECT_EQ(t.AsString(0), "AB\xD6\xD0");

  // Blanks around the number are dropped, but the rest must be a number as a whole: " 42 " gives
  // 42 and "4x" throws.
  t.SetAsString(1, " 42 ");
  EXPECT_EQ(t.AsInteger(1), 42);
  EXPECT_THROW(t.SetAsString(1, "4x"), EConvertError);
  EXPECT_THROW(t.SetAsInteger(1, 1LL << 40), EDatabaseError);  // beyond 32 bits
  t.SetAsFloat(1, 2.5);
  EXPECT_EQ(t.AsInteger(1), 2);  // ties to even
  t.SetAsInteger(2, 3);
  EXPECT_EQ(t.AsFloat(2), 3.0);
  EXPECT_EQ(t.AsString(2), "3");
  t.SetAsString(2, "0.125");
  EXPECT_EQ(t.AsFloat(2), 0.125);
  // Number texts follow the one rule of the whole program: "$" hexadecimal
  // integers, and no text that makes a float that is not a number.
  t.SetAsString(1, "$1F");
  EXPECT_EQ(t.AsInteger(1), 31);
  for (const char* text : {"nan", "inf", "-infinity"}) EXPECT_THROW(t.SetAsString(2, text), EConvertError) << text;
  t.SetAsString(2, "");
  EXPECT_TRUE(t.IsNull(2));
  EXPECT_THROW(t.SetAsBoolean(4, true), EDatabaseError);  // read-only
  t.SetAsBoolean(1, true);
  EXPECT_EQ(t.AsInteger(1), 1);
  EXPECT_TRUE(t.AsBoolean(1));
  t.Post();
  EXPECT_THROW(t.AsInteger(99), EDatabaseError);
}

TEST(MemTable, SortOnOneField) {
  MemTable t = Bills();
  t.Open();
  AddBill(t, "c", 3, 2.0);
  AddBill(t, "A", 1, 2.0);
  AddBill(t, "b", 2, 1.0);
  t.SortOn("BillId");
  std::vector<std::string> ids;
  for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.AsString(0));
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "b", "c"}));
  // This sort starts from the order A, b, c left by the first one, with prices 2.0, 1.0, 2.0.
  // Descending therefore gives A, c, b; the order of appending would have put c before A.
  t.SortOn("price", true);  // stable: equal prices keep their order
  ids.clear();
  for (t.First(); !t.Eof(); t.Next()) ids.push_back(t.AsString(0));
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "c", "b"}));
  EXPECT_THROW(t.SortOn("missing"), EDatabaseError);
}

}  // namespace
