/*
 * Checks the property tables that the macros build for a record class: base and own fields end up
 * in one sorted list, and they can be found by name and set through accessors that take the
 * object.
 */
#include "foundation/PropertyTable.h"

#include <gtest/gtest.h>

namespace {

class TBaseRec : public TPersistent {
 public:
  int32_t Zeta = 0;
  DX_PROPERTIES(TBaseRec)
};
DX_DEFINE_PROPERTIES(TBaseRec, TPersistent, DX_PROP(TBaseRec, Zeta))

class TOrderRec : public TBaseRec {
 public:
  std::string Tick_Interval;
  std::string TickCenter_Host;
  double dtOpen = 0;
  bool Flag = false;
  int16_t a1 = 0;
  DX_PROPERTIES(TOrderRec)
};
DX_DEFINE_PROPERTIES(TOrderRec, TBaseRec, DX_PROP(TOrderRec, Tick_Interval), DX_PROP(TOrderRec, TickCenter_Host),
                     DX_PROP_AS(TOrderRec, dtOpen, DateTime), DX_PROP(TOrderRec, Flag), DX_PROP(TOrderRec, a1))

TEST(PropertyTable, SortsBaseAndOwnNamesIntoWireOrder) {
  TOrderRec r;
  const TPersistent& p = r;
  std::vector<std::string> names;
  for (const auto& prop : p.Properties().Props) names.emplace_back(prop.Name);
  // Names sort as if in upper case: "C" comes before "_", so TickCenter_Host precedes
  // Tick_Interval. Folding to lower case would swap the two.
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "dtOpen", "Flag", "TickCenter_Host", "Tick_Interval", "Zeta"}));
  EXPECT_EQ(p.ClassName(), "TOrderRec");
}

TEST(PropertyTable, AccessorsReachBaseAndOwnFields) {
  TOrderRec r;
  const TPropertyTable& t = r.Properties();
  // Find ignores case and returns null for an unknown name. SetOrd serves integer and bool fields
  // alike, with 1 stored as true.
  t.Find("zeta")->SetOrd(r, 7);
  t.Find("DTOPEN")->SetFloat(r, 2.5);
  t.Find("flag")->SetOrd(r, 1);
  EXPECT_EQ(r.Zeta, 7);
  EXPECT_EQ(r.dtOpen, 2.5);
  EXPECT_TRUE(r.Flag);
  EXPECT_TRUE(t.Find("dtOpen")->IsDateTime);
  EXPECT_EQ(t.Find("a1")->OrdType, TOrdType::S16);
  EXPECT_EQ(t.Find("Flag")->Kind, TPropKind::Enumeration);
  EXPECT_EQ(t.Find("missing"), nullptr);
}

}  // namespace
