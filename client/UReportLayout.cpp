/*
 * Builds the two statement layouts in code, writes a layout as XML and reads one back under strict
 * bounds. LoadReportLayout fetches the bytes and ReadReportTemplate gives them to a one-use
 * TTemplateReader, which fills a local layout and hands it over only once the whole document has
 * been accepted. Writer and reader share the root element, the version and the format table, but
 * each spells out the other element and attribute names itself. A name added on one side must
 * therefore be added on the other, or written templates are refused.
 */
#include "client/UReportLayout.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <initializer_list>

#include "client/UStatements.h"
#include "foundation/DebugLog.h"
#include "foundation/FileUtil.h"
#include "foundation/GbkText.h"

namespace {

constexpr const char* kRootElement = "dexaro-report";
// Compared for equality on reading, so a new value here refuses the templates written with the old
// one.
constexpr const char* kTemplateVersion = "1";

struct TFormatName {
  TReportFormat Format;
  const char* Name;
};
// Used in both directions. A new format needs an entry here: without one it would be written as
// "text" and read back as Text.
constexpr TFormatName kFormatNames[] = {
    {TReportFormat::Text, "text"},   {TReportFormat::Integer, "integer"}, {TReportFormat::Amount, "amount"},
    {TReportFormat::Price, "price"}, {TReportFormat::Lots, "lots"},       {TReportFormat::DateTime, "datetime"},
    {TReportFormat::Date, "date"},   {TReportFormat::Side, "side"},       {TReportFormat::FundType, "fundtype"},
};

// The ranges are spelled out so that no locale plays a part. Bytes above 0x7F fail, which keeps
// names plain ASCII and therefore the same in GBK and UTF-8.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A dataset, field or variable name.
bool IsName(std::string_view s) {
  // The test for empty comes first, so s[0] is read only when it exists. A name of 64 characters
  // passes, one of 65 does not.
  if (s.empty() || s.size() > static_cast<std::size_t>(kMaxReportNameLength) || !IsNameStart(s[0])) return false;
  for (char c : s)
    if (!IsNameChar(c)) return false;
  return true;
}

}  // namespace

const char* ReportFormatName(TReportFormat format) {
  for (const TFormatName& f : kFormatNames)
    if (f.Format == format) return f.Name;
  return "text";
}

// Leaves format as it was when no name matches.
bool ParseReportFormat(std::string_view name, TReportFormat& format) {
  for (const TFormatName& f : kFormatNames) {
    if (!GbkSameText(name, f.Name)) continue;
    format = f.Format;
    return true;
  }
  return false;
}

// Takes a name, then a sign, then the next name, until the text ends right after a name. "Amount -
// CloseAmount" gives {1, "Amount"} and {-1, "CloseAmount"}: each operator sets the sign for the
// name behind it. The terms gather in a local vector, so the caller's vector keeps its content on
// failure.
bool ParseFieldSum(std::string_view text, std::vector<TFieldTerm>& terms) {
  std::vector<TFieldTerm> out;
  std::size_t i = 0;
  auto skipSpaces = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  int sign = 1;
  for (;;) {
    skipSpaces();
    const std::size_t start = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    const std::string_view name = text.substr(start, i - start);
    // The scan above may yield an empty name, and this test is what refuses an empty text, a
    // leading sign as in "-Qty", a doubled sign and a trailing one as in "Qty+". A name starting
    // with a digit is scanned too and fails here. The count is tested before the term is added, so
    // a 17th term fails.
    if (!IsName(name) || out.size() >= static_cast<std::size_t>(kMaxReportFieldTerms)) return false;
    out.push_back({sign, std::string(name)});
    skipSpaces();
    if (i == text.size()) break;
    // Anything but a sign after a name ends the parse, so "Amount PL" is refused at the P. A tab
    // is refused too, since only the space character is skipped.
    if (text[i] == '+') sign = 1;
    else if (text[i] == '-') sign = -1;
    else return false;
    ++i;
  }
  terms = std::move(out);
  return true;
}

// --- Built-in layouts -------------------------------------------------------------------

namespace {

using F = TReportFormat;

// Sets dataset and field together and leaves Variable empty, one of the two combinations ReadValue
// accepts; VariableValue builds the other.
TReportValue FieldValue(const char* dataSet, const char* field, F format, const std::string& suffix = {}) {
  TReportValue v;
  v.DataSet = dataSet;
  v.Field = field;
  v.Format = format;
  v.Suffix = suffix;
  return v;
}

TReportValue VariableValue(const char* variable, F format, const std::string& prefix = {}) {
  TReportValue v;
  v.Variable = variable;
  v.Format = format;
  v.Prefix = prefix;
  return v;
}

TReportLine Line(const std::string& label, std::vector<TReportValue> values) {
  TReportLine l;
  l.Label = label;
  l.Values = std::move(values);
  return l;
}

// Both helpers fill the struct by member order. Title or label and field are all strings, so
// swapping those members in the struct would still compile and exchange the two texts.
TReportColumn Column(const std::string& title, const char* field, F format) { return {title, field, format}; }
TReportTotal Total(const std::string& label, const char* field, F format) { return {label, field, format}; }

// The header both statements share: the account, the fund summary and the
// account's figures.
std::vector<TReportSection> StatementHeader() {
  TReportSection account;
  account.Title = "账户资料"_gbk;
  // The period line holds two variables. The word between the dates is the prefix of the second
  // value, because the values of a line without Text simply follow one another.
  account.Lines = {
      Line("客户名称"_gbk, {FieldValue(kDBCustomer, "FirstName", F::Text)}),
      Line("账号"_gbk, {FieldValue(kDBCustomer, "CustId", F::Text)}),
      Line("地址"_gbk, {FieldValue(kDBCustomer, "Address", F::Text)}),
      Line("电子邮件"_gbk, {FieldValue(kDBCustomer, "Email", F::Text)}),
      Line("电话"_gbk, {FieldValue(kDBCustomer, "Tel", F::Text)}),
      Line("报表期间"_gbk, {VariableValue(kVarStartDt, F::Date), VariableValue(kVarEndDt, F::Date, " 至 "_gbk)}),
      Line("打印时间"_gbk, {VariableValue(kVarPrintDt, F::DateTime)}),
  };
  TReportSection summary;
  summary.Title = "资金摘要"_gbk;
  // One line below adds five fields into a single figure through a field sum, well within the 16
  // terms ParseFieldSum allows.
  summary.Lines = {
      Line("期初余额"_gbk, {FieldValue(kDBFundSummary, "Balance_Start", F::Amount)}),
      Line("平仓盈亏"_gbk, {FieldValue(kDBFundSummary, "Amount_PL", F::Amount)}),
      Line("加工费"_gbk, {FieldValue(kDBFundSummary, "Amount_CF", F::Amount)}),
      Line("仓息"_gbk, {FieldValue(kDBFundSummary, "Amount_PF", F::Amount)}),
      Line("出入金及其他"_gbk,
           {FieldValue(kDBFundSummary, "Amount_DP+Amount_WH+Amount_FC+Amount_AD+Amount_DV", F::Amount)}),
      Line("期末余额"_gbk, {FieldValue(kDBFundSummary, "Balance_End", F::Amount)}),
  };
  TReportSection figures;
  figures.Title = "账户状况"_gbk;
  figures.Lines = {
      Line("余额"_gbk, {FieldValue(kDBCustomer, "Balance", F::Amount)}),
      Line("净值"_gbk, {FieldValue(kDBCustomer, "Equity", F::Amount)}),
      Line("已用保证金"_gbk, {FieldValue(kDBCustomer, "usedMrg", F::Amount)}),
      Line("浮动盈亏"_gbk, {FieldValue(kDBCustomer, "MTMpl", F::Amount)}),
      Line("可用保证金%"_gbk, {FieldValue(kDBCustomer, "usblMrgScale", F::Amount, "%"_gbk)}),
      Line("已用保证金%"_gbk, {FieldValue(kDBCustomer, "usedMrgScale", F::Amount, "%"_gbk)}),
      Line("可用保证金"_gbk, {FieldValue(kDBCustomer, "usblMrg", F::Amount)}),
  };
  return {account, summary, figures};
}

std::vector<TReportLine> StatementFooter() {
  TReportLine disclaimer;
  // The "%s" takes the single value set on the next line. Text and Values have to be changed
  // together, as the placeholders consume the values in order.
  disclaimer.Text = "本报表由 %s 提供，仅供参考。"_gbk;
  disclaimer.Values = {FieldValue(kDBCompany, "CName", F::Text)};
  return {Line("", {FieldValue(kDBCompany, "CName", F::Text)}), Line("", {FieldValue(kDBCompany, "Address", F::Text)}),
          disclaimer};
}

}  // namespace

TReportLayout BuiltinAccountStatementLayout() {
  TReportLayout l;
  l.Title = "客户报表"_gbk;
  l.Sections = StatementHeader();

  TReportBand closed;
  closed.DataSet = kDBHistoryList;
  closed.Title = "平仓交易"_gbk;
  closed.Columns = {Column("开仓单号"_gbk, "OPENBILLID", F::Text), Column("商品"_gbk, "Symbol", F::Text),
                    Column("买卖"_gbk, "itype", F::Side),          Column("手数"_gbk, "TradeNum", F::Lots),
                    Column("开仓价"_gbk, "OpenPrice", F::Price),   Column("开仓时间"_gbk, "OPENDT", F::DateTime),
                    Column("平仓价"_gbk, "CLOSEPRICE", F::Price),  Column("平仓时间"_gbk, "CLOSEDT", F::DateTime),
                    Column("盈亏"_gbk, "MTMpl", F::Amount),        Column("加工费"_gbk, "Comm", F::Amount),
                    Column("仓息"_gbk, "Prms", F::Amount)};
  // A total names its own field, whether or not a column shows it: Qty and Amount are in no column
  // of this band.
  closed.Totals = {Total("数量合计"_gbk, "Qty", F::Integer), Total("金额合计"_gbk, "Amount", F::Integer)};

  TReportBand open;
  open.DataSet = kDBCustBills;
  open.Title = "持仓订单"_gbk;
  open.Columns = {Column("订单号"_gbk, "BillId", F::Text),     Column("商品"_gbk, "Symbol", F::Text),
                  Column("买卖"_gbk, "itype", F::Side),        Column("手数"_gbk, "TradeNum", F::Lots),
                  Column("开仓价"_gbk, "OpenPrice", F::Price), Column("止损"_gbk, "Stop", F::Price),
                  Column("现价"_gbk, "ClosePrice", F::Price),  Column("开仓时间"_gbk, "dtOpen", F::DateTime),
                  Column("浮动盈亏"_gbk, "MTMpl", F::Amount)};
  // The first two totals are field sums worked out per row: a row with Qty 10 and CloseQty 4 adds
  // 10 - 4 = 6 to the total.
  open.Totals = {Total("持仓数量"_gbk, "Qty-CloseQty", F::Integer),
                 Total("持仓金额"_gbk, "Amount-CloseAmount", F::Integer), Total("浮动盈亏"_gbk, "MTMpl", F::Amount)};

  TReportBand pending;
  pending.DataSet = kDBCustPendBills;
  pending.Title = "委托订单"_gbk;
  pending.Columns = {Column("订单号"_gbk, "BillId", F::Text), Column("商品"_gbk, "Symbol", F::Text),
                     Column("买卖"_gbk, "itype", F::Side),    Column("类型"_gbk, "stype", F::Text),
                     Column("手数"_gbk, "TradeNum", F::Lots), Column("委托价"_gbk, "OpenPrice", F::Price),
                     Column("止损"_gbk, "Stop", F::Price),    Column("下单时间"_gbk, "dtOpen", F::DateTime)};

  l.Bands = {closed, open, pending};
  l.Footer = StatementFooter();
  return l;
}

TReportLayout BuiltinActivityStatementLayout() {
  TReportLayout l;
  l.Title = "活动报表"_gbk;
  l.Sections = StatementHeader();

  TReportBand funds;
  funds.DataSet = kDBFundList;
  funds.Title = "资金明细"_gbk;
  funds.Columns = {Column("时间"_gbk, "dtLog", F::DateTime),
                   Column("类型"_gbk, "Fundtype", F::FundType),
                   Column("单号"_gbk, "BillId", F::Text),
                   Column("商品"_gbk, "Symbol", F::Text),
                   Column("数量"_gbk, "Qty", F::Integer),
                   Column("金额"_gbk, "Amount", F::Amount),
                   Column("变动前"_gbk, "BefAmount", F::Amount),
                   Column("变动后"_gbk, "LastAmount", F::Amount),
                   Column("说明"_gbk, "des", F::Text)};
  funds.Totals = {Total("数量"_gbk, "Qty", F::Integer), Total("金额"_gbk, "Amount", F::Amount)};

  l.Bands = {funds};
  l.Footer = StatementFooter();
  return l;
}

// --- Writing ----------------------------------------------------------------------------------

namespace {

QString Q(std::string_view gbk) { return GbkToQString(gbk); }

// Writes an attribute unless its value is empty.
void Attr(QXmlStreamWriter& w, const char* name, std::string_view gbk) {
  // Leaving out an empty attribute loses nothing, because the reader gets an empty string for a
  // missing one. Values come in as GBK and become Unicode here, before the XML writer encodes
  // them.
  if (!gbk.empty()) w.writeAttribute(QLatin1String(name), Q(gbk));
}

// Serves section lines and footer lines alike. The attributes of an element must be written before
// its first child, since the XML writer closes the start tag when the child begins.
void WriteLine(QXmlStreamWriter& w, const TReportLine& line) {
  w.writeStartElement(QStringLiteral("line"));
  Attr(w, "label", line.Label);
  Attr(w, "text", line.Text);
  for (const TReportValue& v : line.Values) {
    w.writeStartElement(QStringLiteral("value"));
    Attr(w, "dataset", v.DataSet);
    Attr(w, "field", v.Field);
    Attr(w, "variable", v.Variable);
    // Written for Text as well, so a template always shows the format in use.
    w.writeAttribute(QStringLiteral("format"), QLatin1String(ReportFormatName(v.Format)));
    Attr(w, "prefix", v.Prefix);
    Attr(w, "suffix", v.Suffix);
    w.writeEndElement();
  }
  w.writeEndElement();
}

}  // namespace

// Tests none of the kMaxReport bounds, so the caller keeps the layout within them: 17 bands, for
// instance, would be written here but refused by ReadReportTemplate.
std::string WriteReportTemplate(const TReportLayout& layout) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  // The line breaks and indents this adds come back as whitespace between elements, which
  // TTemplateReader::Next skips.
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(2);
  w.writeStartDocument();
  w.writeStartElement(QLatin1String(kRootElement));
  w.writeAttribute(QStringLiteral("version"), QLatin1String(kTemplateVersion));
  Attr(w, "title", layout.Title);
  // The attributes that follow still belong to this empty element, as its tag stays open until
  // something else is written. These two values are the only ones the reader accepts.
  w.writeEmptyElement(QStringLiteral("page"));
  w.writeAttribute(QStringLiteral("size"), QStringLiteral("A4"));
  w.writeAttribute(QStringLiteral("orientation"), QStringLiteral("portrait"));
  for (const TReportSection& s : layout.Sections) {
    w.writeStartElement(QStringLiteral("section"));
    Attr(w, "title", s.Title);
    for (const TReportLine& line : s.Lines) WriteLine(w, line);
    w.writeEndElement();
  }
  for (const TReportBand& b : layout.Bands) {
    w.writeStartElement(QStringLiteral("band"));
    Attr(w, "dataset", b.DataSet);
    Attr(w, "title", b.Title);
    for (const TReportColumn& c : b.Columns) {
      w.writeEmptyElement(QStringLiteral("column"));
      Attr(w, "title", c.Title);
      Attr(w, "field", c.Field);
      w.writeAttribute(QStringLiteral("format"), QLatin1String(ReportFormatName(c.Format)));
    }
    for (const TReportTotal& t : b.Totals) {
      w.writeEmptyElement(QStringLiteral("total"));
      Attr(w, "label", t.Label);
      Attr(w, "field", t.Field);
      w.writeAttribute(QStringLiteral("format"), QLatin1String(ReportFormatName(t.Format)));
    }
    w.writeEndElement();
  }
  // A layout without footer lines gets no footer element and reads back with the same empty list.
  if (!layout.Footer.empty()) {
    w.writeStartElement(QStringLiteral("footer"));
    for (const TReportLine& line : layout.Footer) WriteLine(w, line);
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out.toStdString();
}

// --- Reading --------------------------------------------------------------------------------

namespace {

// A strict reader of our template format: every element and attribute is
// known, every count bounded; the first fault ends the reading.
class TTemplateReader {
 public:
  explicit TTemplateReader(const QByteArray& bytes) : m_Xml(bytes) {}

  // Sets errText only on failure; the text is the first reason Fail recorded.
  bool Read(TReportLayout& layout, std::string& errText) {
    const bool ok = ReadDocument(layout);
    if (!ok) errText = m_Err.empty() ? std::string("not a report template") : m_Err;
    return ok;
  }

 private:
  bool Fail(const std::string& why) {
    // The first reason is kept, being the one closest to the fault. The constant false result lets
    // callers record and return in one expression.
    if (m_Err.empty()) m_Err = why;
    return false;
  }

  // The next start element (true, m_Name set) or the end of the current
  // element (true, m_End set); whitespace and comments are skipped, anything
  // else fails.
  bool Next() {
    for (;;) {
      switch (m_Xml.readNext()) {
        case QXmlStreamReader::StartElement:
          // Counted over the whole document and never reset: element 8192 passes, the next one
          // fails. The limits per level alone would allow far more, since 32 sections of 64 lines
          // with 16 values make 32768 values.
          if (++m_Elements > kMaxElements) return Fail("too many elements");
          m_End = false;
          m_Name = m_Xml.name().toString();
          return true;
        // m_Name keeps the name of the last start element here, so callers test m_End before they
        // look at m_Name.
        case QXmlStreamReader::EndElement: m_End = true; return true;
        case QXmlStreamReader::Characters:
          // This continue goes on with the surrounding loop and reads the next token.
          if (m_Xml.isWhitespace()) continue;
          return Fail("text outside attributes");
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::StartDocument: continue;
        case QXmlStreamReader::Invalid: return Fail("not well formed: " + m_Xml.errorString().toStdString());
        // Without a document type a template cannot declare entities of its own.
        case QXmlStreamReader::DTD: return Fail("a document type is not allowed");
        // Processing instructions and unresolved entity references end up here, as does the end of
        // the document.
        default: return Fail("unexpected content");
      }
    }
  }

  // The element's attributes, each one of the allowed names.
  bool Attributes(std::initializer_list<const char*> allowed) {
    // Text, Name, FieldSum and Format all read from this stored set. Call Attributes first for
    // each element, and take its values before reading a child, whose own attributes replace the
    // set. A missing attribute is not noticed here; it reads as empty later.
    m_Attrs = m_Xml.attributes();
    for (const QXmlStreamAttribute& a : m_Attrs) {
      // name() gives the part after a prefix, so a prefixed "x:title" would look like "title"; the
      // namespace test refuses it first.
      bool known = a.namespaceUri().isEmpty();
      if (known) {
        known = false;
        for (const char* name : allowed) known = known || a.name() == QLatin1String(name);
      }
      if (!known) return Fail("unknown attribute");
    }
    return true;
  }

  // A plain text attribute (GBK), bounded.
  bool Text(const char* name, std::string& out) {
    const QString v = m_Attrs.value(QLatin1String(name)).toString();
    // This first length test counts UTF-16 units and spares the conversion of an overlong text.
    if (v.size() > kMaxReportTextBytes) return Fail(std::string("attribute too long: ") + name);
    // Control characters could not be written back as XML.
    for (const QChar c : v)
      if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
        return Fail(std::string("control character in ") + name);
    // The bound is meant in GBK bytes, so it is tested again after converting: 600 Chinese
    // characters pass the first test as 600 units but fail this one as 1200 bytes.
    out = QStringToGbk(v);
    if (out.size() > static_cast<std::size_t>(kMaxReportTextBytes))
      return Fail(std::string("attribute too long: ") + name);
    return true;
  }
  // A dataset or variable name; empty allowed unless required.
  bool Name(const char* attr, std::string& out, bool required) {
    const std::string v = m_Attrs.value(QLatin1String(attr)).toString().toStdString();
    // An absent optional name leaves out untouched, which is empty for the freshly added objects
    // the callers pass in.
    if (v.empty() && !required) return true;
    if (!IsName(v)) return Fail(std::string("not a name in ") + attr);
    out = v;
    return true;
  }
  bool FieldSum(std::string& out, bool required) {
    const std::string v = m_Attrs.value(QStringLiteral("field")).toString().toStdString();
    if (v.empty() && !required) return true;
    std::vector<TFieldTerm> terms;
    // The parsed terms serve only as a check; the text itself is stored, spaces included, and is
    // written back unchanged. The length limit can bite before the term limit: 16 names of 64
    // characters with 15 signs make 1039 bytes, above 1024.
    if (v.size() > static_cast<std::size_t>(kMaxReportTextBytes) || !ParseFieldSum(v, terms))
      return Fail("not a field name");
    out = v;
    return true;
  }
  bool Format(TReportFormat& out) {
    const std::string v = m_Attrs.value(QStringLiteral("format")).toString().toStdString();
    // A missing format keeps the value the caller has put in out, so the default is the caller's
    // choice.
    if (v.empty()) return true;
    if (!ParseReportFormat(v, out)) return Fail("unknown format");
    return true;
  }
  // The end of an element that holds nothing.
  bool Empty() {
    // Also consumes the end tag of the element. If a caller left this out, its parent's loop would
    // take that end for its own and stop early.
    if (!Next()) return false;
    return m_End || Fail("unexpected element");
  }

  bool ReadDocument(TReportLayout& layout) {
    if (!Next()) return false;
    if (m_End || m_Name != QLatin1String(kRootElement)) return Fail("not a report template");
    if (!Attributes({"version", "title"})) return false;
    // A missing version reads as empty and differs from "1", so the attribute is required.
    if (m_Attrs.value(QStringLiteral("version")) != QLatin1String(kTemplateVersion))
      return Fail("unknown template version");
    // Filled in place of the caller's layout, which a later failure must leave unchanged.
    TReportLayout l;
    if (!Text("title", l.Title)) return false;
    bool page = false;
    bool footer = false;
    // Children may come in any order. Each branch reads up to and including the end of its own
    // element, so an end seen at this level is the root's.
    for (;;) {
      if (!Next()) return false;
      if (m_End) break;
      if (m_Name == QLatin1String("page")) {
        if (page) return Fail("a second page element");
        page = true;
        if (!Attributes({"size", "orientation"})) return false;
        // Both attributes are required once a page element is present, while the element itself
        // may be left out.
        if (m_Attrs.value(QStringLiteral("size")) != QLatin1String("A4") ||
            m_Attrs.value(QStringLiteral("orientation")) != QLatin1String("portrait"))
          return Fail("only A4 portrait pages");
        if (!Empty()) return false;
      } else if (m_Name == QLatin1String("section")) {
        if (l.Sections.size() >= static_cast<std::size_t>(kMaxReportSections)) return Fail("too many sections");
        // The count is tested before adding, so a 33rd section fails before it is stored. The
        // reference from emplace_back is used up before the next one is added, when the vector may
        // move its elements.
        if (!ReadSection(l.Sections.emplace_back())) return false;
      } else if (m_Name == QLatin1String("band")) {
        if (l.Bands.size() >= static_cast<std::size_t>(kMaxReportBands)) return Fail("too many bands");
        if (!ReadBand(l.Bands.emplace_back())) return false;
      } else if (m_Name == QLatin1String("footer")) {
        // A flag is needed because an empty footer element leaves l.Footer empty, so the list
        // cannot tell whether one was seen. The empty list of allowed names refuses every
        // attribute.
        if (footer) return Fail("a second footer");
        footer = true;
        if (!Attributes({}) || !ReadLines(l.Footer)) return false;
      } else {
        return Fail("unknown element");
      }
    }
    // Nothing but whitespace and comments may follow the root element.
    while (!m_Xml.atEnd()) {
      // Next is not used here because it fails at the end of the document, which is the normal
      // outcome at this point.
      const auto t = m_Xml.readNext();
      if (t == QXmlStreamReader::Invalid) return Fail("not well formed: " + m_Xml.errorString().toStdString());
      if (t == QXmlStreamReader::Characters && m_Xml.isWhitespace()) continue;
      if (t == QXmlStreamReader::Comment || t == QXmlStreamReader::EndDocument) continue;
      return Fail("content after the root element");
    }
    layout = std::move(l);
    return true;
  }

  bool ReadSection(TReportSection& s) {
    // The title has to be taken before ReadLines, which replaces the stored attributes with those
    // of the lines.
    if (!Attributes({"title"}) || !Text("title", s.Title)) return false;
    return ReadLines(s.Lines);
  }

  // line elements up to the end of the current element.
  bool ReadLines(std::vector<TReportLine>& lines) {
    // Two nested loops share m_End: the inner one stops at the end of a line, the outer one at the
    // end of the section or footer holding the lines.
    for (;;) {
      if (!Next()) return false;
      if (m_End) return true;
      if (m_Name != QLatin1String("line")) return Fail("unknown element");
      if (lines.size() >= static_cast<std::size_t>(kMaxReportLines)) return Fail("too many lines");
      // The reference holds while the values are read, as no further line is added until this one
      // has ended.
      TReportLine& line = lines.emplace_back();
      if (!Attributes({"label", "text"}) || !Text("label", line.Label) || !Text("text", line.Text)) return false;
      for (;;) {
        if (!Next()) return false;
        if (m_End) break;
        if (m_Name != QLatin1String("value")) return Fail("unknown element");
        if (line.Values.size() >= static_cast<std::size_t>(kMaxReportValues)) return Fail("too many values");
        if (!ReadValue(line.Values.emplace_back())) return false;
      }
    }
  }

  bool ReadValue(TReportValue& v) {
    if (!Attributes({"dataset", "field", "variable", "format", "prefix", "suffix"})) return false;
    if (!Name("dataset", v.DataSet, false) || !FieldSum(v.Field, false) || !Name("variable", v.Variable, false) ||
        !Format(v.Format) || !Text("prefix", v.Prefix) || !Text("suffix", v.Suffix))
      return false;
    // The two sides are equal when both are empty or both are set, so this demands exactly one of
    // field and variable. With the next two tests, a value is either a dataset with a field or a
    // variable alone.
    if (v.Field.empty() == v.Variable.empty()) return Fail("a value names a field or a variable");
    if (!v.Field.empty() && v.DataSet.empty()) return Fail("a field without its dataset");
    if (v.Field.empty() && !v.DataSet.empty()) return Fail("a dataset without a field");
    return Empty();
  }

  bool ReadBand(TReportBand& b) {
    // The dataset is the one required attribute of a band; a band without title, columns or totals
    // is accepted.
    if (!Attributes({"dataset", "title"}) || !Name("dataset", b.DataSet, true) || !Text("title", b.Title)) return false;
    // Columns and totals may be mixed, and each list keeps its own order. Written back, all
    // columns come before the totals.
    for (;;) {
      if (!Next()) return false;
      if (m_End) return true;
      if (m_Name == QLatin1String("column")) {
        if (b.Columns.size() >= static_cast<std::size_t>(kMaxReportColumns)) return Fail("too many columns");
        TReportColumn& c = b.Columns.emplace_back();
        // Empty has to come last: it moves on to the end tag, and by then every attribute must
        // have been taken.
        if (!Attributes({"title", "field", "format"}) || !Text("title", c.Title) || !FieldSum(c.Field, true) ||
            !Format(c.Format) || !Empty())
          return false;
      } else if (m_Name == QLatin1String("total")) {
        if (b.Totals.size() >= static_cast<std::size_t>(kMaxReportTotals)) return Fail("too many totals");
        TReportTotal& t = b.Totals.emplace_back();
        // A new TReportTotal starts with Amount. Resetting it makes a total without a format
        // attribute read as Text, like a value or a column.
        t.Format = TReportFormat::Text;
        if (!Attributes({"label", "field", "format"}) || !Text("label", t.Label) || !FieldSum(t.Field, true) ||
            !Format(t.Format) || !Empty())
          return false;
      } else {
        return Fail("unknown element");
      }
    }
  }

  // Bounds the work a template can ask for, whatever its counts per level.
  static constexpr int kMaxElements = 8192;

  QXmlStreamReader m_Xml;
  QXmlStreamAttributes m_Attrs;
  QString m_Name;
  bool m_End = false;
  int m_Elements = 0;
  std::string m_Err;
};

}  // namespace

bool ReadReportTemplate(std::string_view bytes, TReportLayout& layout, std::string& errText) {
  // Exactly 1 MiB is still accepted. The test comes before the bytes are copied for the parser,
  // and covers callers that did not get them through LoadReportLayout.
  if (bytes.size() > kMaxReportTemplateBytes) {
    errText = "larger than 1 MiB";
    return false;
  }
  // Each template gets a new reader, since the stream position, the element count and the recorded
  // reason are never reset.
  TTemplateReader reader(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return reader.Read(layout, errText);
}

TReportLayout LoadReportLayout(const std::string& path, const TReportLayout& builtin) {
  std::string bytes;
  std::string err;
  TReportLayout layout;
  // Success returns from the second branch. Both failures leave a reason in err and fall through
  // to the log line and the built-in layout.
  if (!ReadFileBytes(path, bytes, kMaxReportTemplateBytes)) err = "cannot be read or larger than 1 MiB";
  else if (ReadReportTemplate(bytes, layout, err)) return layout;
  WriteLogFmt("Report template %s not used (%s); the built-in layout is shown", Utf8ToGbk(path), err);
  return builtin;
}
