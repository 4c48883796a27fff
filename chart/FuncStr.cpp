#include "chart/FuncStr.h"

#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "chart/formula/FormulaSyntax.h"
#include "foundation/TextUtils.h"
#include "foundation/GbkText.h"
#include "foundation/ProgramNames.h"
#include "foundation/MessageBoxService.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A library file larger than this is refused rather than read into memory.
constexpr std::uint64_t kMaxLibraryFileBytes = 16ull << 20;

constexpr const char* kRootElement = "StyleSheets";
constexpr const char* kIndicatorsElement = "ChartIndicators";

// Every line of the text, each ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += kCrLf;
  }
  return out;
}

void AppendLines(std::vector<std::string>& lines, std::string_view text) {
  for (std::string& line : SplitTextLines(text)) lines.push_back(std::move(line));
}

// The same text with every line break (CR LF, LF or CR) as CR LF. XML readers
// hand back CR LF as LF, so texts read from the file go through this.
std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += kCrLf;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += kCrLf;
    } else {
      out += c;
    }
  }
  return out;
}

// "%s:=%s;"
std::string HeaderLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += ":=";
  line += value;
  line += ';';
  return line;
}

// A TECHWIN value puts the indicator into the price pane when it reads as the
// integer 0 or is no integer at all.
bool TechWinMeansPricePane(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return true;
  long long value = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, value);
  return ec != std::errc() || end != last || value == 0;
}

// ---------------------------------------------------------------------------
// Writing

// A model text as XML character data: GBK to Unicode, without the control
// characters XML 1.0 cannot hold (a file with them could not be read back).
QString XmlText(std::string_view gbk) {
  QString text = GbkToQString(gbk);
  text.removeIf([](QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
  });
  return text;
}

// One text property of a class: its element name and its member, in the
// published order of the class.
template <class T>
struct TTextProperty {
  const char* Name;
  std::string T::*Member;
};

constexpr TTextProperty<TIndPara> kParaTexts[] = {
    {"SName", &TIndPara::SName},     {"STitle", &TIndPara::STitle}, {"VRangeS", &TIndPara::VRangeS},
    {"VRangeE", &TIndPara::VRangeE}, {"Value", &TIndPara::Value},   {"VDefault", &TIndPara::VDefault},
    {"Remark", &TIndPara::Remark}};
constexpr TTextProperty<TIndSerie> kSerieTexts[] = {{"SName", &TIndSerie::SName},
                                                    {"STitle", &TIndSerie::STitle},
                                                    {"SProgram", &TIndSerie::SProgram},
                                                    {"Remark", &TIndSerie::Remark}};
// TIndicator's text properties before MainWin, and after it.
constexpr TTextProperty<TIndicator> kIndicatorHeadTexts[] = {
    {"GroupName", &TIndicator::GroupName}, {"SName", &TIndicator::SName}, {"STitle", &TIndicator::STitle}};
constexpr TTextProperty<TIndicator> kIndicatorTailTexts[] = {{"SProgram", &TIndicator::SProgram},
                                                             {"Remark", &TIndicator::Remark}};

template <class T, class Props>
void CopyTexts(T& dest, const T& source, const Props& props) {
  for (const auto& p : props) dest.*p.Member = source.*p.Member;
}

// Replaces the items of dest by copies of source's.
template <class Collection>
void AssignItems(Collection& dest, const Collection& source) {
  if (&source == &dest) return;
  dest.Clear();
  for (int i = 0; i < source.Count(); ++i) dest.Add()->Assign(source.At(i));
}

// A text property is written only when it is not empty.
template <class T, class Props>
void WriteTexts(QXmlStreamWriter& w, const T& item, const Props& props) {
  for (const auto& p : props) {
    const std::string& value = item.*p.Member;
    if (!value.empty()) w.writeTextElement(QLatin1String(p.Name), XmlText(value));
  }
}

// "Parameters" or "Serieses": the class name of the collection in parentheses
// ("(TIndParas)"), then one element per item named after the item class.
template <class Collection, class Props>
void WriteCollection(QXmlStreamWriter& w, const char* element, const Collection& items, const Props& props) {
  w.writeStartElement(QLatin1String(element));
  w.writeCharacters(QString::fromStdString(SafeFormat("(%s)", {items.CollectionClassName()})));
  for (int i = 0; i < items.Count(); ++i) {
    w.writeStartElement(QString::fromLatin1(items.At(i).ClassName()));
    WriteTexts(w, items.At(i), props);
    w.writeEndElement();
  }
  w.writeEndElement();
}

void WriteIndicator(QXmlStreamWriter& w, const TIndicator& ind) {
  w.writeStartElement(QString::fromLatin1(ind.ClassName()));
  WriteTexts(w, ind, kIndicatorHeadTexts);
  w.writeTextElement(QLatin1String("MainWin"), ind.MainWin ? QLatin1String("True") : QLatin1String("False"));
  WriteTexts(w, ind, kIndicatorTailTexts);
  WriteCollection(w, "Parameters", ind.Parameters, kParaTexts);
  WriteCollection(w, "Serieses", ind.Serieses, kSerieTexts);
  w.writeEndElement();
}

// ---------------------------------------------------------------------------
// Reading

// The text of the current element (child elements skipped) as a model text.
std::string ReadText(QXmlStreamReader& r) {
  return NormalizeLineBreaks(QStringToGbk(r.readElementText(QXmlStreamReader::SkipChildElements)));
}

// Reads the current element into the text property of that name; false when
// no property has the name.
template <class T, class Props>
bool ReadTextNamed(QXmlStreamReader& r, const QString& name, T& item, const Props& props) {
  for (const auto& p : props) {
    if (name != QLatin1String(p.Name)) continue;
    item.*p.Member = ReadText(r);
    return true;
  }
  return false;
}

// Reads the property elements of one item. Each property takes the first
// element of its name; unknown elements are skipped. `read` handles a known
// name and returns false for an unknown one.
template <class ReadProperty>
void ReadProperties(QXmlStreamReader& r, ReadProperty read) {
  std::vector<QString> seen;
  while (r.readNextStartElement()) {
    const QString name = r.name().toString();
    if (std::find(seen.begin(), seen.end(), name) != seen.end() || !read(name)) {
      r.skipCurrentElement();
      continue;
    }
    seen.push_back(name);
  }
}

// Fills a parameter or series collection from the children of its element:
// every child element is an item; the class-name text and other text nodes are
// not; an item without SName is dropped.
template <class Collection, class Props>
void ReadCollection(QXmlStreamReader& r, Collection& items, const Props& props) {
  while (r.readNextStartElement()) {
    auto item = items.Add();
    ReadProperties(r, [&](const QString& name) { return ReadTextNamed(r, name, *item, props); });
    if (item->SName.empty()) items.Delete(item->Index());
  }
}

void ReadIndicator(QXmlStreamReader& r, TIndicator& ind) {
  ReadProperties(r, [&](const QString& name) {
    if (ReadTextNamed(r, name, ind, kIndicatorHeadTexts) || ReadTextNamed(r, name, ind, kIndicatorTailTexts))
      return true;
    if (name == u"MainWin") {
      ind.MainWin = GbkSameText(Trim(ReadText(r)), "True");
    } else if (name == u"Parameters") {
      ReadCollection(r, ind.Parameters, kParaTexts);
    } else if (name == u"Serieses") {
      ReadCollection(r, ind.Serieses, kSerieTexts);
    } else {
      return false;
    }
    return true;
  });
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string DefaultIndicatorLibraryFile() { return JoinPath({GetAppDir(), kIndicatorLibraryFile}); }

// ---------------------------------------------------------------------------
// TIndPara, TIndParas, TIndSerie, TIndSeries

std::string TIndPara::FormatInputLine() const {
  return SName + ":=INPUT(" + VRangeS + "," + VRangeE + "," + VDefault + "," + Value + ");";
}

void TIndPara::ParseInputLine(const std::string& line) {
  std::string text = line;
  std::string token;
  FetchTokenStr(text, ":=", token);
  SName = token;
  STitle = token;
  std::string args;
  FetchBetween(text, "(", ")", args);
  FetchToken(args, ',', VRangeS);
  FetchToken(args, ',', VRangeE);
  FetchToken(args, ',', VDefault);
  FetchToken(args, ',', Value);
}

void TIndPara::Assign(const TIndPara& source) { CopyTexts(*this, source, kParaTexts); }

std::shared_ptr<TIndPara> TIndParas::FindParameter(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (GbkSameText(At(i).SName, name)) return Items(i);
  return nullptr;
}

void TIndParas::Assign(const TIndParas& source) { AssignItems(*this, source); }

void TIndSerie::Assign(const TIndSerie& source) { CopyTexts(*this, source, kSerieTexts); }

void TIndSeries::Assign(const TIndSeries& source) { AssignItems(*this, source); }

// ---------------------------------------------------------------------------
// TIndicator

void TIndicator::Assign(const TIndicator& source) {
  if (&source == this) return;
  CopyTexts(*this, source, kIndicatorHeadTexts);
  MainWin = source.MainWin;
  CopyTexts(*this, source, kIndicatorTailTexts);
  Parameters.Assign(source.Parameters);
  Serieses.Assign(source.Serieses);
}

std::string TIndicator::BuildDefinitionText() const {
  std::vector<std::string> lines;
  lines.push_back(HeaderLine("TECHNAME", SName));
  lines.push_back(HeaderLine("TECHTITLE", STitle));
  lines.push_back(HeaderLine("TECHGROUP", GroupName));
  lines.push_back(HeaderLine("TECHWIN", MainWin ? "0" : "1"));
  for (int i = 0; i < Parameters.Count(); ++i) lines.push_back(Parameters.At(i).FormatInputLine());
  AppendLines(lines, SProgram);
  AppendLines(lines, Remark);
  return JoinLines(lines);
}

std::string TIndicator::GetCompileText() const {
  std::vector<std::string> lines;
  lines.push_back(HeaderLine("TECHNAME", SName));
  lines.push_back(HeaderLine("TECHTITLE", STitle));
  for (int i = 0; i < Parameters.Count(); ++i) lines.push_back(Parameters.At(i).FormatInputLine());
  AppendLines(lines, SProgram);
  return JoinLines(lines);
}

void TIndicator::ParseDefinition(const std::string& text) {
  Parameters.Clear();
  Serieses.Clear();
  Remark.clear();
  SProgram.clear();
  for (const std::string& raw : SplitTextLines(text)) {
    std::string line = Trim(raw);
    if (line.empty()) continue;
    // The header keys are found anywhere in the line, case-sensitively, in
    // this order; the value is the text between ":=" and ";".
    const auto headerValue = [&line] {
      std::string rest = line;
      std::string value;
      FetchBetween(rest, ":=", ";", value);
      return value;
    };
    if (line.find("TECHGROUP") != std::string::npos) {
      GroupName = headerValue();
    } else if (line.find("TECHNAME") != std::string::npos) {
      SName = headerValue();
    } else if (line.find("TECHTITLE") != std::string::npos) {
      STitle = headerValue();
    } else if (line.find("TECHWIN") != std::string::npos) {
      MainWin = TechWinMeansPricePane(headerValue());
    } else if (line.front() == '*') {
      Remark += line;
      Remark += kCrLf;
    } else if (line.find("INPUT") == std::string::npos) {
      SProgram += line;
      SProgram += kCrLf;
    } else {
      Parameters.Add()->ParseInputLine(line);
    }
  }
}

// ---------------------------------------------------------------------------
// TIndicators

std::shared_ptr<TIndicator> TIndicators::IndicatorAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return Items(index);
}

int TIndicators::IndexOfIndicator(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (GbkSameText(At(i).SName, name)) return i;
  return -1;
}

std::shared_ptr<TIndicator> TIndicators::FindIndicator(std::string_view name) const {
  return IndicatorAt(IndexOfIndicator(name));
}

std::shared_ptr<TIndicator> TIndicators::AddDefinition(const std::string& name, const std::string& text) {
  auto ind = Add();
  ind->SName = name;
  ind->ParseDefinition(text);
  return ind;
}

void TIndicators::Assign(const TIndicators& source) { AssignItems(*this, source); }

std::string TIndicators::LibraryFile() const {
  return m_LibraryFile.empty() ? DefaultIndicatorLibraryFile() : m_LibraryFile;
}

bool TIndicators::SaveLibraryToBytes(std::string& out) const {
  QByteArray bytes;
  QXmlStreamWriter w(&bytes);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();  // version 1.0, encoding UTF-8
  w.writeStartElement(QLatin1String(kRootElement));
  w.writeStartElement(QLatin1String(kIndicatorsElement));
  for (int i = 0; i < Count(); ++i) WriteIndicator(w, At(i));
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  if (w.hasError()) return false;
  out = bytes.toStdString();
  return true;
}

bool TIndicators::LoadLibraryFromBytes(std::string_view bytes, std::string* error) {
  QXmlStreamReader r(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  std::vector<std::shared_ptr<TIndicator>> loaded;
  bool found = false;
  if (r.readNextStartElement()) {
    while (r.readNextStartElement()) {
      if (found || r.name() != QLatin1String(kIndicatorsElement)) {
        r.skipCurrentElement();
        continue;
      }
      found = true;
      // Every element child is an indicator, whatever its name; text between
      // them (the indentation of a pretty-printed file) is not.
      while (r.readNextStartElement()) {
        auto ind = std::make_shared<TIndicator>();
        ReadIndicator(r, *ind);
        loaded.push_back(std::move(ind));
      }
    }
  }
  // The whole document must be well-formed before the library changes.
  while (!r.atEnd() && !r.hasError()) r.readNext();
  if (r.hasError()) {
    SetError(error, SafeFormat("XML error at line %d, column %d: %s",
                               {r.lineNumber(), r.columnNumber(), r.errorString().toStdString()}));
    return false;
  }
  if (!found) {
    SetError(error, "no ChartIndicators element under the root element");
    return false;
  }
  Clear();
  for (auto& ind : loaded) InsertItem(ind);
  return true;
}

bool TIndicators::LoadLibraryFile(const std::string& path, std::string* error) {
  if (!path.empty()) m_LibraryFile = path;
  const std::string file = LibraryFile();
  if (!FileExists(file)) return true;
  std::string bytes;
  if (!ReadFileBytes(file, bytes, kMaxLibraryFileBytes)) {
    SetError(error, "cannot read " + file);
    return false;
  }
  std::string reason;
  if (!LoadLibraryFromBytes(bytes, &reason)) {
    SetError(error, file + ": " + reason);
    return false;
  }
  return true;
}

bool TIndicators::SaveLibraryFile(const std::string& path) {
  const std::string file = path.empty() ? LibraryFile() : path;
  std::string bytes;
  if (SaveLibraryToBytes(bytes) && WriteFileAtomic(file, bytes)) return true;
  WriteLogFmt("TIndicators.SaveLibraryFile failed: %s", file);
  ShowInfo(nullptr, "指标库文件保存失败: "_gbk + Utf8ToGbk(file));
  return false;
}
