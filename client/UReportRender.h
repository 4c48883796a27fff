// A statement filled with its data: the texts of every line, cell and total
// by the layout's formats, the A4 document built from them, its pages, and
// the exports (PDF, HTML, CSV, plain text, JPEG).
//
// The document is a QTextDocument built from HTML in which every label and
// value is escaped, and it loads no resource: no text from the server or a
// template can add markup, pictures or addresses. It is laid out once in
// points on an A4 portrait page, so the preview, the printer, the PDF and the
// JPEG pages all break at the same places.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "client/UReportLayout.h"
#include "client/UStatements.h"
#include "foundation/MemTable.h"

class QImage;
class QPainter;
class QTextDocument;

// A4 portrait in points, and the printable area the document fills.
inline constexpr double kReportPageWidthPt = 595.276;
inline constexpr double kReportPageHeightPt = 841.89;
inline constexpr double kReportMarginPt = 40.0;        // left, right and top
inline constexpr double kReportBottomMarginPt = 34.0;  // room for the page line
inline constexpr double kReportFooterLinePt = 11.0;    // each footer line above it
// Resolution of the JPEG pages.
inline constexpr int kReportJpegDpi = 150;
inline constexpr int kReportJpegQuality = 90;

struct TReportRenderOptions {
  double PrintTime = 0;  // the date-time of the variable "printdt"
  std::string SellText;  // the words of the side format (GBK); empty: 卖出
  std::string BuyText;   // empty: 买入
};

// A value as the format shows it. unit: the row's pip size (price format).
QString FormatReportValue(const MemTable::TValue& value, TReportFormat format, double unit,
                          const TReportRenderOptions& options);
// The name of a fund type code ("DP" 存款 ...); the code itself when unknown.
QString FundTypeName(const std::string& code);

// --- The filled report ------------------------------------------------------------------

struct TFilledCell {
  QString Text;
  bool Number = false;    // right-aligned
  bool Negative = false;  // a negative amount
};

struct TFilledLine {
  QString Label;
  QString Value;
  bool Negative = false;
};

struct TFilledSection {
  QString Title;
  std::vector<TFilledLine> Lines;
  QStringList Errors;  // the failed queries of the datasets the section reads
};

struct TFilledBand {
  QString Title;
  QStringList Columns;
  std::vector<bool> NumberColumns;
  std::vector<std::vector<TFilledCell>> Rows;
  // The totals that belong to a column, in that column (empty cells elsewhere);
  // empty when no total belongs to a column.
  std::vector<TFilledCell> TotalsRow;
  // The other totals: label and value.
  std::vector<TFilledLine> OtherTotals;
  QString Error;  // the query's error text when the dataset's query failed
};

struct TFilledReport {
  QString Title;
  std::vector<TFilledSection> Sections;
  std::vector<TFilledBand> Bands;
  QStringList Footer;
};

// Fills the layout with the data. The datasets' cursors move.
TFilledReport FillReport(const TReportLayout& layout, const TReportData& data, const TReportRenderOptions& options);

// The texts of the exports. The HTML of the paged document leaves the footer
// out: the pages carry it at their foot.
QString ReportHtml(const TFilledReport& report, bool withFooter = true);
QString ReportCsv(const TFilledReport& report);
QString ReportPlainText(const TFilledReport& report);

// The file of JPEG page n (1-based): the path itself for page 1, else the
// name with "_n" before the extension ("a.jpg" -> "a_2.jpg").
QString JpegPagePath(const QString& path, int page);

class TReportDocument {
 public:
  TReportDocument(TReportLayout layout, TReportData data, TReportRenderOptions options = {});
  ~TReportDocument();
  TReportDocument(const TReportDocument&) = delete;
  TReportDocument& operator=(const TReportDocument&) = delete;

  const TReportLayout& Layout() const { return m_Layout; }
  const TReportData& Data() const { return m_Data; }
  const TFilledReport& Filled() const { return m_Filled; }
  const QString& Html() const { return m_Html; }
  QString Title() const { return m_Filled.Title; }
  // The document, laid out for the printable area of an A4 page, in points.
  QTextDocument& Document() const { return *m_Document; }
  int PageCount() const;

  // Paints one page (0-based) on a painter whose origin is the top left
  // corner of an A4 page of dpi dots per inch: white paper, the page's part
  // of the document, the footer lines, and a page line with the title and
  // the page number.
  void PaintPage(QPainter& painter, int page, double dpi) const;

  // The exports (paths UTF-8 as QString); each file is written whole or not
  // at all. False with the reason.
  bool ExportPdf(const QString& path, QString& errText) const;
  bool ExportHtml(const QString& path, QString& errText) const;
  bool ExportCsv(const QString& path, QString& errText) const;
  bool ExportText(const QString& path, QString& errText) const;
  // One JPEG per page (JpegPagePath); written lists the files.
  bool ExportJpeg(const QString& path, QString& errText, QStringList* written = nullptr) const;

 private:
  TReportLayout m_Layout;
  TReportData m_Data;
  TReportRenderOptions m_Options;
  TFilledReport m_Filled;
  QString m_Html;
  double m_ContentHeight = 0;  // of one page's part of the document, in points
  std::unique_ptr<QImage> m_LayoutDevice;
  std::unique_ptr<QTextDocument> m_Document;
};
