// Renaming a name in a formula text: whole names only, outside quotes, never
// a call of a function of that name.
#include "chart/formula/FormulaSyntax.h"

#include <gtest/gtest.h>

namespace {

TEST(FormulaRename, WholeNamesOutsideQuotesAndCalls) {
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  const TCase cases[] = {
      {"MID:MA(CLOSE,N);", "MID_2:MA(CLOSE,N);"},
      {"UPPER:MID+2*STD(CLOSE,N);", "UPPER:MID_2+2*STD(CLOSE,N);"},
      {"mid : mid*2", "MID_2 : MID_2*2"},
      {"MIDDLE:=MID1+XMID;", "MIDDLE:=MID1+XMID;"},
      {"X:MID(CLOSE);Y:MID (C);", "X:MID(CLOSE);Y:MID (C);"},
      {"DRAWTEXT(C>O,H,'MID');Z:MID,COLORRED;", "DRAWTEXT(C>O,H,'MID');Z:MID_2,COLORRED;"},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(formula_syntax::RenameWholeName(c.Text, "mid", "MID_2"), c.Expected) << c.Text;
}

}  // namespace
