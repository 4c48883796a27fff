// The indicator library: definition and compile texts, parsing them back, and
// the "Chart.ind" file (layout, round trips, damaged and missing files).
#include "chart/FuncStr.h"
#include "tests/support/RecordingServices.h"
#include "tests/chart/IndicatorCompare.h"

#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"
#include "foundation/MessageBoxService.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

// Collects the message boxes instead of showing them.
class RecordingBoxes : public TRecordingMessageBoxes {
 public:
  RecordingBoxes() { Answer = false; }
};

// Installs a recorder as the message box service for the lifetime of the object, so a test only
// needs to declare one before the code that may show a box.
class BoxesInstalled {
 public:
  BoxesInstalled() : Boxes(std::make_shared<RecordingBoxes>()) { SetMessageBoxService(Boxes); }
  // Takes the recorder out again, so that it does not stay installed for the tests that run later
  // in the same process.
  ~BoxesInstalled() { SetMessageBoxService(nullptr); }
  // Held here as well as handed to the service, so the test can read the recorded messages through
  // it.
  std::shared_ptr<RecordingBoxes> Boxes;
};

// The arguments after the name follow the order of INPUT(from,to,default,value). The title repeats
// the name because parsing an INPUT line sets both alike, which lets parsed and built parameters
// compare equal.
void AddPara(TIndicator& ind, const char* name, const char* from, const char* to, const char* def,
             const char* value) {
  auto p = ind.Parameters.Add();
  p->SName = name;
  p->STitle = name;
  p->VRangeS = from;
  p->VRangeE = to;
  p->VDefault = def;
  p->Value = value;
}

// The MACD example: one parameter, a two-line program and a remark.
void FillMacd(TIndicator& ind) {
  ind.SName = "MACD";
  ind.STitle = "指数平滑异同平均线"_gbk;
  ind.GroupName = "趋势"_gbk;
  ind.MainWin = false;
  AddPara(ind, "SHORT", "2", "200", "12", "12");
  // Program and remark end their lines in CR LF, and the remark starts with '*', the form that
  // parsing produces. Without that the round trip tests would see a difference.
  ind.SProgram = "DIF:EMA(C,SHORT)-EMA(C,26);\r\nDEA:EMA(DIF,9);\r\n";
  ind.Remark = "*DIF向上突破DEA为买进信号\r\n"_gbk;
}

// Returns the file's bytes unchanged, so line ends can be checked too. A failed read is recorded
// as a test failure, but the caller still goes on.
std::string ReadAll(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, bytes)) << path;
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Definition and compile texts

TEST(IndicatorDefinition, MacdExampleGivesTheDefinitionAndCompileText) {
  TIndicator ind;
  FillMacd(ind);
  // The flag is inverted in the text: MainWin false is written as TECHWIN:=1. Parameters come
  // after the header lines and before the program, the remark last.
  EXPECT_EQ(ind.BuildDefinitionText(), "TECHNAME:=MACD;\r\n" +
                                           "TECHTITLE:=指数平滑异同平均线;\r\nTECHGROUP:=趋势;\r\n"_gbk +
                                           "TECHWIN:=1;\r\n"
                                           "SHORT:=INPUT(2,200,12,12);\r\n"
                                           "DIF:EMA(C,SHORT)-EMA(C,26);\r\n"
                                           "DEA:EMA(DIF,9);\r\n" +
                                           "*DIF向上突破DEA为买进信号\r\n"_gbk);
  // The engine sees the parameter as INPUT whose last argument is the current value.
  ind.Parameters.At(0).Value = "30";
  // The compile text leaves out TECHGROUP, TECHWIN and the remark. The default 12 stays in third
  // place and only the fourth argument follows the new value 30.
  EXPECT_EQ(ind.GetCompileText(), "TECHNAME:=MACD;\r\n" + "TECHTITLE:=指数平滑异同平均线;\r\n"_gbk +
                                      "SHORT:=INPUT(2,200,12,30);\r\n"
                                      "DIF:EMA(C,SHORT)-EMA(C,26);\r\n"
                                      "DEA:EMA(DIF,9);\r\n");
  ind.MainWin = true;
  EXPECT_NE(ind.BuildDefinitionText().find("TECHWIN:=0;\r\n"), std::string::npos);
}

TEST(IndicatorDefinition, ParsingTheDefinitionBackGivesTheSameIndicator) {
  TIndicator source;
  FillMacd(source);
  // Value 40 differs from default 26, so mixing up the last two INPUT arguments would show here;
  // SHORT has 12 for both.
  AddPara(source, "LONG", "2", "200", "26", "40");
  for (const bool mainWin : {false, true}) {
    source.MainWin = mainWin;
    TIndicator parsed;
    // Starts from the opposite flag, so the comparison can hold only if parsing really sets
    // MainWin from the TECHWIN line.
    parsed.MainWin = !mainWin;
    parsed.ParseDefinition(source.BuildDefinitionText());
    ExpectSameIndicator(parsed, source);
  }
}

TEST(IndicatorDefinition, LineBreaksOfEveryKindAreAccepted) {
  TIndicator ind;
  // Mixes LF, CR and CR LF with an empty line and a line padded with blanks. The empty line
  // disappears, and "  B:A*2;  " is stored as "B:A*2;" with CR LF.
  ind.ParseDefinition("TECHNAME:=X;\nTECHWIN:=1;\rN:=INPUT(1,9,2,3);\r\nA:MA(C,N);\n\n  B:A*2;  \r*note\n");
  EXPECT_EQ(ind.SName, "X");
  ASSERT_EQ(ind.Parameters.Count(), 1);
  EXPECT_EQ(ind.SProgram, "A:MA(C,N);\r\nB:A*2;\r\n");
  EXPECT_EQ(ind.Remark, "*note\r\n");
  // A program read from XML arrives with LF only; the texts still come out in CR LF lines.
  ind.SProgram = "A:MA(C,N);\nB:A*2;";
  ind.Remark = "*one\n*two";
  // The last program line had no line break and gains one, so texts joined one after the other
  // keep their lines apart. The remark does not appear.
  EXPECT_EQ(ind.GetCompileText(),
            "TECHNAME:=X;\r\nTECHTITLE:=;\r\nN:=INPUT(1,9,2,3);\r\nA:MA(C,N);\r\nB:A*2;\r\n");
  // Compares from the first program line to the end, since the header lines do not matter here.
  // Both remark lines get CR LF too.
  EXPECT_EQ(ind.BuildDefinitionText().substr(ind.BuildDefinitionText().find("A:MA")),
            "A:MA(C,N);\r\nB:A*2;\r\n*one\r\n*two\r\n");
}

TEST(IndicatorDefinition, ParseKeepsWhatTheTextDoesNotSet) {
  TIndicator ind;
  ind.SName = "OLD";
  ind.STitle = "T";
  ind.GroupName = "G";
  ind.MainWin = true;
  // This parameter, the series, the program and the remark are old contents that must be gone
  // after parsing, although the new text has no parameter, series or remark of its own.
  AddPara(ind, "P", "1", "2", "1", "1");
  ind.Serieses.Add()->SName = "S";
  ind.SProgram = "X:C;\r\n";
  ind.Remark = "*r\r\n";
  ind.ParseDefinition("Y:O;");
  EXPECT_EQ(ind.SName, "OLD");
  EXPECT_EQ(ind.STitle, "T");
  EXPECT_EQ(ind.GroupName, "G");
  EXPECT_TRUE(ind.MainWin);  // no TECHWIN line
  // Name, title, group and window flag change only when their own line is present; the lists,
  // program and remark are rebuilt from the text each time.
  EXPECT_EQ(ind.Parameters.Count(), 0);
  EXPECT_EQ(ind.Serieses.Count(), 0);
  EXPECT_EQ(ind.SProgram, "Y:O;\r\n");
  EXPECT_EQ(ind.Remark, "");
}

TEST(IndicatorDefinition, LineRules) {
  struct Case {
    const char* line;
    bool mainWin;  // expected MainWin, starting from false
    int params;
    const char* program;
  };
  // MainWin becomes true when the TECHWIN value is zero or cannot be read as a number, and false
  // for 1 and 2. A line taken as a setting or parameter must not reach the program as well.
  const Case cases[] = {
      {"TECHWIN:=0;", true, 0, ""},
      {"TECHWIN:=1;", false, 0, ""},
      {"TECHWIN:=2;", false, 0, ""},
      {"TECHWIN:=x;", true, 0, ""},  // not a number: price pane
      {"TECHWIN:=;", true, 0, ""},
      {"TECHWIN:=-0;", true, 0, ""},
      // A line that holds INPUT anywhere is a parameter, even as part of a name.
      {"MYINPUTX:=C;", false, 1, ""},
      {"X:=input(1,2,3,4);", false, 0, "X:=input(1,2,3,4);\r\n"},  // the test is case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh indicator for each line, so MainWin starts false and no parameter is left from the
    // case before.
    TIndicator ind;
    ind.ParseDefinition(c.line);
    EXPECT_EQ(ind.MainWin, c.mainWin);
    EXPECT_EQ(ind.Parameters.Count(), c.params);
    EXPECT_EQ(ind.SProgram, c.program);
  }
}

TEST(IndicatorDefinition, InputLines) {
  TIndPara p;
  // Blanks around the name, the arguments and the closing semicolon are dropped, so formatting the
  // result gives the tight form N1:=INPUT(1,100,12,20);.
  p.ParseInputLine(" N1 := INPUT( 1 , 100 , 12 , 20 ) ; ");
  EXPECT_EQ(p.SName, "N1");
  EXPECT_EQ(p.STitle, "N1");
  EXPECT_EQ(p.VRangeS, "1");
  EXPECT_EQ(p.VRangeE, "100");
  EXPECT_EQ(p.VDefault, "12");
  EXPECT_EQ(p.Value, "20");
  EXPECT_EQ(p.FormatInputLine(), "N1:=INPUT(1,100,12,20);");

  TIndPara shortLine;
  // Arguments fill range start, range end, default and value in that order. With three of them the
  // value stays empty; the default 3 is not copied into it.
  shortLine.ParseInputLine("M:=INPUT(1,9,3);");
  EXPECT_EQ(shortLine.VDefault, "3");
  EXPECT_EQ(shortLine.Value, "");
}

TEST(IndicatorLibrary, LookupsIgnoreCaseAndTakeTheFirstMatch) {
  TIndicators lib;
  // This text has no TECHNAME line, so the indicator keeps the name passed in.
  lib.AddDefinition("kdj", "TECHTITLE:=first;");
  lib.AddDefinition("MACD", "");
  lib.AddDefinition("KDJ", "TECHTITLE:=second;");
  EXPECT_EQ(lib.IndexOfIndicator("Kdj"), 0);
  // Both index 0 and index 2 match without regard to case; the title shows that index 0 was
  // returned.
  EXPECT_EQ(lib.FindIndicator("KDJ")->STitle, "first");
  EXPECT_EQ(lib.IndexOfIndicator("RSI"), -1);
  EXPECT_EQ(lib.FindIndicator("RSI"), nullptr);
  EXPECT_EQ(lib.IndicatorAt(1)->SName, "MACD");
  // With three indicators the valid indexes are 0 to 2; one past the end and a negative index both
  // give null instead of failing.
  EXPECT_EQ(lib.IndicatorAt(3), nullptr);
  EXPECT_EQ(lib.IndicatorAt(-1), nullptr);

  TIndicator ind;
  AddPara(ind, "Short", "1", "2", "1", "1");
  AddPara(ind, "SHORT", "1", "2", "1", "2");
  EXPECT_EQ(ind.Parameters.FindParameter("short")->Value, "1");
  EXPECT_EQ(ind.Parameters.FindParameter("LONG"), nullptr);
}

TEST(IndicatorLibrary, AddDefinitionNamesTheIndicatorAndParsesTheText) {
  TIndicators lib;
  // An empty text still adds an indicator, with just the given name.
  auto empty = lib.AddDefinition("NEW", "");
  EXPECT_EQ(empty->SName, "NEW");
  EXPECT_EQ(empty->Parameters.Count(), 0);
  auto full = lib.AddDefinition("X", "TECHNAME:=Y;\r\nN:=INPUT(1,5,2,2);\r\nA:C;");
  EXPECT_EQ(full->SName, "Y");  // the text's TECHNAME wins
  EXPECT_EQ(full->Parameters.Count(), 1);
  EXPECT_EQ(lib.Count(), 2);
}

TEST(IndicatorLibrary, AssignCopiesDeeply) {
  TIndicators lib;
  FillMacd(*lib.Add());
  // Gives the source a series next to its parameter, so that both nested lists take part in the
  // copy.
  lib.At(0).Serieses.Add()->SName = "DIF";
  TIndicators copy;
  // Assign has to replace this entry. If it appended instead, the counts would be 2 and 1.
  copy.AddDefinition("STALE", "");
  copy.Assign(lib);
  ExpectSameLibrary(copy, lib);
  // If the copy shared its parameter objects with the source, the source would now read 99 as
  // well.
  copy.At(0).Parameters.At(0).Value = "99";
  EXPECT_EQ(lib.At(0).Parameters.At(0).Value, "12");
}

// ---------------------------------------------------------------------------
// The file

// The exact document for the MACD example, written by hand: property
// elements in published order, empty texts left out, MainWin always present,
// the collections' class names as text before their items.
TEST(IndicatorFile, DocumentLayout) {
  TIndicators lib;
  FillMacd(*lib.Add());
  // Cleared so that the document shows an empty text leaving no element behind.
  lib.At(0).Remark.clear();
  lib.At(0).Serieses.Add()->SName = "DIF";
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<StyleSheets>\n"
      "  <ChartIndicators>\n"
      "    <TIndicator>\n"
      "      <GroupName>\xE8\xB6\x8B\xE5\x8A\xBF</GroupName>\n"
      "      <SName>MACD</SName>\n"
      "      <STitle>\xE6\x8C\x87\xE6\x95\xB0\xE5\xB9\xB3\xE6\xBB\x91\xE5\xBC\x82\xE5\x90\x8C"
      "\xE5\xB9\xB3\xE5\x9D\x87\xE7\xBA\xBF</STitle>\n"
      "      <MainWin>False</MainWin>\n"
      "      <SProgram>DIF:EMA(C,SHORT)-EMA(C,26);\r\nDEA:EMA(DIF,9);\r\n</SProgram>\n"
      "      <Parameters>(TIndParas)<TIndPara>\n"
      "          <SName>SHORT</SName>\n"
      "          <STitle>SHORT</STitle>\n"
      "          <VRangeS>2</VRangeS>\n"
      "          <VRangeE>200</VRangeE>\n"
      "          <Value>12</Value>\n"
      "          <VDefault>12</VDefault>\n"
      "        </TIndPara>\n"
      "      </Parameters>\n"
      "      <Serieses>(TIndSeries)<TIndSerie>\n"
      "          <SName>DIF</SName>\n"
      "        </TIndSerie>\n"
      "      </Serieses>\n"
      "    </TIndicator>\n"
      "  </ChartIndicators>\n"
      "</StyleSheets>\n";
  std::string bytes;
  ASSERT_TRUE(lib.SaveLibraryToBytes(bytes));
  // An exact byte comparison: indentation, the UTF-8 form of the Chinese texts and the CR LF
  // inside SProgram all count.
  EXPECT_EQ(bytes, expected);
}

TEST(IndicatorFile, RoundTripKeepsEverything) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("Chart.ind").toStdString();

  TIndicators lib;
  FillMacd(*lib.Add());
  AddPara(lib.At(0), "LONG", "2", "200", "26", "26");
  // Value and default differ (5 and 9), so exchanging the two elements on saving or loading would
  // be noticed.
  AddPara(lib.At(0), "MID", "2", "200", "9", "5");
  lib.At(0).Parameters.At(2).Remark = "平滑周期"_gbk;
  auto s = lib.At(0).Serieses.Add();
  s->SName = "DIF";
  s->STitle = "差离值"_gbk;
  s->SProgram = "EMA(C,12)-EMA(C,26)";
  s->Remark = "*a\r\n*b\r\n";
  auto plain = lib.Add();  // empty remark, price pane, special characters
  plain->SName = "W&R";
  plain->MainWin = true;
  // The characters & and < have to be escaped in XML text and come back as they were, even between
  // quotes in a formula.
  plain->SProgram = "X:C>O&H<L;\r\nY:'<a & b>';\r\n";
  lib.Add();  // an indicator with nothing but defaults

  ASSERT_TRUE(lib.SaveLibraryFile(path));
  const std::string bytes = ReadAll(path);
  EXPECT_EQ(bytes.find("<Remark></Remark>"), std::string::npos);
  EXPECT_NE(bytes.find("<MainWin>True</MainWin>"), std::string::npos);

  TIndicators loaded;
  ASSERT_TRUE(loaded.LoadLibraryFile(path));
  ExpectSameLibrary(loaded, lib);
  EXPECT_EQ(loaded.LibraryFile(), path);
  // The indicator with nothing but defaults: its MainWin is false and must not pick up the true of
  // the one before it.
  EXPECT_FALSE(loaded.At(2).MainWin);
}

TEST(IndicatorFile, ControlCharactersAreLeftOutSoTheFileStaysReadable) {
  TIndicators lib;
  auto ind = lib.Add();
  ind->SName = "A";
  // XML 1.0 does not allow these two characters, so writing them would give a document that a
  // parser refuses. CR and LF are allowed and must stay.
  ind->SProgram = "X:C;\x01\x1f\r\n";
  TIndicators loaded;
  std::string bytes;
  ASSERT_TRUE(lib.SaveLibraryToBytes(bytes));
  ASSERT_TRUE(loaded.LoadLibraryFromBytes(bytes));
  EXPECT_EQ(loaded.At(0).SProgram, "X:C;\r\n");
}

TEST(IndicatorFile, CompactAndPrettyDocumentsLoadTheSame) {
  const std::string compact =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><StyleSheets><ChartIndicators>"
      "<TIndicator><SName>A</SName><MainWin>True</MainWin><SProgram>X:C;\r\nY:O;</SProgram>"
      "<Parameters>(TIndParas)<TIndPara><SName>N</SName><Value>5</Value></TIndPara>"
      "<TIndPara><STitle>no name</STitle><Value>7</Value></TIndPara></Parameters>"
      "<Serieses>(TIndSeries)<TIndSerie><STitle>no name</STitle></TIndSerie></Serieses></TIndicator>"
      "<Other><SName>B</SName></Other></ChartIndicators></StyleSheets>";
  // Differs from the compact form in ways that must not matter: comments, indentation, an unknown
  // element, a repeated SName, a lower-case "true", LF in the program and no Serieses element.
  const std::string pretty =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- indicator library -->\n"
      "<StyleSheets>\n"
      "\t<ChartIndicators>\n"
      "\t\t<TIndicator>\n"
      "\t\t\t<Unknown>skipped</Unknown>\n"
      "\t\t\t<SName>A</SName>\n"
      "\t\t\t<SName>second one is ignored</SName>\n"
      "\t\t\t<MainWin>true</MainWin>\n"
      "\t\t\t<SProgram>X:C;\nY:O;</SProgram>\n"
      "\t\t\t<Parameters>\n"
      "\t\t\t\t(TIndParas)\n"
      "\t\t\t\t<TIndPara>\n\t\t\t\t\t<SName>N</SName>\n\t\t\t\t\t<Value>5</Value>\n\t\t\t\t</TIndPara>\n"
      "\t\t\t\t<TIndPara>\n\t\t\t\t\t<Value>7</Value>\n\t\t\t\t</TIndPara>\n"
      "\t\t\t</Parameters>\n"
      "\t\t</TIndicator>\n"
      "\t\t<!-- another -->\n"
      "\t\t<Other>\n\t\t\t<SName>B</SName>\n\t\t</Other>\n"
      "\t</ChartIndicators>\n"
      "</StyleSheets>\n";
  TIndicators a;
  TIndicators b;
  ASSERT_TRUE(a.LoadLibraryFromBytes(compact));
  ASSERT_TRUE(b.LoadLibraryFromBytes(pretty));
  ExpectSameLibrary(a, b);
  ASSERT_EQ(a.Count(), 2);  // every element child is an indicator, whatever its name
  EXPECT_TRUE(a.At(0).MainWin);
  // An XML parser passes every line break on as a single LF, so the CR is put back on loading. No
  // break is added after the last line.
  EXPECT_EQ(a.At(0).SProgram, "X:C;\r\nY:O;");
  ASSERT_EQ(a.At(0).Parameters.Count(), 1);  // the one without a name is dropped
  EXPECT_EQ(a.At(0).Parameters.At(0).Value, "5");
  // The compact document has a series with only a title; like a parameter without a name it is
  // dropped.
  EXPECT_EQ(a.At(0).Serieses.Count(), 0);
  EXPECT_EQ(a.At(1).SName, "B");
  // The element has no MainWin child, which leaves the flag false.
  EXPECT_FALSE(a.At(1).MainWin);
}

TEST(IndicatorFile, DamagedFilesLeaveTheLibraryAsItWas) {
  // Most of these are not well-formed XML: cut short, mismatched tags, two root elements, an
  // undeclared entity. The one holding only Other is well-formed but lacks the element the library
  // is read from.
  const char* documents[] = {
      "",
      "not xml",
      "<StyleSheets><ChartIndicators><TIndicator><SName>X</SName></TIndicator>",  // cut short
      "<StyleSheets><ChartIndicators><TIndicator><SName>X</Name></TIndicator></ChartIndicators></"
      "StyleSheets>",
      "<StyleSheets><Other/></StyleSheets>",  // no ChartIndicators
      "<StyleSheets><ChartIndicators/></StyleSheets><Second/>",
      "<StyleSheets><ChartIndicators><TIndicator><SName>&undefined;</SName></TIndicator>"
      "</ChartIndicators></StyleSheets>",
  };
  for (const char* doc : documents) {
    SCOPED_TRACE(doc);
    TIndicators lib;
    // The library has contents before each load, so a load that cleared or replaced them before
    // finding the damage would fail the checks below.
    FillMacd(*lib.Add());
    std::string error;
    EXPECT_FALSE(lib.LoadLibraryFromBytes(doc, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(lib.Count(), 1);
    EXPECT_EQ(lib.At(0).SName, "MACD");
  }

  QTemporaryDir dir;
  const std::string path = dir.filePath("Chart.ind").toStdString();
  ASSERT_TRUE(WriteFileAtomic(path, "<StyleSheets><ChartIndicators>"));
  TIndicators lib;
  lib.AddDefinition("KEEP", "");
  std::string error;
  EXPECT_FALSE(lib.LoadLibraryFile(path, &error));
  // Loading from a file names that file in the error text, which loading from bytes cannot do.
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_EQ(lib.Count(), 1);
}

TEST(IndicatorFile, AnEmptyChartIndicatorsElementEmptiesTheLibrary) {
  TIndicators lib;
  lib.AddDefinition("OLD", "");
  // In contrast to a document without ChartIndicators, this is a valid library of zero indicators,
  // so it replaces the old contents.
  ASSERT_TRUE(lib.LoadLibraryFromBytes("<StyleSheets><ChartIndicators/></StyleSheets>"));
  EXPECT_EQ(lib.Count(), 0);
}

TEST(IndicatorFile, ExternalEntitiesAreNotResolved) {
  QTemporaryDir dir;
  const std::string secret = dir.filePath("secret.txt").toStdString();
  ASSERT_TRUE(WriteFileAtomic(secret, "SECRET"));
  const std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE StyleSheets [<!ENTITY e SYSTEM \"file://" +
                          secret +
                          "\">]><StyleSheets><ChartIndicators><TIndicator><SName>A&e;</SName></TIndicator>"
                          "</ChartIndicators></StyleSheets>";
  TIndicators lib;
  // Refusing the document and loading it without the entity's text both pass. If it loads, the
  // name must not contain what the other file holds.
  if (lib.LoadLibraryFromBytes(doc)) {
    ASSERT_EQ(lib.Count(), 1);
    EXPECT_EQ(lib.At(0).SName.find("SECRET"), std::string::npos);
  }
}

TEST(IndicatorFile, AMissingFileKeepsTheLibrary) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("none/Chart.ind").toStdString();
  TIndicators lib;
  lib.AddDefinition("KEEP", "");
  // A file that does not exist counts as success, unlike a damaged one, and leaves the indicators
  // alone. Here even its folder is absent.
  EXPECT_TRUE(lib.LoadLibraryFile(path));
  EXPECT_EQ(lib.Count(), 1);
  EXPECT_EQ(lib.LibraryFile(), path);  // remembered for saving all the same
}

TEST(IndicatorFile, SavingGoesToTheRememberedFileAndReportsFailure) {
  BoxesInstalled boxes;
  QTemporaryDir dir;
  const std::string path = dir.filePath("Chart.ind").toStdString();
  ASSERT_TRUE(WriteFileAtomic(path, "<StyleSheets><ChartIndicators/></StyleSheets>"));
  TIndicators lib;
  ASSERT_TRUE(lib.LoadLibraryFile(path));
  lib.AddDefinition("NEW", "");
  // Called without a path, saving uses the one that LoadLibraryFile stored above.
  ASSERT_TRUE(lib.SaveLibraryFile());
  EXPECT_NE(ReadAll(path).find("<SName>NEW</SName>"), std::string::npos);
  EXPECT_TRUE(boxes.Boxes->Infos.empty());

  // A folder that does not exist: the save fails, says so, and reports false.
  const std::string bad = dir.filePath("missing/Chart.ind").toStdString();
  EXPECT_FALSE(lib.SaveLibraryFile(bad));
  // Exactly one box for the failed save; the successful one before it showed none.
  ASSERT_EQ(boxes.Boxes->Infos.size(), 1u);
  EXPECT_NE(boxes.Boxes->Infos[0].find("missing/Chart.ind"), std::string::npos);
  // A failed save to another path must not redirect later saves, so the loaded file is still the
  // remembered one.
  EXPECT_EQ(lib.LibraryFile(), path);
}
