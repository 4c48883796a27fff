/*
 * Turns a report layout and its datasets into formatted texts, then into HTML, CSV, plain text and
 * painted A4 pages. FillReport comes first: it walks the tables, formats the values and converts
 * GBK text to QString, and the output functions then work on that filled result alone.
 * TReportDocument fills the report in its constructor, lays out an HTML without footer once at 72
 * dots per inch, and keeps a second HTML with the footer for export. PDF and JPEG both go through
 * PaintPage, which scales the one layout to the target's resolution. Exported files are written
 * through QSaveFile and take the target's place on commit.
 */
#include "client/UReportRender.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cmath>

#include "foundation/GbkText.h"
#include "foundation/SafeFormat.h"
#include "foundation/TextUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/FormatSettings.h"
#include "foundation/DateTimeUtils.h"

// --- Values -----------------------------------------------------------------------------

namespace {

// Fixed separators: a statement reads the same on every machine.
const TFormatSettings& ReportSettings() {
  static const TFormatSettings fs;
  return fs;
}

// Tries the value's possible types in turn; a bool counts as 1 or 0 and a string must parse as a
// number. On false, out may still have been written to (an infinite double, for example), so
// callers must test the result before they use it.
bool NumberOf(const MemTable::TValue& v, double& out) {
  if (const auto* d = std::get_if<double>(&v)) out = *d;
  else if (const auto* i = std::get_if<int64_t>(&v)) out = static_cast<double>(*i);
  else if (const auto* b = std::get_if<bool>(&v)) out = *b ? 1 : 0;
  else if (const auto* s = std::get_if<std::string>(&v)) {
    if (!TryStrToFloat(*s, out)) return false;
  } else return false;
  // NaN and infinity are refused here, so the formats and the running totals get finite numbers
  // only.
  return std::isfinite(out);
}

// The fallback for values that a number format cannot read. An empty value and a non-finite double
// both give an empty text, which FillReport's line code treats as nothing to show.
QString PlainText(const MemTable::TValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return GbkToQString(*s);
  if (const auto* i = std::get_if<int64_t>(&v)) return QString::number(*i);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? QStringLiteral("True") : QStringLiteral("False");
  if (const auto* d = std::get_if<double>(&v))
    return std::isfinite(*d) ? QString::fromStdString(FloatToText(*d)) : QString();
  return {};
}

QString Amount(double v, int decimals) {
  return QString::fromStdString(FormatAmount(v, decimals, false, {}, ReportSettings()));
}

// Code is compared with GBK text and Name is read as UTF-8. The codes are plain ASCII, which has
// the same bytes in both encodings; a Code with Chinese characters would not match.
struct TFundTypeName {
  const char* Code;
  const char* Name;
};
constexpr TFundTypeName kFundTypeNames[] = {{"DP", "存款"},   {"WH", "取款"},     {"PL", "盈亏"}, {"PF", "仓息"},
                                            {"CF", "加工费"}, {"FC", "财务费用"}, {"AD", "调整"}, {"DV", "红利"}};

}  // namespace

QString FundTypeName(const std::string& code) {
  // Only the comparison uses the trimmed text; an unknown code is returned as it came, with its
  // blanks.
  const std::string_view trimmed = TrimView(code);
  for (const TFundTypeName& f : kFundTypeNames)
    if (GbkSameText(trimmed, f.Code)) return QString::fromUtf8(f.Name);
  return GbkToQString(code);
}

// Number formats go through NumberOf first and fall back to PlainText, so a text found in an
// amount column is shown as it is instead of vanishing. An empty value gives an empty text in
// every format.
QString FormatReportValue(const MemTable::TValue& value, TReportFormat format, double unit,
                          const TReportRenderOptions& options) {
  if (std::holds_alternative<std::monostate>(value)) return {};
  double n = 0;
  switch (format) {
    case TReportFormat::Text: return PlainText(value);
    case TReportFormat::FundType:
      if (const auto* s = std::get_if<std::string>(&value)) return FundTypeName(*s);
      return PlainText(value);
    case TReportFormat::Integer:
      if (!NumberOf(value, n)) return PlainText(value);
      // Rounded before formatting, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
      return Amount(std::round(n), 0);
    case TReportFormat::Amount: {
      if (!NumberOf(value, n)) return PlainText(value);
      // The sign is dropped before formatting and shown by parentheses instead: -12.5 becomes
      // (12.50). For -0.004 the text equals that of zero, so it stays without them.
      QString text = Amount(std::fabs(n), 2);
      // A value that rounds to zero shows no parentheses.
      if (n < 0 && text != Amount(0, 2)) return QLatin1Char('(') + text + QLatin1Char(')');
      return text;
    }
    case TReportFormat::Price: {
      if (!NumberOf(value, n)) return PlainText(value);
      // A price of zero is left blank, unlike an amount of zero, which is shown.
      if (n == 0) return {};
      // The decimals follow the row's pip size. A unit of 0, which is what RowUnit returns when
      // the row has none, leads to 4 decimals, as does a negative or non-finite one.
      const int decimals = unit > 0 && std::isfinite(unit) ? DecimalsForUnit(unit) : 4;
      return QString::fromStdString(FormatPrice(n, decimals, false, {}, ReportSettings()));
    }
    case TReportFormat::Lots:
      if (!NumberOf(value, n)) return PlainText(value);
      return Amount(n, 2);
    case TReportFormat::DateTime:
      if (!NumberOf(value, n)) return PlainText(value);
      // Zero would otherwise be printed as a real calendar date; here it leaves the cell blank.
      if (n == 0) return {};
      return GbkToQString(FormatDateTime("yyyy-mm-dd hh:nn", n, ReportSettings()));
    case TReportFormat::Date:
      if (!NumberOf(value, n)) return PlainText(value);
      if (n == 0) return {};
      return GbkToQString(FormatDateTime("yyyy-mm-dd", n, ReportSettings()));
    case TReportFormat::Side:
      if (!NumberOf(value, n)) return PlainText(value);
      // 0 is the sell side and 1 the buy side. The default words are GBK literals because the
      // option texts are GBK too and both pass through the same conversion. Any other number is
      // shown as plain text.
      if (n == 0) return GbkToQString(options.SellText.empty() ? "卖出"_gbk : options.SellText);
      if (n == 1) return GbkToQString(options.BuyText.empty() ? "买入"_gbk : options.BuyText);
      return PlainText(value);
  }
  return PlainText(value);
}

// --- Filling ----------------------------------------------------------------------------

namespace {

// Decides the right alignment of cells and their column heads. Dates and sides are stored as
// numbers but stay on the left, so a new numeric format has to be added here to line up.
bool IsNumberFormat(TReportFormat f) {
  return f == TReportFormat::Integer || f == TReportFormat::Amount || f == TReportFormat::Price ||
         f == TReportFormat::Lots;
}

// The value of a field or field sum in the current row of a table: the field
// itself for one term, the number for several; nothing when a field is missing.
MemTable::TValue FieldValue(const MemTable& table, const std::string& field) {
  std::vector<TFieldTerm> terms;
  if (!ParseFieldSum(field, terms)) return std::monostate{};
  // A single term returns the stored value with its type, which lets text, date and side formats
  // work on it. Only a sum of several terms is forced into a double.
  if (terms.size() == 1) {
    const int f = table.FindField(terms[0].Field);
    if (f < 0 || table.Eof()) return std::monostate{};
    return table.Value(f);
  }
  double sum = 0;
  for (const TFieldTerm& t : terms) {
    const int f = table.FindField(t.Field);
    // One missing field blanks the whole sum, whereas a field that exists but holds no number
    // merely adds nothing. With signs 1 and -1, the values 100 and 20 give 80.
    if (f < 0 || table.Eof()) return std::monostate{};
    double n = 0;
    if (NumberOf(table.Value(f), n)) sum += t.Sign * n;
  }
  return sum;
}

// Reads the pip size from the table's current row, so it must be called before the cursor moves
// on. A missing field, an empty table or an unreadable value gives 0, which FormatReportValue
// takes as "no unit".
double RowUnit(const MemTable& table) {
  const int f = table.FindField("dUnit");
  double unit = 0;
  if (f >= 0 && !table.Eof() && NumberOf(table.Value(f), unit)) return unit;
  return 0;
}

// True for the Amount format only: a lots value of -3 is not marked. The limit of half a cent
// keeps the red colour in step with the parentheses, so -0.004 gets neither and -0.01 gets both.
bool IsNegative(const MemTable::TValue& v, TReportFormat format) {
  double n = 0;
  return format == TReportFormat::Amount && NumberOf(v, n) && n < 0 && std::fabs(n) >= 0.005;  // (0.00) is never shown
}

// Fills single lines and bands for FillReport. It holds references to the data and the options, so
// both must outlive it. The data is const, yet the tables it hands out have cursors that the
// methods move.
class TFiller {
 public:
  TFiller(const TReportData& data, const TReportRenderOptions& options) : m_Data(data), m_Options(options) {}

  // Formats each value of the line and then either puts the texts into the line's template or
  // joins them. errors may be null, in which case a failed query just leaves its value blank.
  TFilledLine Line(const TReportLine& line, QStringList* errors) {
    TFilledLine out;
    out.Label = GbkToQString(line.Label);
    std::vector<std::string> texts;
    for (const TReportValue& v : line.Values) {
      MemTable::TValue raw;
      double unit = 0;
      if (v.Field.empty()) {
        double dt = 0;
        // The data's own print time wins; the time from the options is used only when the data has
        // no such variable. Another variable that is not found leaves raw empty and so shows
        // nothing.
        if (GbkSameText(v.Variable, kVarPrintDt) && !m_Data.Variable(v.Variable, dt)) raw = m_Options.PrintTime;
        else if (m_Data.Variable(v.Variable, dt)) raw = dt;
      } else if (MemTable* table = m_Data.Find(v.DataSet)) {
        // A line shows the first row of its dataset. The cursor has to be reset because an earlier
        // line or band may have left it anywhere, often at the end.
        table->First();
        raw = FieldValue(*table, v.Field);
        unit = RowUnit(*table);
      } else if (const TReportFailure* f = m_Data.Failure(v.DataSet); f && errors) {
        const QString text = GbkToQString(f->ErrText);
        // Several lines of a section often read the same dataset, so a failure is listed once and
        // not once per value.
        if (!errors->contains(text)) errors->append(text);
      }
      // One negative amount among the values marks the whole line.
      out.Negative = out.Negative || IsNegative(raw, v.Format);
      const QString shown = FormatReportValue(raw, v.Format, unit, m_Options);
      // An empty value drops its prefix and suffix as well, so no lone unit sign is left behind.
      // It still adds an entry, which keeps the following texts at their positions in the
      // template. The texts go back to GBK because the template is GBK.
      texts.push_back(QStringToGbk(shown.isEmpty() ? shown : GbkToQString(v.Prefix) + shown + GbkToQString(v.Suffix)));
    }
    if (!line.Text.empty()) {
      std::vector<TFormatArg> args;
      for (const std::string& t : texts) args.emplace_back(t);
      out.Value = GbkToQString(SafeFormat(line.Text, args));
    } else {
      for (const std::string& t : texts) out.Value += GbkToQString(t);
    }
    return out;
  }

  TFilledBand Band(const TReportBand& band) {
    TFilledBand out;
    out.Title = GbkToQString(band.Title);
    // The heads are filled before the table is looked up, so a band whose query failed still shows
    // its columns above the error. NumberColumns gets one entry per column, and the output code
    // indexes the two lists together.
    for (const TReportColumn& c : band.Columns) {
      out.Columns << GbkToQString(c.Title);
      out.NumberColumns.push_back(IsNumberFormat(c.Format));
    }
    MemTable* table = m_Data.Find(band.DataSet);
    if (!table) {
      if (const TReportFailure* f = m_Data.Failure(band.DataSet)) out.Error = GbkToQString(f->ErrText);
      return out;
    }
    // One running sum per total, in the order of band.Totals. With no rows the sums stay 0, and an
    // Amount total then shows 0.00.
    std::vector<double> sums(band.Totals.size(), 0.0);
    for (table->First(); !table->Eof(); table->Next()) {
      const double unit = RowUnit(*table);
      std::vector<TFilledCell>& row = out.Rows.emplace_back();
      for (const TReportColumn& c : band.Columns) {
        const MemTable::TValue v = FieldValue(*table, c.Field);
        row.push_back(
            {FormatReportValue(v, c.Format, unit, m_Options), IsNumberFormat(c.Format), IsNegative(v, c.Format)});
      }
      // Totals add the raw values, not the rounded texts: three rows of 0.004 each show 0.00,
      // while their total of 0.012 shows 0.01. Values that are not numbers are left out of the
      // sum.
      for (std::size_t t = 0; t < band.Totals.size(); ++t) {
        double n = 0;
        if (NumberOf(FieldValue(*table, band.Totals[t].Field), n)) sums[t] += n;
      }
    }
    // As wide as the column list, with empty cells where no total belongs, so it can be written
    // out like any other row.
    std::vector<TFilledCell> totalsRow(band.Columns.size());
    bool anyInColumn = false;
    for (std::size_t t = 0; t < band.Totals.size(); ++t) {
      const TReportTotal& total = band.Totals[t];
      const MemTable::TValue v = sums[t];
      // Unit 0 is passed because a total spans rows that may have different pip sizes; a Price
      // total therefore gets 4 decimals.
      const TFilledCell cell{FormatReportValue(v, total.Format, 0, m_Options), true, IsNegative(v, total.Format)};
      std::size_t col = 0;
      while (col < band.Columns.size() && !GbkSameText(band.Columns[col].Field, total.Field)) ++col;
      if (col < band.Columns.size()) {
        totalsRow[col] = cell;
        anyInColumn = true;
      } else {
        out.OtherTotals.push_back({GbkToQString(total.Label), cell.Text, cell.Negative});
      }
    }
    // Left empty when no total found a column, which is how the output functions know to write no
    // totals row.
    if (anyInColumn) out.TotalsRow = std::move(totalsRow);
    return out;
  }

 private:
  const TReportData& m_Data;
  const TReportRenderOptions& m_Options;
};

}  // namespace

TFilledReport FillReport(const TReportLayout& layout, const TReportData& data, const TReportRenderOptions& options) {
  TFiller filler(data, options);
  TFilledReport out;
  out.Title = GbkToQString(layout.Title);
  for (const TReportSection& s : layout.Sections) {
    // The reference is good only until the next emplace_back, which may move the sections; each
    // pass takes a new one.
    TFilledSection& section = out.Sections.emplace_back();
    section.Title = GbkToQString(s.Title);
    for (const TReportLine& line : s.Lines) section.Lines.push_back(filler.Line(line, &section.Errors));
  }
  for (const TReportBand& b : layout.Bands) out.Bands.push_back(filler.Band(b));
  for (const TReportLine& line : layout.Footer) {
    // The footer has no place for query errors, so none are collected. A line without label is its
    // value alone, and one that is blank after trimming is dropped, so it takes no room at the
    // foot of the pages.
    const TFilledLine l = filler.Line(line, nullptr);
    QString text = l.Label.isEmpty() ? l.Value : l.Label + QStringLiteral("：") + l.Value;
    if (!text.trimmed().isEmpty()) out.Footer << text;
  }
  return out;
}

// --- HTML -------------------------------------------------------------------------------

namespace {

// Colours of the printed statement: dark blue heads, light stripes, red losses.
constexpr const char* kInk = "#1b2430";
constexpr const char* kHead = "#1f3a5f";
constexpr const char* kAccent = "#c9a227";
constexpr const char* kMuted = "#5a6878";
constexpr const char* kStripe = "#f3f6fa";
constexpr const char* kTotals = "#e1e8f0";
constexpr const char* kLoss = "#b3261e";
// Tied to the cell widths in ReportHtml: three cells of 32% and two gaps of 2% make 100%. Another
// count needs other widths.
constexpr int kSectionsPerRow = 3;

// Texts from the data or the layout must pass through here before they enter the HTML; otherwise a
// "<" in them would be read as markup.
QString Esc(const QString& s) { return s.toHtmlEscaped(); }

QString Cell(const TFilledCell& c, const char* extraStyle = "") {
  QString style = QString::fromLatin1(extraStyle);
  if (c.Negative) style += QStringLiteral("color:%1;").arg(QLatin1String(kLoss));
  // The texts go in through one arg call with several arguments, which replaces the places in a
  // single pass. With chained calls, a cell text containing "%1" could itself be taken for a place
  // to fill.
  return QStringLiteral("<td%1%2>%3</td>")
      .arg(c.Number ? QStringLiteral(" align=\"right\"") : QString(),
           style.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(style), Esc(c.Text));
}

void SectionHtml(QString& h, const TFilledSection& s) {
  h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">");
  h += QStringLiteral("<tr><td colspan=\"2\" bgcolor=\"%1\" style=\"color:#ffffff; font-weight:bold;\">%2</td></tr>")
           .arg(QLatin1String(kHead), Esc(s.Title));
  // Stripes start with the second line; the error rows below have no stripe and do not count.
  bool stripe = false;
  for (const TFilledLine& l : s.Lines) {
    h += QStringLiteral("<tr%1><td style=\"color:%2;\">%3</td><td align=\"right\"%4>%5</td></tr>")
             .arg(stripe ? QStringLiteral(" bgcolor=\"%1\"").arg(QLatin1String(kStripe)) : QString(),
                  QLatin1String(kMuted), Esc(l.Label),
                  l.Negative ? QStringLiteral(" style=\"color:%1;\"").arg(QLatin1String(kLoss)) : QString(),
                  Esc(l.Value));
    stripe = !stripe;
  }
  for (const QString& e : s.Errors)
    h += QStringLiteral("<tr><td colspan=\"2\" style=\"color:%1;\">%2</td></tr>")
             .arg(QLatin1String(kLoss), Esc(QStringLiteral("查询失败：") + e));
  h += QStringLiteral("</table>");
}

void BandHtml(QString& h, const TFilledBand& b) {
  // At least 1, so the message row keeps a valid colspan when a band has no columns.
  const int columns = std::max<int>(1, static_cast<int>(b.Columns.size()));
  h += QStringLiteral(
           "<p style=\"margin-top:14pt; margin-bottom:4pt; font-size:10pt; font-weight:bold; color:%1;\">%2</p>")
           .arg(QLatin1String(kHead), Esc(b.Title));
  h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" style=\"font-size:7pt;\">");
  // Qt repeats the rows of a thead at the top of each page when a table runs over a page break, so
  // the column heads must stay inside it.
  h += QStringLiteral("<thead><tr>");
  for (int i = 0; i < b.Columns.size(); ++i)
    h += QStringLiteral("<th bgcolor=\"%1\" align=\"%2\" style=\"color:#ffffff;\">%3</th>")
             .arg(QLatin1String(kHead),
                  b.NumberColumns[static_cast<std::size_t>(i)] ? QStringLiteral("right") : QStringLiteral("left"),
                  Esc(b.Columns[i]));
  h += QStringLiteral("</tr></thead>");
  // The error is tested first: a failed query also has no rows, and it must not read as an empty
  // result.
  if (!b.Error.isEmpty()) {
    h += QStringLiteral("<tr><td colspan=\"%1\" style=\"color:%2;\">%3</td></tr>")
             .arg(columns)
             .arg(QLatin1String(kLoss), Esc(QStringLiteral("查询失败：") + b.Error));
  } else if (b.Rows.empty()) {
    h += QStringLiteral("<tr><td colspan=\"%1\" style=\"color:%2;\">%3</td></tr>")
             .arg(columns)
             .arg(QLatin1String(kMuted), QStringLiteral("无记录"));
  }
  bool stripe = false;
  for (const auto& row : b.Rows) {
    h += stripe ? QStringLiteral("<tr bgcolor=\"%1\">").arg(QLatin1String(kStripe)) : QStringLiteral("<tr>");
    for (const TFilledCell& c : row) h += Cell(c);
    h += QStringLiteral("</tr>");
    stripe = !stripe;
  }
  if (!b.TotalsRow.empty()) {
    h += QStringLiteral("<tr bgcolor=\"%1\" style=\"font-weight:bold;\">").arg(QLatin1String(kTotals));
    for (std::size_t i = 0; i < b.TotalsRow.size(); ++i) {
      TFilledCell c = b.TotalsRow[i];
      // The word for "total" goes into the first column only if no total stands there. It is set
      // on a copy, so the filled report stays unchanged; TotalsTexts applies the same rule for CSV
      // and plain text.
      if (i == 0 && c.Text.isEmpty()) c = {QStringLiteral("合计"), false, false};
      h += Cell(c);
    }
    h += QStringLiteral("</tr>");
  }
  h += QStringLiteral("</table>");
  if (!b.OtherTotals.empty()) {
    h += QStringLiteral("<p align=\"right\" style=\"margin-top:3pt;\">");
    bool first = true;
    for (const TFilledLine& t : b.OtherTotals) {
      // Non-breaking spaces, since HTML would fold ordinary ones into a single gap.
      if (!first) h += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
      first = false;
      h += QStringLiteral("<span style=\"color:%1;\">%2</span>&nbsp;<b%3>%4</b>")
               .arg(QLatin1String(kMuted), Esc(t.Label),
                    t.Negative ? QStringLiteral(" style=\"color:%1;\"").arg(QLatin1String(kLoss)) : QString(),
                    Esc(t.Value));
    }
    h += QStringLiteral("</p>");
  }
}

}  // namespace

QString ReportHtml(const TFilledReport& r, bool withFooter) {
  QString h;
  h += QStringLiteral(
           "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
           "<body style=\"font-family:'DejaVu Sans','WenQuanYi Micro Hei',sans-serif; font-size:8pt; color:%2;\">\n")
           .arg(Esc(r.Title), QLatin1String(kInk));
  // Title with an accent rule beneath it.
  h += QStringLiteral(
           "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td style=\"font-size:18pt; "
           "font-weight:bold; color:%1; padding-bottom:4pt;\">%2</td></tr>"
           "<tr><td bgcolor=\"%3\" style=\"font-size:2pt;\">&nbsp;</td></tr></table>\n")
           .arg(QLatin1String(kHead), Esc(r.Title), QLatin1String(kAccent));
  // Header sections side by side, three to a row, with a narrow gap between.
  for (std::size_t i = 0; i < r.Sections.size(); i += kSectionsPerRow) {
    h += QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:10pt; "
        "margin-bottom:6pt;\"><tr>");
    // Runs over all three places even when fewer sections are left. With four sections, the second
    // row holds one table and two empty cells, so the fourth keeps the width of the others.
    for (std::size_t j = i; j < i + kSectionsPerRow; ++j) {
      if (j > i) h += QStringLiteral("<td width=\"2%\"></td>");
      h += QStringLiteral("<td width=\"32%\" valign=\"top\">");
      if (j < r.Sections.size()) SectionHtml(h, r.Sections[j]);
      h += QStringLiteral("</td>");
    }
    h += QStringLiteral("</tr></table>\n");
  }
  h += QStringLiteral("<p style=\"margin:0; font-size:6pt;\">&nbsp;</p>\n");
  for (const TFilledBand& b : r.Bands) {
    BandHtml(h, b);
    h += QLatin1Char('\n');
  }
  if (withFooter && !r.Footer.isEmpty()) {
    h += QStringLiteral(
             "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" style=\"margin-top:18pt;\">"
             "<tr><td bgcolor=\"%1\" style=\"font-size:1pt;\">&nbsp;</td></tr></table>")
             .arg(QLatin1String(kTotals));
    for (const QString& f : r.Footer)
      h += QStringLiteral("<p align=\"center\" style=\"margin-top:3pt; margin-bottom:0pt; color:%1;\">%2</p>")
               .arg(QLatin1String(kMuted), Esc(f));
  }
  h += QStringLiteral("</body></html>\n");
  return h;
}

// --- CSV and plain text -----------------------------------------------------------------

namespace {

QString CsvField(const QString& s) {
  // Only a field with the separator, a quote or a line break is quoted, and inner quotes are
  // doubled: a"b;c becomes "a""b;c".
  if (!s.contains(QLatin1Char(';')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
      !s.contains(QLatin1Char('\r')))
    return s;
  QString q = s;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// An empty list yields just the line end, which ReportCsv uses for its blank rows.
QString CsvRow(const QStringList& fields) {
  QStringList out;
  for (const QString& f : fields) out << CsvField(f);
  return out.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

QStringList Texts(const std::vector<TFilledCell>& cells) {
  QStringList out;
  for (const TFilledCell& c : cells) out << c.Text;
  return out;
}

// Shared by CSV and plain text. The plain text measures its columns with the same list it prints,
// so the added word is counted in the width.
QStringList TotalsTexts(const TFilledBand& b) {
  QStringList out = Texts(b.TotalsRow);
  if (!out.isEmpty() && out[0].isEmpty()) out[0] = QStringLiteral("合计");
  return out;
}

// Columns on a terminal: East Asian characters take two places.
int DisplayWidth(const QString& s) {
  int w = 0;
  // For example, 存款AB takes 2 + 2 + 1 + 1 = 6 places, though it has four characters.
  for (const QChar c : s) w += c.unicode() >= 0x2E80 ? 2 : 1;
  return w;
}

QString Pad(const QString& s, int width, bool right) {
  // A text wider than the column gets no fill and is not cut.
  const QString fill(std::max(0, width - DisplayWidth(s)), QLatin1Char(' '));
  return right ? fill + s : s + fill;
}

}  // namespace

// Writes the same formatted texts as the other outputs, so a negative amount reads (12.50) here
// too. Section titles are not written, and a band without records simply has no rows below its
// heads.
QString ReportCsv(const TFilledReport& r) {
  QString out;
  out += CsvRow({r.Title});
  for (const TFilledSection& s : r.Sections) {
    for (const TFilledLine& l : s.Lines) out += CsvRow({l.Label, l.Value});
    for (const QString& e : s.Errors) out += CsvRow({QStringLiteral("查询失败"), e});
  }
  for (const TFilledBand& b : r.Bands) {
    out += CsvRow({});
    out += CsvRow({b.Title});
    out += CsvRow(b.Columns);
    if (!b.Error.isEmpty()) out += CsvRow({QStringLiteral("查询失败"), b.Error});
    for (const auto& row : b.Rows) out += CsvRow(Texts(row));
    if (!b.TotalsRow.empty()) out += CsvRow(TotalsTexts(b));
    for (const TFilledLine& t : b.OtherTotals) out += CsvRow({t.Label, t.Value});
  }
  if (!r.Footer.isEmpty()) out += CsvRow({});
  for (const QString& f : r.Footer) out += CsvRow({f});
  return out;
}

QString ReportPlainText(const TFilledReport& r) {
  QString out;
  out += r.Title + QLatin1Char('\n') + QString(DisplayWidth(r.Title), QLatin1Char('=')) + QLatin1Char('\n');
  for (const TFilledSection& s : r.Sections) {
    out += QLatin1Char('\n') + s.Title + QLatin1Char('\n');
    int labelWidth = 0;
    for (const TFilledLine& l : s.Lines) labelWidth = std::max(labelWidth, DisplayWidth(l.Label));
    for (const TFilledLine& l : s.Lines)
      out +=
          QStringLiteral("  ") + Pad(l.Label, labelWidth, false) + QStringLiteral("  ") + l.Value + QLatin1Char('\n');
    for (const QString& e : s.Errors) out += QStringLiteral("  查询失败：") + e + QLatin1Char('\n');
  }
  for (const TFilledBand& b : r.Bands) {
    out += QLatin1Char('\n') + b.Title + QLatin1Char('\n');
    std::vector<int> widths;
    for (const QString& c : b.Columns) widths.push_back(DisplayWidth(c));
    // Widens each column to its longest text. Rows and totals must all have passed through here
    // before the first line is printed, or the columns would not line up.
    auto widen = [&](const QStringList& texts) {
      for (int i = 0; i < texts.size() && i < static_cast<int>(widths.size()); ++i)
        widths[static_cast<std::size_t>(i)] = std::max(widths[static_cast<std::size_t>(i)], DisplayWidth(texts[i]));
    };
    for (const auto& row : b.Rows) widen(Texts(row));
    if (!b.TotalsRow.empty()) widen(TotalsTexts(b));
    auto line = [&](const QStringList& texts) {
      QStringList cells;
      for (int i = 0; i < texts.size() && i < static_cast<int>(widths.size()); ++i)
        cells << Pad(texts[i], widths[static_cast<std::size_t>(i)], b.NumberColumns[static_cast<std::size_t>(i)]);
      return QStringLiteral("  ") + cells.join(QStringLiteral("  ")) + QLatin1Char('\n');
    };
    out += line(b.Columns);
    int total = 0;
    for (int w : widths) total += w + 2;
    // Each width was counted with a gap of two, and the last column has none: widths 10 and 6 give
    // 20 - 2 = 18 dashes. Without columns the result would be -2, hence the lower bound.
    out += QStringLiteral("  ") + QString(std::max(0, total - 2), QLatin1Char('-')) + QLatin1Char('\n');
    if (!b.Error.isEmpty()) out += QStringLiteral("  查询失败：") + b.Error + QLatin1Char('\n');
    else if (b.Rows.empty()) out += QStringLiteral("  无记录\n");
    for (const auto& row : b.Rows) out += line(Texts(row));
    if (!b.TotalsRow.empty()) out += line(TotalsTexts(b));
    for (const TFilledLine& t : b.OtherTotals)
      out += QStringLiteral("  ") + t.Label + QStringLiteral("  ") + t.Value + QLatin1Char('\n');
  }
  if (!r.Footer.isEmpty()) out += QLatin1Char('\n');
  for (const QString& f : r.Footer) out += f + QLatin1Char('\n');
  return out;
}

QString JpegPagePath(const QString& path, int page) {
  if (page <= 1) return path;
  const int slash = static_cast<int>(path.lastIndexOf(QLatin1Char('/')));
  // The last dot counts as the start of an extension only if it lies inside the file name: in
  // "out.d/page" it is before the slash, so page 2 becomes "out.d/page_2".
  const int dot = static_cast<int>(path.lastIndexOf(QLatin1Char('.')));
  const QString suffix = QStringLiteral("_%1").arg(page);
  if (dot <= slash + 1) return path + suffix;  // no extension (or a name that starts with ".")
  return path.left(dot) + suffix + path.mid(dot);
}

// --- The document ------------------------------------------------------------------------

namespace {

// A document that never loads a resource (pictures, style sheets): nothing
// a statement shows comes from a file or an address.
class TReportTextDocument : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// 595.276 - 2 * 40 = 515.276 points.
constexpr double kContentWidthPt = kReportPageWidthPt - 2 * kReportMarginPt;
// 72 dots per inch: one layout unit is one point.
constexpr int kPointsPerMeter = 2835;

// Sets the reason and returns false, so a failing step can be left in one return statement.
bool Fail(QString& errText, const QString& why) {
  errText = why;
  return false;
}

// QSaveFile writes to a temporary file and replaces the target on commit. Any return before that
// leaves an existing file at the path as it was.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString& errText) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return Fail(errText, f.errorString());
  if (f.write(bytes) != bytes.size()) return Fail(errText, f.errorString());
  if (!f.commit()) return Fail(errText, f.errorString());
  return true;
}

}  // namespace

TReportDocument::TReportDocument(TReportLayout layout, TReportData data, TReportRenderOptions options)
    : m_Layout(std::move(layout)), m_Data(std::move(data)), m_Options(std::move(options)) {
  // The filled report comes first because the number of its footer lines decides the height left
  // for the content. m_Html is the export text with the footer; the paged document further down is
  // given its own HTML without it.
  m_Filled = FillReport(m_Layout, m_Data, m_Options);
  m_Html = ReportHtml(m_Filled);
  // The footer lines stand at the foot of every page, above the page line.
  m_ContentHeight =
      kReportPageHeightPt - kReportMarginPt - kReportBottomMarginPt -
      kReportFooterLinePt * static_cast<double>(m_Filled.Footer.size() + (m_Filled.Footer.isEmpty() ? 0 : 1));
  // A one-pixel image that serves only as a measure: 2835 dots per metre is 72 per inch, so the
  // layout's lengths are points whatever the screen's resolution. The document's layout keeps a
  // plain pointer to it, so the image must live as long as the document.
  m_LayoutDevice = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
  m_LayoutDevice->setDotsPerMeterX(kPointsPerMeter);
  m_LayoutDevice->setDotsPerMeterY(kPointsPerMeter);
  m_Document = std::make_unique<TReportTextDocument>();
  // Design metrics keep the text widths true when the layout is scaled to other resolutions.
  m_Document->setUseDesignMetrics(true);
  m_Document->documentLayout()->setPaintDevice(m_LayoutDevice.get());
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(8);
  m_Document->setDefaultFont(font);
  // The page margins are added by PaintPage; the document's own default margin would come on top
  // of them.
  m_Document->setDocumentMargin(0);
  // The page size is the printable area and not the sheet, so each page of the document is exactly
  // one slice of m_ContentHeight. PaintPage relies on this.
  m_Document->setPageSize(QSizeF(kContentWidthPt, m_ContentHeight));
  m_Document->setMetaInformation(QTextDocument::DocumentTitle, m_Filled.Title);
  m_Document->setHtml(ReportHtml(m_Filled, false));
}

// Defined here because the header only declares QImage and QTextDocument, and unique_ptr needs the
// full types to delete them. Members go in reverse order, so the document is destroyed before the
// image it measures with.
TReportDocument::~TReportDocument() = default;

// At least one page, so that the exports never come out without any.
int TReportDocument::PageCount() const { return std::max(1, m_Document->pageCount()); }

void TReportDocument::PaintPage(QPainter& painter, int page, double dpi) const {
  painter.save();
  // From here on the painter's unit is one point: at 300 dpi the scale is about 4.17 pixels per
  // point.
  const double scale = dpi / 72.0;
  painter.scale(scale, scale);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(QRectF(0, 0, kReportPageWidthPt, kReportPageHeightPt), Qt::white);

  // The page's slice of the document.
  painter.save();
  // Moves the page's slice up to the top margin. With a content height of 767.89, page 1 (the
  // second) is shifted by 40 - 767.89 = -727.89, so its first line lands at 40.
  painter.translate(kReportMarginPt, kReportMarginPt - page * m_ContentHeight);
  const QRectF slice(0, page * m_ContentHeight, kContentWidthPt, m_ContentHeight);
  // Set after the shift, so the clip is in the document's coordinates. It keeps the neighbouring
  // pages' content out of the margins and the footer.
  painter.setClipRect(slice);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = slice;
  // Text without a colour of its own takes the palette's. The default palette follows the desktop,
  // and a dark theme would bring light text onto the white paper.
  ctx.palette.setColor(QPalette::Text, QColor(QLatin1String(kInk)));
  m_Document->documentLayout()->draw(&painter, ctx);
  // Ends the shift and the clip but keeps the scale; the footer and page line below are placed
  // from the sheet's corner.
  painter.restore();

  QFont font(QStringLiteral("DejaVu Sans"));
  // A size in points would first be turned into pixels by the device's own dpi and then be scaled
  // again.
  font.setPixelSize(7);  // in points, under the scale above
  painter.setFont(font);
  const double bottom = kReportPageHeightPt - kReportBottomMarginPt;

  // The footer lines, centred, each cut to the page's width.
  painter.setPen(QColor(QLatin1String(kMuted)));
  // The lines are stacked so that the last one ends at the bottom margin: two lines start at
  // 807.89 - 22 = 785.89, 11 points below the end of the content.
  double y = bottom - kReportFooterLinePt * static_cast<double>(m_Filled.Footer.size());
  for (const QString& line : m_Filled.Footer) {
    const QRectF r(kReportMarginPt, y, kContentWidthPt, kReportFooterLinePt);
    painter.drawText(r, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(line, Qt::ElideRight, static_cast<int>(kContentWidthPt)));
    y += kReportFooterLinePt;
  }

  // The page line: a rule, the title on the left and the page number on the right.
  const double ruleY = bottom + 8;
  painter.setPen(QPen(QColor(QLatin1String(kTotals)), 0.8));
  painter.drawLine(QPointF(kReportMarginPt, ruleY), QPointF(kReportPageWidthPt - kReportMarginPt, ruleY));
  painter.setPen(QColor(QLatin1String(kMuted)));
  const QRectF pageLine(kReportMarginPt, ruleY + 3, kContentWidthPt, 12);
  painter.drawText(pageLine, Qt::AlignLeft | Qt::AlignVCenter, m_Filled.Title);
  painter.drawText(pageLine, Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(PageCount()));
  painter.restore();
}

bool TReportDocument::ExportPdf(const QString& path, QString& errText) const {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return Fail(errText, f.errorString());
  {
    // The writer and the painter live in their own block so that the PDF is complete and both are
    // gone before the file is committed.
    QPdfWriter pdf(&f);
    // No margins, because PaintPage expects its origin at the corner of the sheet and adds the
    // margins itself.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    pdf.setResolution(300);
    pdf.setTitle(m_Filled.Title);
    pdf.setCreator(QStringLiteral("Dexaro"));
    QPainter painter;
    if (!painter.begin(&pdf)) return Fail(errText, QStringLiteral("PDF cannot be written"));
    for (int i = 0; i < PageCount(); ++i) {
      // The writer starts with a page already open; a new page before the first would leave an
      // empty one in front.
      if (i > 0) pdf.newPage();
      PaintPage(painter, i, pdf.resolution());
    }
    painter.end();
  }
  if (!f.commit()) return Fail(errText, f.errorString());
  return true;
}

bool TReportDocument::ExportHtml(const QString& path, QString& errText) const {
  return WriteWhole(path, m_Html.toUtf8(), errText);
}

bool TReportDocument::ExportCsv(const QString& path, QString& errText) const {
  // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding of the Chinese texts.
  return WriteWhole(path, QByteArray("\xEF\xBB\xBF") + ReportCsv(m_Filled).toUtf8(), errText);
}

bool TReportDocument::ExportText(const QString& path, QString& errText) const {
  return WriteWhole(path, ReportPlainText(m_Filled).toUtf8(), errText);
}

// Pages are painted, written and committed one after another. When a later page fails, the earlier
// files stay on disk, and written lists just those that were finished.
bool TReportDocument::ExportJpeg(const QString& path, QString& errText, QStringList* written) const {
  // At 150 dpi the sheet is 1240 by 1754 pixels, rounded from 1240.16 and 1753.94.
  const int width = static_cast<int>(std::lround(kReportPageWidthPt / 72.0 * kReportJpegDpi));
  const int height = static_cast<int>(std::lround(kReportPageHeightPt / 72.0 * kReportJpegDpi));
  for (int i = 0; i < PageCount(); ++i) {
    QImage image(width, height, QImage::Format_RGB32);
    // Dots per metre from dots per inch: 150 / 0.0254 gives 5906. It records the resolution in the
    // image, so it prints at A4 size.
    image.setDotsPerMeterX(static_cast<int>(std::lround(kReportJpegDpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(kReportJpegDpi / 0.0254)));
    image.fill(Qt::white);
    {
      // The painter must have ended before the image is written, hence the inner block.
      QPainter painter(&image);
      PaintPage(painter, i, kReportJpegDpi);
    }
    const QString file = JpegPagePath(path, i + 1);
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return Fail(errText, f.errorString());
    // The format is named here, so the file is a JPEG whatever extension the path has.
    QImageWriter writer(&f, "jpg");
    writer.setQuality(kReportJpegQuality);
    if (!writer.write(image)) return Fail(errText, writer.errorString());
    if (!f.commit()) return Fail(errText, f.errorString());
    if (written) *written << file;
  }
  return true;
}
