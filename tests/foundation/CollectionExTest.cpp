/*
 * Checks that item collections survive the trip to and from byte buffers, files and streams, and
 * that they can be copied into a dataset. Expected bytes are built by hand with Res() instead of
 * by the writer under test, and ResIds() reduces a collection to the order of its items. The
 * remaining tests fix the rules for membership: a collection holds its items by shared pointer,
 * while each item knows its collection and index only as long as it belongs to one. Tests that
 * touch the disk work in a temporary folder.
 */
#include "foundation/CollectionEx.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/FileUtil.h"
#include "foundation/MemTable.h"
#include "foundation/MemoryStream.h"
#include "tests/foundation/RecordFixtures.h"

namespace {

// Builds one record: three strings, each after its length as four bytes, lowest byte first.
// Res("", "A", "1") is 4 + 0 + 4 + 1 + 4 + 1 = 14 bytes.
std::string Res(std::string_view classId, std::string_view resId, std::string_view text) {
  auto len = [](std::string_view s) {
    const auto n = static_cast<uint32_t>(s.size());
    // The braces choose the initializer-list constructor, so the result has exactly four chars,
    // zero bytes included.
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                       static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
  };
  return Cat({len(classId), classId, len(resId), resId, len(text), text});
}

std::vector<std::string> ResIds(const TResItems& items) {
  std::vector<std::string> out;
  for (int i = 0; i < items.Count(); ++i) out.push_back(items.Items(i)->ResID);
  return out;
}

TEST(CollectionEx, ReadFromBufEmptyAndClearFirst) {
  TResItems items;
  items.Add()->ResID = "X";
  // Nothing to read counts as success, and the item already there stays. The third argument clears
  // the collection first, even when the buffer is empty.
  EXPECT_TRUE(items.ReadFromBuf(nullptr, 0, false, false));
  EXPECT_EQ(items.Count(), 1);
  EXPECT_TRUE(items.ReadFromBuf(nullptr, 0, true, false));
  EXPECT_EQ(items.Count(), 0);
}

TEST(CollectionEx, ReadFromBufAppendsOrInsertsAtFront) {
  const std::string buf = Res("", "A", "1") + Res("", "B", "2") + Res("", "C", "3");
  TResItems items;
  items.Add()->ResID = "X";
  ASSERT_TRUE(items.ReadFromBuf(buf.data(), static_cast<int64_t>(buf.size()), false, true));
  // Each record read goes to index 0, so the block ends up reversed in front of the old item: A X,
  // then B A X, then C B A X.
  EXPECT_EQ(ResIds(items), (std::vector<std::string>{"C", "B", "A", "X"}));
  ASSERT_TRUE(items.ReadFromBuf(buf.data(), static_cast<int64_t>(buf.size()), true, false));
  EXPECT_EQ(ResIds(items), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(items.Items(2)->Index(), 2);
  EXPECT_EQ(items.Items(2)->Collection(), &items);
}

TEST(CollectionEx, RecordCutShortIsRemoved) {
  const std::string second = Res("F", "B", "text");
  for (bool front : {false, true}) {
    // The cut falls inside the second record's last string.
    const std::string buf = Res("F", "A", "1") + second.substr(0, second.size() - 2);
    TResItems items;
    items.Add()->ResID = "X";
    EXPECT_FALSE(items.ReadFromBuf(buf.data(), static_cast<int64_t>(buf.size()), false, front));
    EXPECT_EQ(ResIds(items), front ? (std::vector<std::string>{"A", "X"}) : (std::vector<std::string>{"X", "A"}));
  }
}

TEST(CollectionEx, WriteToBufStopsWhenFullAndLogs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The log path follows the program file name, so the entry lands in prog.log inside the
  // temporary folder.
  SetAppFileNameForTests(dir.filePath("prog").toStdString());
  TResItems items;
  for (const char* id : {"A", "B", "C"}) {
    auto r = items.Add();
    r->ClassId = "F";
    r->ResID = id;
  }
  const std::string one = Res("F", "A", "");
  // A record here takes 14 bytes, so the buffer holds 28 + 13 = 41: two whole records and one byte
  // too few for the third. Length then reports 28, whole records only.
  std::string buf(2 * one.size() + one.size() - 1, '\0');
  int64_t length = -1;
  EXPECT_FALSE(items.WriteToBuf(buf.data(), static_cast<int64_t>(buf.size()), length));
  EXPECT_EQ(length, static_cast<int64_t>(2 * one.size()));
  EXPECT_EQ(buf.substr(0, 2 * one.size()), Res("F", "A", "") + Res("F", "B", ""));

  std::string log;
  ASSERT_TRUE(ReadFileBytes(dir.filePath("prog.log").toStdString(), log));
  // Just the end of the log is compared, because the entry begins with the current date and time.
  const std::string tail = "TResItems  WriteToBuf  Not enough buf  Count: 3  maxlen: " + std::to_string(buf.size()) + ")\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  SetAppFileNameForTests("");

  TResItems none;
  // Set back to -1 so that the 0 below proves the call stores a length even for an empty
  // collection and a null buffer.
  length = -1;
  EXPECT_TRUE(none.WriteToBuf(nullptr, 0, length));
  EXPECT_EQ(length, 0);
  // Exactly 42 bytes: a buffer filled to its last byte is still enough.
  std::string all(3 * one.size(), '\0');
  EXPECT_TRUE(items.WriteToBuf(all.data(), static_cast<int64_t>(all.size()), length));
  EXPECT_EQ(length, static_cast<int64_t>(all.size()));
}

TEST(CollectionEx, FileLoadAppendsAndSaveReplaces) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TResItems items;
  items.CollectionFile = dir.filePath("Simplified.lng").toStdString();
  EXPECT_FALSE(items.LoadFromFile());  // missing: nothing
  items.Add()->ResID = "A";
  items.Add()->ResID = "B";
  ASSERT_TRUE(items.SaveToFile());

  TResItems back;
  back.CollectionFile = items.CollectionFile;
  EXPECT_TRUE(back.LoadFromFile());
  // Loading does not clear, so the second call doubles the items.
  EXPECT_TRUE(back.LoadFromFile());
  EXPECT_EQ(ResIds(back), (std::vector<std::string>{"A", "B", "A", "B"}));

  // Without a CollectionFile both directions return false.
  TResItems unnamed;
  EXPECT_FALSE(unnamed.LoadFromFile());
  EXPECT_FALSE(unnamed.SaveToFile());
}

TEST(CollectionEx, StreamWriteAndLoad) {
  TResItems items;
  items.Add()->ResID = "A";
  items.Add()->ResID = "B";
  TMemoryStream stream;
  for (int i = 0; i < items.Count(); ++i) ASSERT_TRUE(items.Items(i)->WriteToStream(stream));
  // Records follow each other with no count in front, in the same layout that ReadFromBuf takes.
  EXPECT_EQ(stream.Bytes(), Res("", "A", "") + Res("", "B", ""));
  // Two bytes cannot even hold a length. The load reports false but keeps the two whole records
  // before it.
  stream.Write(std::string_view("\x05\x00", 2));  // a broken third record
  TResItems back;
  EXPECT_FALSE(back.LoadFromStream(stream));
  EXPECT_EQ(ResIds(back), (std::vector<std::string>{"A", "B"}));
}

TEST(CollectionEx, ItemClassIndexAndOwnership) {
  TUpdateItems items;
  // A TResItem does not fit a collection of TUpdateItem. The refused insert must leave both the
  // collection and the item unchanged.
  auto wrong = std::make_shared<TResItem>();
  try {
    items.InsertItem(wrong);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Invalid property value");
  }
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(wrong->Collection(), nullptr);
  try {
    items.Items(5);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }

  auto a = items.Add();
  auto b = items.Insert(0);
  EXPECT_EQ(b->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  // Moves b from 0 to 1, which pushes a back to the front, so Delete(0) removes a.
  b->SetIndex(1);
  EXPECT_EQ(items.Items(0), a);
  items.Delete(0);
  EXPECT_EQ(a->Collection(), nullptr);  // still alive through our reference, without a collection
  EXPECT_EQ(a->Index(), -1);

  // A copy carries the fields, not the membership.
  b->FileName = "x";
  TUpdateItem copy = *b;
  EXPECT_EQ(copy.FileName, "x");
  EXPECT_EQ(copy.Collection(), nullptr);
  *b = TUpdateItem{};
  // Assigning over a member replaces its fields but leaves it in its collection.
  EXPECT_EQ(b->Collection(), &items);

  int updates = 0;
  // The connection is kept in a variable because the subscription ends with it. A null item is
  // expected for both Add and Clear.
  const TConnection heard = items.OnUpdate.Connect([&](TCollectionEx&, TCollectionItemEx* item) {
    ++updates;
    EXPECT_EQ(item, nullptr);
  });
  items.Add();
  items.Add();
  // Drops what the two Adds counted. Clear then removes three items, b and the two new ones, with
  // a single event.
  updates = 0;
  items.Clear();
  EXPECT_EQ(updates, 1);
}

TEST(CollectionEx, AssignCopiesPublishedPropertiesByName) {
  TUpdateItem a;
  a.FileName = "n";
  a.FileSize = 7;
  a.Version = "2";
  TUpdateItem b;
  a.AssignTo(b);
  EXPECT_EQ(b.FileName, "n");
  EXPECT_EQ(b.FileSize, 7);
  TUpdateItem c;
  // The excluded names match without regard to case, so Version and FileSize keep their defaults.
  c.AssignFromExcept(&a, {"VERSION", "filesize"});
  EXPECT_EQ(c.FileName, "n");
  EXPECT_EQ(c.FileSize, 0);
  EXPECT_EQ(c.Version, "");
  TUpdateItem d;
  d.Assign(a);
  EXPECT_EQ(d.Version, "2");
  TResItem r;
  // A target of an unrelated item class raises an error instead of being passed over.
  EXPECT_THROW(a.AssignTo(r), EPropertyError);
}

class TResItemsDB : public TCollectionDBExT<TResItem> {};

TEST(CollectionEx, SaveToDataSet) {
  TResItemsDB items;
  for (const char* id : {"1", "2", "x"}) {
    auto r = items.Add();
    r->ClassId = "F";
    r->ResID = id;
    r->Resource = std::string("text ") + id;
  }
  MemTable table;
  // Fields find their property by name in any case: RESID receives ResID.
  table.AddField("RESID", TFieldType::String, 20);
  table.AddField("Resource", TFieldType::String, 4);  // cut to 4 bytes
  table.AddField("ClassId", TFieldType::String, 20, true);  // read-only: left alone
  table.AddField("Other", TFieldType::Integer);
  EXPECT_FALSE(items.SaveToDataSet(&table));  // closed
  table.Open();
  ASSERT_TRUE(items.SaveToDataSet(&table));
  ASSERT_EQ(table.RecordCount(), 3);
  table.First();
  EXPECT_EQ(table.AsString(0), "1");
  EXPECT_EQ(table.AsString(1), "text");
  EXPECT_TRUE(table.IsNull(2));
  // No property is called Other, so the field stays null.
  EXPECT_TRUE(table.IsNull(3));
  EXPECT_EQ(table.State(), TDataSetState::Browse);

  // An item whose value the field cannot take: false, its record cancelled,
  // the records before it posted.
  MemTable numbers;
  // "1" and "2" convert to integers but "x" does not, so two records remain.
  numbers.AddField("ResID", TFieldType::Integer);
  numbers.Open();
  EXPECT_FALSE(items.SaveToDataSet(&numbers));
  EXPECT_EQ(numbers.RecordCount(), 2);
  EXPECT_EQ(numbers.State(), TDataSetState::Browse);
  EXPECT_FALSE(items.SaveToDataSet(nullptr));
}

}  // namespace
