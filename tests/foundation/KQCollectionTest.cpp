/*
 * Exercises the observable record list: finding, sorting, moving items between lists, and loading
 * and saving through byte buffers and tables. Find either scans or, on a sorted list, searches by
 * halves, and the index it reports for a miss is where AddKey then inserts. Sorting goes through
 * the virtual CompareItems, which lets one test count comparisons and answer them in a hostile
 * way. Items know their list, so moving, clearing and changing them must keep both sides in step
 * and notify listeners.
 */
#include "foundation/KQCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "foundation/MemTable.h"
#include "tests/foundation/RecordFixtures.h"
#include "foundation/Serializer.h"

namespace {

// Gives the item order as plain text, so one expectation can check the order and the count
// together.
std::vector<std::string> Symbols(const TKQCollectionT<TQuoteItem>& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.At(i).Symbol);
  return out;
}

// The symbol is set after Add has placed the item, so the items stand in the order given.
void Fill(TQuotes& list, std::initializer_list<const char*> symbols) {
  for (const char* s : symbols) list.Add()->Symbol = s;
}

TEST(KQCollection, FindInUnsortedListTakesTheLastMatch) {
  TQuotes list;
  Fill(list, {"A", "b", "B"});
  std::shared_ptr<TQuoteItem> item;
  int index = -1;
  EXPECT_TRUE(list.Find("Symbol", "b", item, index));
  // Case is ignored, so "b" at 1 and "B" at 2 both match and the later one wins.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(item, list.Items(2));

  item.reset();
  index = -1;
  EXPECT_FALSE(list.Find("symbol", "z", item, index));
  // A miss in an unsorted list reports 0, which is why AddKey then puts "z" in front.
  EXPECT_EQ(index, 0);
  EXPECT_EQ(item, nullptr);
  auto z = list.AddKey("Symbol", "z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(Symbols(list), (std::vector<std::string>{"z", "A", "b", "B"}));

  EXPECT_EQ(list.AddKey("Symbol", "a"), nullptr);  // exists, duplicates refused
  list.AcceptDuplicates = true;
  list.AddKey("Symbol", "b");  // just before the last match
  // The last match was "B" at index 3; the new item takes index 3 and pushes it to 4.
  EXPECT_EQ(Symbols(list), (std::vector<std::string>{"z", "A", "b", "b", "B"}));
  // A wrong property name is an error of the caller and must not look like a plain miss.
  EXPECT_THROW(list.Find("NoSuchProperty", "x", item, index), EPropertyError);
}

TEST(KQCollection, FindInSortedListIsABinarySearch) {
  TQuotes list;
  Fill(list, {"EURUSD", "audusd", "GBPUSD", "USDJPY"});
  list.Sort("Symbol");
  ASSERT_EQ(Symbols(list), (std::vector<std::string>{"audusd", "EURUSD", "GBPUSD", "USDJPY"}));

  struct Case {
    const char* key;
    bool found;
    int index;
  };
  // The index of a miss is the insertion point: CHFJPY belongs between audusd at 0 and EURUSD at
  // 1, so 1. ZZZ gives 4, the item count, and is not a valid item index.
  const Case cases[] = {{"eurusd", true, 1}, {"AUDUSD", true, 0}, {"USDJPY", true, 3}, {"CHFJPY", false, 1},
                        {"AAA", false, 0},   {"ZZZ", false, 4},    {"GBPUSE", false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::shared_ptr<TQuoteItem> item;
    int index = -1;
    EXPECT_EQ(list.Find("Symbol", c.key, item, index), c.found);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(item != nullptr, c.found);
  }

  EXPECT_EQ(list.AddKey("Symbol", "gbpusd"), nullptr);
  EXPECT_EQ(list.Count(), 4);
  auto added = list.AddKey("Symbol", "CHFJPY");
  ASSERT_NE(added, nullptr);
  // AddKey used the reported position 1, so the list is still in order without another sort.
  EXPECT_EQ(Symbols(list), (std::vector<std::string>{"audusd", "CHFJPY", "EURUSD", "GBPUSD", "USDJPY"}));
}

TEST(KQCollection, FindByAnotherPropertySortsAgainFirst) {
  TQuotes list;
  for (int d : {5, 2, 3}) {
    auto q = list.Add();
    q->Digit = d;
    q->Symbol = "S" + std::to_string(d);
  }
  list.Sort("Symbol");
  std::shared_ptr<TQuoteItem> item;
  int index = 0;
  list.Find("Digit", "", item, index);  // the text of an integer property is empty
  // A binary search needs the list ordered by the property it searches, so Find changes the sort
  // property and the item order as a side effect. Indexes taken before such a call may no longer
  // fit.
  EXPECT_EQ(list.SortProperty(), "Digit");
  EXPECT_EQ(Symbols(list), (std::vector<std::string>{"S2", "S3", "S5"}));
  EXPECT_TRUE(list.Sorted());
}

TEST(KQCollection, CompareItems) {
  TQuotes list;
  auto a = list.Add();
  auto b = list.Add();
  struct Case {
    const char* prop;
    double pa, pb;
    const char* sa;
    const char* sb;
    // Expected result for ascending order; descending must give its negative, and 0 stays 0.
    int ascending;
  };
  // Prices within a tolerance compare equal. It grows with large values, but near zero a fixed
  // floor applies: 1e-13 equals 0 while 2e-12 does not.
  const Case cases[] = {
      {"Price", 1.0, 1.0 + 1e-13, "", "", 0},
      {"Price", 1.0, 1.0 + 1e-11, "", "", -1},
      {"Price", 0.0, 1e-13, "", "", 0},
      {"Price", 0.0, 2e-12, "", "", -1},
      {"Price", 1e6, 1e6 + 1e-7, "", "", 0},  // relative: 1e6 x 1e-12 = 1e-6
      {"Price", 1e6, 1e6 + 1e-5, "", "", -1},
      {"Price", 2.0, 1.0, "", "", 1},
      {"Symbol", 0, 0, "abc", "ABD", -1},
      {"symbol", 0, 0, "EURUSD", "eurusd", 0},
      {"Symbol", 0, 0, "b", "", 1},
      {"Volume", 1, 2, "", "", 0},  // 64-bit: always 0
      {"Active", 0, 1, "", "", 0},  // enumeration: always 0
      {"Missing", 0, 1, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prop) + " " + std::to_string(c.pa) + " " + c.sa);
    // Every property gets the row's values, though only the named one may decide the result.
    a->Price = c.pa;
    b->Price = c.pb;
    a->Volume = static_cast<int64_t>(c.pa);
    b->Volume = static_cast<int64_t>(c.pb);
    a->Active = c.pa != 0;
    b->Active = c.pb != 0;
    a->Symbol = c.sa;
    b->Symbol = c.sb;
    EXPECT_EQ(list.CompareItems(a.get(), b.get(), true, c.prop), c.ascending);
    EXPECT_EQ(list.CompareItems(a.get(), b.get(), false, c.prop), -c.ascending);
  }
  a->Digit = 3;
  b->Digit = 5;
  EXPECT_EQ(list.CompareItems(a.get(), b.get(), true, "Digit"), -1);
  // A null item compares as equal instead of being read.
  EXPECT_EQ(list.CompareItems(nullptr, b.get(), true, "Digit"), 0);
}

TEST(KQCollection, SortSurvivesAToleranceThatIsNotTransitive) {
  // Neighbours are equal within the tolerance while values further apart are
  // not: a comparison the standard sorts must never be given.
  TQuotes list;
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<double> values;
  // Steps are 0.6e-12: one step is within the tolerance, two steps (1.2e-12) are not. So a equals
  // b and b equals c, yet a is less than c.
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<double>(rng() % 50) * 0.6e-12);
  for (double v : values) list.Add()->Price = v;
  list.Sort("Price");
  ASSERT_EQ(list.Count(), 2000);
  std::vector<double> after;
  for (int i = 0; i < list.Count(); ++i) after.push_back(list.At(i).Price);
  // Equal neighbours may end in any order, so both sides are sorted exactly before comparing.
  std::sort(values.begin(), values.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, values);  // nothing lost or doubled
  // Values further apart than the tolerance are in order.
  for (int i = 0; i < list.Count(); ++i)
    for (int j = i + 1; j < list.Count(); j += 97)
      EXPECT_FALSE(list.At(i).Price > list.At(j).Price + 1.5e-12) << i << " " << j;
}

// McIlroy's adversary: item values are decided only when a comparison needs
// them, in the way that makes a partition sort do the most work. Any sort
// that is O(n log n) in its worst case stays so against it.
class TAdversaryQuotes : public TQuotes {
 public:
  std::int64_t comparisons = 0;
  std::int64_t budget = 0;
  // Holds the gas number for an item as long as its value is undecided.
  std::map<const TKQCollectionItem*, int> value;
  // Must be above every decided value. With n items the decided ones run from 0 to n - 1 and gas
  // is n, so an undecided item compares as larger.
  int gas = 0;
  int solid = 0;
  // The undecided item seen last, likely the sort's pivot, and so the one to fix next.
  const TKQCollectionItem* candidate = nullptr;
  // Direction and property are ignored; the answers come from the value map alone. Once the budget
  // is spent everything compares equal, and the order check after the sort then fails.
  int CompareItems(const TKQCollectionItem* a, const TKQCollectionItem* b, bool, std::string_view) override {
    if (++comparisons > budget) return 0;  // ends a runaway sort quickly
    // When two undecided items meet, one must be fixed. On the first call there is no candidate,
    // so b gets 0, a stays at 20000 and the result is 1. Later values only grow, so earlier
    // answers stay true.
    if (value[a] == gas && value[b] == gas) value[a == candidate ? a : b] = solid++;
    if (value[a] == gas) candidate = a;
    else if (value[b] == gas) candidate = b;
    return value[a] < value[b] ? -1 : (value[a] > value[b] ? 1 : 0);
  }
};

TEST(KQCollection, SortStaysNLogNAgainstAnAdversary) {
  // A push of 20 000 bills in a hostile order once froze the user-interface
  // thread for seconds in a partition sort.
  constexpr int n = 20000;
  TAdversaryQuotes list;
  list.gas = n;
  // Items are keyed by address, which holds because the list keeps them alive throughout.
  for (int i = 0; i < n; ++i) list.value[list.Add().get()] = n;
  // log2 of 20000 is about 14.3, rounded up to 15, so the budget is 1,200,000 comparisons. A
  // quadratic sort would need a number in the order of 20000 squared, 400,000,000.
  list.budget = 4LL * n * 15;  // 4 n log2 n
  list.Sort("Price");
  EXPECT_LE(list.comparisons, list.budget);
  for (int i = 1; i < n; ++i)
    ASSERT_LE(list.value[&list.At(i - 1)], list.value[&list.At(i)]) << i;
}

// Records the calls the list makes to its overridable hooks, so a test can count them.
class TCountingQuotes : public TQuotes {
 public:
  int updates = 0;
  int updatesWithItem = 0;
  std::vector<TKQCollectionItem*> added;
  int ticks = 0;
  // The item is given when one item changed and null when the change concerns the whole list.
  void Update(TKQCollectionItem* item) override {
    ++updates;
    if (item) ++updatesWithItem;
  }
  void Added(TKQCollectionItem* item) override { added.push_back(item); }
  void DoTick(const TTickRecord& tick, bool& changed) override {
    ++ticks;
    changed = TickSymbol(tick) == "EURUSD";
  }
};

TEST(KQCollection, ItemIdsHooksAndClear) {
  TCountingQuotes list;
  auto a = list.Add();
  auto b = list.Add();
  auto c = list.Add();
  EXPECT_EQ(a->ItemId(), 0);
  EXPECT_EQ(c->ItemId(), 2);
  EXPECT_EQ(list.added.size(), 3u);
  EXPECT_EQ(list.added[1], b.get());
  list.Delete(1);
  // Ids 0 to 2 were handed out, so the next is 3 even though only two items are left.
  EXPECT_EQ(list.Add()->ItemId(), 3);  // never reused

  list.updates = 0;
  c->Changed();
  EXPECT_EQ(list.updatesWithItem, 1);
  int heard = 0;
  const TConnection listening = list.OnUpdate.Connect([&](TKQCollection& sender, TKQCollectionItem*) {
    EXPECT_EQ(&sender, &list);
    ++heard;
  });
  list.updates = 0;
  list.Clear();
  // Clearing three items reports once, not once for each item.
  EXPECT_EQ(list.updates, 1);
  EXPECT_EQ(heard, 1);
  // The shared pointer keeps the item alive after the list has dropped it, so its link to the list
  // must be cut.
  EXPECT_EQ(a->Collection(), nullptr);

  list.BeginUpdate();
  list.Add();
  list.Add();
  EXPECT_EQ(heard, 1);
  list.EndUpdate();
  // The two additions inside the update bracket are announced together when it ends.
  EXPECT_EQ(heard, 2);

  TTickRecord tick;
  SetTickSymbol(tick, "EURUSD");
  bool changed = false;
  // Calling through the base reference shows that the tick reaches the override.
  TKQCollection& base = list;
  base.DoTick(tick, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(list.ticks, 1);
}

TEST(KQCollection, ItemClassNamesAndMoves) {
  TQuotes list;
  // A list takes only items of its own record class; At could not hand out a plain base item as a
  // quote.
  EXPECT_THROW(list.InsertItem(std::make_shared<TKQCollectionItem>()), EListError);
  auto a = list.Add();
  auto b = list.Add();
  EXPECT_EQ(b->GetDisplayName(), "TQuoteItem");
  EXPECT_EQ(b->GetNamePath(), "TQuotes[1]");
  b->SetIndex(0);
  EXPECT_EQ(list.Items(0), b);
  TQuotes other;
  a->SetCollection(&other);
  EXPECT_EQ(list.Count(), 1);
  // Joining the second list takes the item out of the first, so it never stands in both.
  EXPECT_EQ(other.Items(0), a);
  EXPECT_EQ(a->Owner(), &other);
  EXPECT_EQ(a->ItemId(), 0);
  a->SetCollection(nullptr);
  // Without a list there is no list name or position, so the path falls back to the class name.
  EXPECT_EQ(a->GetNamePath(), "TQuoteItem");
  EXPECT_EQ(a->Index(), -1);
  // An item held by nothing but its list moves by the list's own entry.
  list.Add()->Symbol = "only";
  other.InsertItem(list.Items(list.Count() - 1));
  // Only b is left, since inserting into the other list also removed the item here.
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(other.At(other.Count() - 1).Symbol, "only");
}

TEST(KQCollection, AssignCopiesTheListAndRefusesOtherSources) {
  TQuotes src;
  Fill(src, {"A", "B"});
  src.At(1).Price = 1.25;
  TQuotes dst;
  Fill(dst, {"old"});
  dst.Assign(src);
  EXPECT_EQ(Symbols(dst), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(dst.At(1).Price, 1.25);
  // Assign makes new items, so later changes to one list do not show in the other.
  EXPECT_NE(dst.Items(0), src.Items(0));
  // Assigning a list to itself must not empty it before copying.
  dst.Assign(dst);
  EXPECT_EQ(dst.Count(), 2);
  TQuoteItem notAList;
  EXPECT_THROW(dst.Assign(notAList), EConvertError);

  TQuoteItem x;
  // Excluded names match in any letter case, so "price" keeps Price at its initial 0.
  src.At(1).AssignToExcept(x, {"price"});
  EXPECT_EQ(x.Symbol, "B");
  EXPECT_EQ(x.Price, 0);
  x.AssignFromExcept(&src.At(1), {});
  EXPECT_EQ(x.Price, 1.25);
}

// Makes one record as bytes. It takes 28 bytes plus the symbol's length, so 64 is ample for the
// short symbols used here.
std::string QuoteBytes(const char* symbol, int32_t digit) {
  TQuoteItem q;
  q.Symbol = symbol;
  q.Digit = digit;
  std::string out(64, '\0');
  int64_t n = 0;
  EXPECT_TRUE(q.WriteObjectToBuf(out.data(), static_cast<int64_t>(out.size()), n));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(KQCollection, BufferReadAndWrite) {
  // Active(4) Digit(4) Price(8) Symbol(4+n) Volume(8)
  EXPECT_EQ(QuoteBytes("AB", 3), Hex("00000000 03000000 0000000000000000 02000000 4142 0000000000000000"));

  const std::string buf = QuoteBytes("C", 1) + QuoteBytes("A", 2) + QuoteBytes("B", 3);
  TQuotes list;
  Fill(list, {"Z"});
  list.Sort("Symbol");
  // With false the records join those already there, so Z stays; the call with true below drops
  // the old items first.
  ASSERT_TRUE(list.ReadFromBuf(buf.data(), static_cast<int64_t>(buf.size()), false));
  EXPECT_EQ(Symbols(list), (std::vector<std::string>{"A", "B", "C", "Z"}));  // sorted again

  // The last record cut short: it is removed, the ones before it stay.
  const std::string cut = QuoteBytes("X", 1) + QuoteBytes("Y", 2).substr(0, 20);
  // The 20 bytes kept of the second record end right after the symbol's length, so its one
  // character is missing.
  ASSERT_FALSE(list.ReadFromBuf(cut.data(), static_cast<int64_t>(cut.size()), true));
  EXPECT_EQ(Symbols(list), (std::vector<std::string>{"X"}));

  std::string out(buf.size() - 1, '\0');
  int64_t length = -1;
  TQuotes three;
  ASSERT_TRUE(three.ReadFromBuf(buf.data(), static_cast<int64_t>(buf.size()), false));
  EXPECT_FALSE(three.WriteToBuf(out.data(), static_cast<int64_t>(out.size()), length));
  // The buffer is one byte short of 87. The length counts the two whole records, 58 bytes, and not
  // the part of the third.
  EXPECT_EQ(length, static_cast<int64_t>(QuoteBytes("C", 1).size() + QuoteBytes("A", 2).size()));
  out.resize(buf.size());
  EXPECT_TRUE(three.WriteToBuf(out.data(), static_cast<int64_t>(out.size()), length));
  EXPECT_EQ(out, buf);

  // A record class without properties consumes nothing: the loop ends as a failure.
  TKQCollection bare(ItemFactory::Of<TKQCollectionItem>());
  EXPECT_FALSE(bare.ReadFromBuf("abc", 3, false));
  EXPECT_EQ(bare.Count(), 0);
  // Zero bytes are a complete, empty input, so even a null buffer succeeds.
  EXPECT_TRUE(bare.ReadFromBuf(nullptr, 0, false));
}

TEST(KQCollection, DataSetBothWays) {
  TQuotes list;
  Fill(list, {"EURUSD", "GBPUSD"});
  list.At(0).Digit = 5;
  list.At(0).Price = 1.08125;
  list.At(0).Volume = 1LL << 40;
  list.At(0).Active = true;

  MemTable table;
  table.AddField("Symbol", TFieldType::String, 20);
  // Fields are matched to properties in any letter case. Extra has no matching property and must
  // not disturb the save.
  table.AddField("DIGIT", TFieldType::Integer);
  table.AddField("Price", TFieldType::Float);
  table.AddField("Volume", TFieldType::Largeint);
  table.AddField("Active", TFieldType::Boolean);
  table.AddField("Extra", TFieldType::String, 10);
  table.Open();
  ASSERT_TRUE(list.SaveToDataSet(&table));
  ASSERT_TRUE(list.SaveToDataSetExcept(&table, {"price"}));
  // Each save appends its two records to the table instead of replacing what is there.
  EXPECT_EQ(table.RecordCount(), 4);
  table.Last();
  // Field 2 is Price, left out of the second save, so it is null rather than 0.
  EXPECT_TRUE(table.IsNull(2));

  TQuotes back;
  Fill(back, {"old"});
  ASSERT_TRUE(back.LoadFromDataSet(&table));
  // Loading replaced the old item with the four records.
  ASSERT_EQ(back.Count(), 4);
  EXPECT_EQ(back.At(0).Symbol, "EURUSD");
  EXPECT_EQ(back.At(0).Digit, 5);
  EXPECT_EQ(back.At(0).Price, 1.08125);
  EXPECT_EQ(back.At(0).Volume, 1LL << 40);
  EXPECT_TRUE(back.At(0).Active);
  EXPECT_FALSE(back.At(1).Active);

  // A record whose value does not convert: the list keeps the ones before it.
  MemTable text;
  text.AddField("Symbol", TFieldType::String);
  text.AddField("Digit", TFieldType::String);
  text.Open();
  for (const char* d : {"4", "four", "2"}) {
    text.Append();
    text.SetAsString(0, "S");
    text.SetAsString(1, d);
    text.Post();
  }
  EXPECT_FALSE(back.LoadFromDataSet(&text));
  // Loading stops at "four", so the later "2" is not taken although it would convert.
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.At(0).Digit, 4);

  MemTable closed;
  EXPECT_FALSE(back.LoadFromDataSet(&closed));
  // The load fails, yet the list was emptied all the same; callers cannot count on keeping the old
  // items.
  EXPECT_EQ(back.Count(), 0);
  EXPECT_FALSE(list.SaveToDataSet(&closed));
  // A single item fills the record being edited and does not append one itself, unlike the list's
  // save.
  EXPECT_FALSE(list.At(0).SaveToDataSet(&table));  // browse state
  EXPECT_FALSE(list.At(0).LoadFromDataSet(nullptr));
}

}  // namespace
