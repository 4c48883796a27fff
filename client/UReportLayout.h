// The layout of a statement, and the template files that hold one.
//
// A layout is an A4 portrait page flow: a title, header sections of labelled
// lines (each a dataset field of the dataset's first row, a sum of fields, or
// a variable), bands that list a dataset's rows in columns with totals, and
// footer lines. Every value names its format; the renderer turns values into
// texts by it.
//
// Template files hold the same model as UTF-8 XML (root element
// "dexaro-report", version 1). A template names only datasets, fields,
// formats and plain texts: it cannot run code, include a file or name an
// address. Reading is strict and bounded: a file above 1 MiB, one that is not
// well formed, carries a document type, an unknown element or attribute, or a
// name that is no field name, is refused as a whole; the caller then uses the
// built-in layout.
//
// Texts of the model are GBK; the template file holds them as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The variable the renderer sets to the time of printing.
inline constexpr const char* kVarPrintDt = "printdt";

// Largest template file read.
inline constexpr std::uint64_t kMaxReportTemplateBytes = 1024 * 1024;

// Bounds of a template (also of the model a template can describe).
inline constexpr int kMaxReportSections = 32;
inline constexpr int kMaxReportLines = 64;   // per section, and footer lines
inline constexpr int kMaxReportValues = 16;  // per line
inline constexpr int kMaxReportBands = 16;
inline constexpr int kMaxReportColumns = 32;  // per band
inline constexpr int kMaxReportTotals = 16;   // per band
inline constexpr int kMaxReportFieldTerms = 16;
inline constexpr int kMaxReportNameLength = 64;
inline constexpr int kMaxReportTextBytes = 1024;

enum class TReportFormat : std::uint8_t {
  Text,      // as stored
  Integer,   // whole number with digit grouping
  Amount,    // two decimals with digit grouping; negative in parentheses
  Price,     // decimals by the row's pip size (dUnit): 4, 2, 1 for 0.0001, 0.01, 0.1; empty for 0
  Lots,      // two decimals
  DateTime,  // "yyyy-mm-dd hh:nn"; empty for 0
  Date,      // "yyyy-mm-dd"; empty for 0
  Side,      // 0 sell, 1 buy, by the language table's words
  FundType,  // the name of a fund type code; the code itself when unknown
};

// The name of a format in templates ("text", "integer", "amount", "price",
// "lots", "datetime", "date", "side", "fundtype"); ParseReportFormat reads it
// ignoring ASCII case.
const char* ReportFormatName(TReportFormat format);
bool ParseReportFormat(std::string_view name, TReportFormat& format);

// One term of a field sum: a field name added (Sign 1) or subtracted (-1).
struct TFieldTerm {
  int Sign = 1;
  std::string Field;
  bool operator==(const TFieldTerm&) const = default;
};
// Reads "Amount", "Amount-CloseAmount" or "Amount_DP + Amount_WH": field
// names ([A-Za-z_][A-Za-z0-9_]*, at most 64 characters) joined by "+" or "-",
// spaces allowed, at most 16 terms. False for anything else.
bool ParseFieldSum(std::string_view text, std::vector<TFieldTerm>& terms);

// A value of a header or footer line.
struct TReportValue {
  std::string DataSet;   // with Field: the dataset whose first row gives the value
  std::string Field;     // a field, or a field sum
  std::string Variable;  // used when Field is empty (name ASCII case ignored)
  TReportFormat Format = TReportFormat::Text;
  std::string Prefix;  // plain texts around the value
  std::string Suffix;
  bool operator==(const TReportValue&) const = default;
};

// A labelled line. Without Text the values follow one another; with Text,
// each "%s" of it takes the next value (the safe formatter, never printf).
struct TReportLine {
  std::string Label;
  std::string Text;
  std::vector<TReportValue> Values;
  bool operator==(const TReportLine&) const = default;
};

struct TReportSection {
  std::string Title;
  std::vector<TReportLine> Lines;
  bool operator==(const TReportSection&) const = default;
};

struct TReportColumn {
  std::string Title;
  std::string Field;
  TReportFormat Format = TReportFormat::Text;
  bool operator==(const TReportColumn&) const = default;
};

// A total of a band: the sum over the rows of a field (or field sum).
struct TReportTotal {
  std::string Label;
  std::string Field;
  TReportFormat Format = TReportFormat::Amount;
  bool operator==(const TReportTotal&) const = default;
};

struct TReportBand {
  std::string DataSet;
  std::string Title;
  std::vector<TReportColumn> Columns;
  std::vector<TReportTotal> Totals;
  bool operator==(const TReportBand&) const = default;
};

// An A4 portrait report.
struct TReportLayout {
  std::string Title;
  std::vector<TReportSection> Sections;
  std::vector<TReportBand> Bands;
  std::vector<TReportLine> Footer;
  bool operator==(const TReportLayout&) const = default;
};

// The built-in layouts of the account statement ("客户报表") and of the
// activity statement ("活动报表").
TReportLayout BuiltinAccountStatementLayout();
TReportLayout BuiltinActivityStatementLayout();

// The layout as a template file's bytes (UTF-8 XML).
std::string WriteReportTemplate(const TReportLayout& layout);
// Reads a template; false with the reason (for the log) when the bytes are
// too many, not well formed or not of our format. layout is changed only on
// success.
bool ReadReportTemplate(std::string_view bytes, TReportLayout& layout, std::string& errText);
// The layout of a template file (UTF-8 path); the built-in one, with one log
// line, when the file cannot be read or is refused.
TReportLayout LoadReportLayout(const std::string& path, const TReportLayout& builtin);
