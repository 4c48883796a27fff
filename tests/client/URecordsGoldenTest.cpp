// Every record class of the trading data model against its golden body and its
// published field table: the property order and kinds of the wire format, the
// bytes our writer produces, and the values our reader takes from bytes packed
// independently (tests/fixtures/records/make_record_golden.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/GbkText.h"
#include "records/UCompParams.h"
#include "records/UCompanys.h"
#include "records/UCustBillItem.h"
#include "records/UCustFunds.h"
#include "records/UCustHistorys.h"
#include "records/UCustomers.h"
#include "records/UMails.h"
#include "records/UProducts.h"
#include "records/USYSParams.h"
#include "tests/client/URecordsTestUtil.h"

namespace {

using recordtest::LoadGolden;
using recordtest::TGolden;

template <class T>
class RecordGolden : public ::testing::Test {
 protected:
  static std::string Name() { return std::string(T::ClassProperties().ClassName); }
};

using RecordClasses =
    ::testing::Types<TProductItem, TCompParamItem, TCustBillItem, TCustHistoryItem, TCustBill_Query, TCustomerItem,
                     TCompanyItem, TSYSParamItem, TCustFund_Query, TCustFundItem, TCustFundSummItem, TMailItem>;
TYPED_TEST_SUITE(RecordGolden, RecordClasses);

char KindLetter(const TPropInfo& p) {
  if (p.Kind == TPropKind::Integer && p.OrdType == TOrdType::S32) return 'I';
  if (p.Kind == TPropKind::Float && p.FloatType == TFloatType::Double) return p.IsDateTime ? 'T' : 'D';
  if (p.Kind == TPropKind::AnsiString) return 'S';
  return '?';
}

TYPED_TEST(RecordGolden, PublishesTheFieldTableInWireOrder) {
  const TGolden g = LoadGolden(this->Name());
  TypeParam rec;
  const auto props = rec.Properties().Props;
  ASSERT_EQ(props.size(), g.Fields.size()) << this->Name();
  for (std::size_t i = 0; i < props.size(); ++i) {
    EXPECT_EQ(props[i].Name, g.Fields[i].Name) << this->Name() << " field " << i;
    EXPECT_EQ(KindLetter(props[i]), g.Fields[i].Kind) << this->Name() << "." << g.Fields[i].Name;
  }
}

TYPED_TEST(RecordGolden, ReadsGoldenBytesAndWritesThemBack) {
  const TGolden g = LoadGolden(this->Name());
  ASSERT_FALSE(g.Bytes.empty());
  std::vector<uint8_t> input = g.Bytes;
  input.push_back(0xEE);  // a trailing byte of the next record is left alone

  TypeParam rec;
  int64_t consumed = -1;
  ASSERT_TRUE(rec.ReadObjectFromBuf(input.data(), static_cast<int64_t>(input.size()), consumed));
  EXPECT_EQ(consumed, static_cast<int64_t>(g.Bytes.size()));

  const TPropertyTable& table = rec.Properties();
  for (const auto& f : g.Fields) {
    const TPropInfo* p = table.Find(f.Name);
    ASSERT_NE(p, nullptr) << f.Name;
    switch (f.Kind) {
      case 'I':
        EXPECT_EQ(p->GetOrd(rec), std::stoll(f.Value)) << f.Name;
        break;
      case 'D':
      case 'T':
        EXPECT_EQ(static_cast<double>(p->GetFloat(rec)), std::strtod(f.Value.c_str(), nullptr)) << f.Name;
        break;
      default: {
        const std::vector<uint8_t> bytes = FromHex<std::vector<uint8_t>>(f.Value);
        EXPECT_EQ(p->GetStr(rec), std::string(bytes.begin(), bytes.end())) << f.Name;
      }
    }
  }

  std::vector<uint8_t> out(g.Bytes.size(), 0);
  int64_t written = 0;
  ASSERT_TRUE(rec.WriteObjectToBuf(out.data(), static_cast<int64_t>(out.size()), written));
  EXPECT_EQ(written, static_cast<int64_t>(g.Bytes.size()));
  EXPECT_EQ(out, g.Bytes);

  // One byte short of the body does not fit.
  EXPECT_FALSE(rec.WriteObjectToBuf(out.data(), static_cast<int64_t>(out.size()) - 1, written));
}

TYPED_TEST(RecordGolden, ARecordCutShortDoesNotRead) {
  const TGolden g = LoadGolden(this->Name());
  TypeParam rec;
  int64_t consumed = 0;
  EXPECT_FALSE(rec.ReadObjectFromBuf(g.Bytes.data(), static_cast<int64_t>(g.Bytes.size()) - 1, consumed));
}

TEST(RecordGolden, CustomerAndBillCarryGbkTextsAndDateTimes) {
  // The two records the dealing server sends most: spot checks of fields
  // that a misplaced property would scramble.
  TCustomerItem c;
  const TGolden gc = LoadGolden("TCustomerItem");
  int64_t consumed = 0;
  ASSERT_TRUE(c.ReadObjectFromBuf(gc.Bytes.data(), static_cast<int64_t>(gc.Bytes.size()), consumed));
  EXPECT_EQ(c.FirstName, "王"_gbk);
  EXPECT_EQ(c.Address, "北京市朝阳区"_gbk);
  EXPECT_EQ(c.reserved_3, "");
  EXPECT_EQ(c.password, "password37");
  EXPECT_EQ(c.dtOpen, 45292.0 + 18 + 0.3125);

  TCustBillItem b;
  const TGolden gb = LoadGolden("TCustBillItem");
  ASSERT_TRUE(b.ReadObjectFromBuf(gb.Bytes.data(), static_cast<int64_t>(gb.Bytes.size()), consumed));
  EXPECT_EQ(b.CustName, "张三"_gbk);
  EXPECT_EQ(b.BillId, "BillId3");
  EXPECT_EQ(b.validDt, 45292.0 + 39 + 0.3125);
  EXPECT_EQ(b.TradeNum, 0.0);  // not on the wire
}

}  // namespace
