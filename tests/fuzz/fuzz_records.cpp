// Record reads of every record family: the first byte picks the list, the
// rest is its records back to back as a server or a file carries them.
// Whatever reads whole must write back, read again and write the same bytes.
#include "tests/fuzz/FuzzSupport.h"

#include "chart/FuncStr.h"
#include "client/UClientConfig.h"
#include "foundation/Serializer.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBills.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "records/USYSResources.h"
#include "records/USoftDistribution.h"
#include "updater/UUpdateItems.h"

#include <functional>
#include <set>
#include <vector>

namespace {

// Fills every published field with a value of its kind, so seeds carry
// every field (texts with GBK bytes, numbers with fractions).
void FillFields(TPersistent& record, int salt) {
  for (const TPropInfo& p : record.Properties().Props) {
    switch (p.Kind) {
      case TPropKind::Integer:
      case TPropKind::Int64: p.SetOrd(record, 7 + salt); break;
      case TPropKind::Enumeration: p.SetOrd(record, 1); break;
      case TPropKind::Float: p.SetFloat(record, 1.25L + salt); break;
      case TPropKind::AnsiString: p.SetStr(record, std::string(p.Name) + "\xD6\xD0" + std::to_string(salt)); break;
      case TPropKind::WideString: p.SetWStr(record, u"w\u4E2D"); break;
      default: break;
    }
  }
}

template <class List>
std::string WriteAll(List& list) {
  std::string out(1 << 20, '\0');
  int64_t length = 0;
  if (!list.WriteToBuf(out.data(), static_cast<int64_t>(out.size()), length)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

template <class List>
bool ReadAll(List& list, std::string_view bytes) {
  if constexpr (std::is_base_of_v<TKQCollection, List>)
    return list.ReadFromBuf(bytes.data(), static_cast<int64_t>(bytes.size()), true);
  else
    return list.ReadFromBuf(bytes.data(), static_cast<int64_t>(bytes.size()), true, false);
}

// A single record (the distribution settings, the configuration).
template <class Record>
std::string WriteRecord(const Record& record) {
  std::string out(1 << 16, '\0');
  int64_t written = 0;
  TSerializerObj writer;
  if (!writer.SaveObjectToBuffer(&record, out.data(), static_cast<int64_t>(out.size()), written)) return {};
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The records of a list, each written on its own, in no particular order.
template <class List>
std::multiset<std::string> RecordSet(const List& list) {
  std::multiset<std::string> records;
  for (int i = 0; i < list.Count(); ++i) records.insert(WriteRecord(*list.Items(i)));
  return records;
}

// A list kept sorted orders records of equal keys as its sort leaves them,
// so its second write may differ in that order only: it is compared as a set
// of records. Any other list must write the same bytes again.
template <class List>
void Check(std::function<std::unique_ptr<List>()> make, std::string_view body) {
  auto list = make();
  if (!ReadAll(*list, body)) return;
  const std::string once = WriteAll(*list);
  auto again = make();
  if (!ReadAll(*again, once)) std::abort();
  if (WriteAll(*again) == once) return;
  bool sorted = false;
  if constexpr (std::is_base_of_v<TKQCollection, List>) sorted = list->Sorted();
  if (!sorted || again->Count() != list->Count() || RecordSet(*again) != RecordSet(*list)) std::abort();
}

template <class List>
std::string Example(std::function<std::unique_ptr<List>()> make) {
  auto list = make();
  for (int i = 0; i < 2; ++i) FillFields(*list->Add(), i);
  return WriteAll(*list);
}


template <class Record>
bool ReadRecord(Record& record, std::string_view body) {
  int64_t consumed = 0;
  TSerializerObj reader;
  if (!reader.LoadObjectFromBuffer(&record, body.data(), static_cast<int64_t>(body.size()), consumed)) return false;
  if (consumed <= 0 || consumed > static_cast<int64_t>(body.size())) std::abort();
  return true;
}

template <class Record>
void CheckRecord(std::string_view body) {
  Record record;
  if (!ReadRecord(record, body)) return;
  const std::string once = WriteRecord(record);
  Record again;
  if (!ReadRecord(again, once) || WriteRecord(again) != once) std::abort();
}

template <class Record>
std::string RecordExample() {
  Record record;
  FillFields(record, 3);
  return WriteRecord(record);
}

template <class T, class... Args>
std::function<std::unique_ptr<T>()> Maker(Args... args) {
  return [=] { return std::make_unique<T>(args...); };
}

struct TFamily {
  const char* name;
  std::function<void(std::string_view)> check;
  std::function<std::string()> example;
};

template <class List, class... Args>
TFamily ListFamily(const char* name, Args... args) {
  auto make = Maker<List>(args...);
  return {name, [make](std::string_view b) { Check<List>(make, b); }, [make] { return Example<List>(make); }};
}

template <class Record>
TFamily RecordFamily(const char* name) {
  return {name, [](std::string_view b) { CheckRecord<Record>(b); }, [] { return RecordExample<Record>(); }};
}

const std::vector<TFamily>& Families() {
  static const std::vector<TFamily> families = {
      ListFamily<TProducts>("products"),
      ListFamily<TCustomers>("customers"),
      ListFamily<TCompanys>("companies"),
      ListFamily<TCompParams>("company-params"),
      ListFamily<TCustBills>("bills", TCustBills::kModeOpen),
      ListFamily<TCustBillSumms>("bill-summaries"),
      ListFamily<TCustHistorys>("history"),
      ListFamily<TCustFunds>("funds"),
      ListFamily<TCustFundSumms>("fund-summaries"),
      ListFamily<TMails>("mails"),
      ListFamily<TSYSParams>("sys-params"),
      ListFamily<TSYSResources>("language"),
      ListFamily<TUpdateItems>("update-list"),
      ListFamily<TIndicators>("indicators"),
      RecordFamily<TSoftDistribution>("distribution"),
      RecordFamily<TClientConfig>("config"),
      RecordFamily<TCustBill_Query>("bill-query"),
      RecordFamily<TCustFund_Query>("fund-query"),
  };
  return families;
}

}  // namespace

void FuzzOne(std::string_view data) {
  if (data.empty()) return;
  const auto& families = Families();
  families[static_cast<unsigned char>(data[0]) % families.size()].check(data.substr(1));
}

void WriteSeeds(TSeedWriter& seeds) {
  const auto& families = Families();
  for (std::size_t i = 0; i < families.size(); ++i)
    seeds.Add(families[i].name, std::string(1, static_cast<char>(i)) + families[i].example());
}
