// The indicator library: the indicators a chart can show, each a named
// formula program with its title, group, pane, INPUT parameters and remark.
//
// One library is loaded from "Chart.ind" in the program folder by the chart
// tab manager and shared by every chart. The file is UTF-8 XML:
//
//   <StyleSheets>
//     <ChartIndicators>
//       <TIndicator>
//         <GroupName>..</GroupName> <SName>..</SName> <STitle>..</STitle>
//         <MainWin>True|False</MainWin> <SProgram>..</SProgram> <Remark>..</Remark>
//         <Parameters>(TIndParas)<TIndPara>..</TIndPara>..</Parameters>
//         <Serieses>(TIndSeries)<TIndSerie>..</TIndSerie>..</Serieses>
//       </TIndicator>
//
// Property elements come in the order of the published properties below; a
// text property is written only when it is not empty, MainWin always. Model
// texts are GBK; multi-line texts separate their lines with CR LF.
#pragma once

#include "foundation/CollectionEx.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One INPUT parameter of an indicator. All fields are texts as the definition
// text carries them.
class TIndPara : public TCollectionItemEx {
 public:
  std::string SName;     // parameter name
  std::string STitle;    // shown name (equal to SName when parsed)
  std::string VRangeS;   // range start
  std::string VRangeE;   // range end
  std::string Value;     // current value
  std::string VDefault;  // default value
  std::string Remark;

  // "SName:=INPUT(VRangeS,VRangeE,VDefault,Value);"
  std::string FormatInputLine() const;
  // Fills the parameter from such a line: the name before ":=" (also the
  // title), then the four texts between "(" and ")" cut at ",".
  void ParseInputLine(const std::string& line);
  void Assign(const TIndPara& source);

  DX_PROPERTIES(TIndPara)
};
DX_DEFINE_PROPERTIES(TIndPara, TCollectionItemEx, DX_PROP(TIndPara, SName), DX_PROP(TIndPara, STitle),
                     DX_PROP(TIndPara, VRangeS), DX_PROP(TIndPara, VRangeE), DX_PROP(TIndPara, Value),
                     DX_PROP(TIndPara, VDefault), DX_PROP(TIndPara, Remark))

class TIndParas : public TCollectionExT<TIndPara> {
 public:
  // The first parameter whose SName equals name ignoring ASCII case, or null.
  std::shared_ptr<TIndPara> FindParameter(std::string_view name) const;
  // Replaces the items by copies of source's.
  void Assign(const TIndParas& source);
};

// A description of one output series. The library only loads, keeps and
// saves these.
class TIndSerie : public TCollectionItemEx {
 public:
  std::string SName;
  std::string STitle;
  std::string SProgram;
  std::string Remark;

  void Assign(const TIndSerie& source);

  DX_PROPERTIES(TIndSerie)
};
DX_DEFINE_PROPERTIES(TIndSerie, TCollectionItemEx, DX_PROP(TIndSerie, SName), DX_PROP(TIndSerie, STitle),
                     DX_PROP(TIndSerie, SProgram), DX_PROP(TIndSerie, Remark))

class TIndSeries : public TCollectionExT<TIndSerie> {
 public:
  void Assign(const TIndSeries& source);
};

class TIndicator : public TCollectionItemEx {
 public:
  std::string GroupName;  // menu group of the chart
  std::string SName;      // name; lookups ignore ASCII case
  std::string STitle;
  bool MainWin = false;  // drawn in the price pane (joined to its program)
  std::string SProgram;  // formula program, lines separated by CR LF
  std::string Remark;    // usage notes, lines starting with "*"
  TIndParas Parameters;
  TIndSeries Serieses;

  // Copies the six simple properties, then both collections item by item.
  void Assign(const TIndicator& source);

  // The text the definition editor shows (lines ended by CR LF):
  //   TECHNAME:=<SName>;  TECHTITLE:=<STitle>;  TECHGROUP:=<GroupName>;
  //   TECHWIN:=<0 for the price pane, else 1>;  one INPUT line per parameter;
  //   the program lines; the remark lines.
  std::string BuildDefinitionText() const;
  // What a formula engine compiles: the TECHNAME and TECHTITLE lines, the
  // INPUT lines (so each parameter is a constant of its current value) and
  // the program lines.
  std::string GetCompileText() const;
  // Reads a definition text back. Parameters, series, remark and program are
  // cleared first; name, title, group and pane stay unless the text sets them.
  // Lines may end in CR LF, LF or CR.
  void ParseDefinition(const std::string& text);

  DX_PROPERTIES(TIndicator)
};
DX_DEFINE_PROPERTIES(TIndicator, TCollectionItemEx, DX_PROP(TIndicator, GroupName),
                     DX_PROP(TIndicator, SName), DX_PROP(TIndicator, STitle), DX_PROP(TIndicator, MainWin),
                     DX_PROP(TIndicator, SProgram), DX_PROP(TIndicator, Remark),
                     DX_PROP(TIndicator, Parameters), DX_PROP(TIndicator, Serieses))

class TIndicators : public TCollectionExT<TIndicator> {
 public:
  // The indicator at index, or null outside 0 .. Count-1.
  std::shared_ptr<TIndicator> IndicatorAt(int index) const;
  // Index of the first indicator named name (ASCII case ignored), or -1.
  int IndexOfIndicator(std::string_view name) const;
  // The first indicator named name (ASCII case ignored), or null.
  std::shared_ptr<TIndicator> FindIndicator(std::string_view name) const;
  // Appends an indicator named name and applies ParseDefinition(text) to it.
  std::shared_ptr<TIndicator> AddDefinition(const std::string& name, const std::string& text);
  // Replaces the indicators by copies of source's (the remembered file stays).
  void Assign(const TIndicators& source);

  // Loads the library file (UTF-8 path). A non-empty path is remembered as
  // the library's file; an empty one means the remembered file, or "Chart.ind"
  // in the program folder when none was remembered yet.
  // - A missing file leaves the library as it is and returns true.
  // - A file that cannot be read, is not well-formed XML or has no
  //   "ChartIndicators" element under its root leaves the library as it is
  //   and returns false with the reason in *error.
  // - Else the library is replaced by the file's indicators; parameters and
  //   series descriptions without a name are dropped.
  // External entities are never resolved.
  bool LoadLibraryFile(const std::string& path = {}, std::string* error = nullptr);
  // Writes the library to the file (empty path: the remembered file, as for
  // loading) through a temporary file, so a failed write leaves the old file
  // whole. A failure is shown in a message box, logged and returns false.
  bool SaveLibraryFile(const std::string& path = {});

  // The document SaveLibraryFile writes (UTF-8 bytes); false when it cannot
  // be made.
  bool SaveLibraryToBytes(std::string& out) const;
  // Reads a document as LoadLibraryFile does, from bytes.
  bool LoadLibraryFromBytes(std::string_view bytes, std::string* error = nullptr);

  // The file LoadLibraryFile and SaveLibraryFile use when given no path.
  std::string LibraryFile() const;

 private:
  std::string m_LibraryFile;
};

// "Chart.ind" in the program folder.
std::string DefaultIndicatorLibraryFile();

