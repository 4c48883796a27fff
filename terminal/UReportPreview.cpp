/*
 * Shows a finished report in a modal window and sends it to a printer or an export file. Prepare
 * stores a pointer to the report and asks the preview widget to rebuild; the widget answers with
 * paintRequested, and PaintPages draws the pages through the report. Printing takes the same path,
 * while exports skip the widget and call the report directly with a path from the installed
 * chooser. The chooser is shared by the whole process behind a lock. Before Prepare has run there
 * is no report, and painting, printing and exporting then do nothing.
 */
#include "terminal/UReportPreview.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

#include "client/UReportRender.h"
#include "client/UReportViewer.h"
#include "foundation/GbkText.h"
#include "foundation/MessageBoxService.h"
#include "foundation/ui/DialogRunner.h"

// --- The file chooser ------------------------------------------------------------------

namespace {

// The default chooser. The save dialog returns an empty string on cancel, which is what Export
// takes as cancelled.
class TDesktopFileChooser : public IReportFileChooser {
 public:
  QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggestedName,
                         const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, caption, suggestedName, filter);
  }
};

// Guards the pointer g_Chooser, not the calls made on the chooser itself.
std::mutex g_ChooserLock;
std::shared_ptr<IReportFileChooser> g_Chooser;

}  // namespace

// Hands out a shared pointer copied under the lock, so a chooser replaced while its dialog is open
// lives until that call ends. The lock is released on return and is not held while the user
// chooses.
std::shared_ptr<IReportFileChooser> GetReportFileChooser() {
  const std::lock_guard<std::mutex> guard(g_ChooserLock);
  // Made on first need, and again after SetReportFileChooser(nullptr) has emptied the pointer.
  if (!g_Chooser) g_Chooser = std::make_shared<TDesktopFileChooser>();
  return g_Chooser;
}

void SetReportFileChooser(std::shared_ptr<IReportFileChooser> chooser) {
  const std::lock_guard<std::mutex> guard(g_ChooserLock);
  g_Chooser = std::move(chooser);
}

// --- Tool-bar pictures ---------------------------------------------------------------------

namespace {

enum class TGlyph { Print, First, Prev, Next, Last, ZoomIn, ZoomOut, FitWidth, FitPage, Export, Close };

constexpr int kIconSize = 20;

// Our own tool-bar pictures, drawn in the window's text colour; an export's
// page carries a band in the colour of its format.
QIcon Glyph(TGlyph glyph, const QColor& ink, const QColor& band = QColor()) {
  // The pixmap holds 40 x 40 device pixels for a 20 x 20 icon. With the ratio set on it, all
  // drawing below uses coordinates from 0 to 20.
  const qreal ratio = 2;
  QPixmap pm(static_cast<int>(kIconSize * ratio), static_cast<int>(kIconSize * ratio));
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  // Fills an arrow head 5 wide and 10 high, centred on y = 10, with x as its left edge. For
  // example triangle(7, true) has its tip at (7, 10) and its base along x = 12.
  auto triangle = [&](qreal x, bool left) {
    QPainterPath path;
    if (left) {
      path.moveTo(x + 5, 5);
      path.lineTo(x, 10);
      path.lineTo(x + 5, 15);
    } else {
      path.moveTo(x, 5);
      path.lineTo(x + 5, 10);
      path.lineTo(x, 15);
    }
    path.closeSubpath();
    p.fillPath(path, ink);
  };
  switch (glyph) {
    case TGlyph::Print:
      p.drawRect(QRectF(6, 3, 8, 5));
      p.drawRoundedRect(QRectF(3, 8, 14, 6), 1.5, 1.5);
      p.fillRect(QRectF(6, 12, 8, 5), ink);
      break;
    case TGlyph::First:
      p.drawLine(QPointF(5, 5), QPointF(5, 15));
      triangle(7, true);
      triangle(11, true);
      break;
    case TGlyph::Prev: triangle(7, true); break;
    case TGlyph::Next: triangle(8, false); break;
    case TGlyph::Last:
      triangle(4, false);
      triangle(8, false);
      p.drawLine(QPointF(15, 5), QPointF(15, 15));
      break;
    case TGlyph::ZoomIn:
    case TGlyph::ZoomOut:
      p.drawEllipse(QPointF(8.5, 8.5), 5, 5);
      // A thicker pen for the handle of the magnifier; the normal pen must come back before the
      // sign inside the lens is drawn.
      p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
      p.setPen(pen);
      p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
      if (glyph == TGlyph::ZoomIn) p.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
      break;
    case TGlyph::FitWidth:
      p.drawRect(QRectF(3, 4, 14, 12));
      p.drawLine(QPointF(6, 10), QPointF(14, 10));
      p.drawLine(QPointF(6, 10), QPointF(8, 8));
      p.drawLine(QPointF(6, 10), QPointF(8, 12));
      p.drawLine(QPointF(14, 10), QPointF(12, 8));
      p.drawLine(QPointF(14, 10), QPointF(12, 12));
      break;
    case TGlyph::FitPage:
      p.drawRect(QRectF(5, 2.5, 10, 15));
      p.drawLine(QPointF(7.5, 6), QPointF(12.5, 6));
      p.drawLine(QPointF(7.5, 9), QPointF(12.5, 9));
      p.drawLine(QPointF(7.5, 12), QPointF(11, 12));
      break;
    case TGlyph::Export: {
      QPainterPath page;
      page.moveTo(4, 2.5);
      page.lineTo(12, 2.5);
      page.lineTo(16, 6.5);
      page.lineTo(16, 17.5);
      page.lineTo(4, 17.5);
      page.closeSubpath();
      p.drawPath(page);
      p.drawLine(QPointF(12, 2.5), QPointF(12, 6.5));
      p.drawLine(QPointF(12, 6.5), QPointF(16, 6.5));
      // Drawn last so that it covers the outline: the band starts at x = 2, left of the page edge
      // at x = 4, and stands out from the sheet.
      p.fillRect(QRectF(2, 10, 12, 5), band);
      break;
    }
    case TGlyph::Close:
      p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(5, 5), QPointF(15, 15));
      p.drawLine(QPointF(15, 5), QPointF(5, 15));
      break;
  }
  // The painter must let go of the pixmap before the icon takes it.
  p.end();
  return QIcon(pm);
}

// Text and Filter are UTF-8 and must be read with fromUtf8, as one row is Chinese; Name and Suffix
// are plain ASCII.
struct TExportKind {
  TReportExport Kind;
  const char* Name;
  const char* Text;
  const char* Filter;
  const char* Suffix;
  QRgb Band;
};
// The rows must stand in the order of TReportExport, because ExportKind uses the enum value as the
// index: Pdf is row 0, Jpeg row 4. A new kind needs a row here, a larger m_ExportButtons and a
// case in Export.
const TExportKind kExports[] = {
    {TReportExport::Pdf, "btnExportPdf", "PDF", "PDF (*.pdf)", ".pdf", qRgb(0xD9, 0x48, 0x3B)},
    {TReportExport::Html, "btnExportHtml", "HTML", "HTML (*.html *.htm)", ".html", qRgb(0xE8, 0x8B, 0x2E)},
    {TReportExport::Csv, "btnExportCsv", "CSV", "CSV (*.csv)", ".csv", qRgb(0x3E, 0xA8, 0x5B)},
    {TReportExport::Text, "btnExportText", "文本", "文本 (*.txt)", ".txt", qRgb(0x9A, 0xA4, 0xB1)},
    {TReportExport::Jpeg, "btnExportJpeg", "JPEG", "JPEG (*.jpg *.jpeg)", ".jpg", qRgb(0x3D, 0x8B, 0xE0)},
};

const TExportKind& ExportKind(TReportExport kind) { return kExports[static_cast<int>(kind)]; }

}  // namespace

// --- The window --------------------------------------------------------------------------

TfrmReportPreview::TfrmReportPreview(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmReportPreview"));
  setWindowTitle(QStringLiteral("报表预览"));
  resize(1040, 780);
  setSizeGripEnabled(true);

  // Made before the preview widget, which is given the raw pointer and paints on this same
  // printer.
  m_Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // With no margins and full page on, the origin of the painter is the corner of the paper, so any
  // margin has to come from the report's own painting.
  m_Printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  m_Printer->setFullPage(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  m_ToolBar = new QToolBar(this);
  m_ToolBar->setObjectName(QStringLiteral("tbrPreview"));
  m_ToolBar->setIconSize(QSize(kIconSize, kIconSize));
  m_ToolBar->setMovable(false);
  layout->addWidget(m_ToolBar);

  m_Preview = new QPrintPreviewWidget(m_Printer.get(), this);
  m_Preview->setObjectName(QStringLiteral("pvwReport"));
  layout->addWidget(m_Preview, 1);
  // Emitted both when the preview is rebuilt and when it is printed, so screen and paper get the
  // same pages.
  connect(m_Preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { PaintPages(printer); });
  connect(m_Preview, &QPrintPreviewWidget::previewChanged, this, [this] { UpdatePageText(); });

  const QColor ink = palette().color(QPalette::ButtonText);
  AddButton("btnPrint", QStringLiteral("打印"), QStringLiteral("打印报表"), Glyph(TGlyph::Print, ink), true,
            [this] { PrintReport(); });
  m_ToolBar->addSeparator();
  AddButton("btnFirstPage", {}, QStringLiteral("第一页"), Glyph(TGlyph::First, ink), false, [this] {
    m_Preview->setCurrentPage(1);
    UpdatePageText();
  });
  AddButton("btnPrevPage", {}, QStringLiteral("上一页"), Glyph(TGlyph::Prev, ink), false, [this] {
    // Pages count from 1. The widget ignores a number outside its range, so on page 1 the request
    // for page 0 changes nothing; the next-page button relies on the same at the end.
    m_Preview->setCurrentPage(m_Preview->currentPage() - 1);
    UpdatePageText();
  });
  m_PageLabel = new QLabel(this);
  m_PageLabel->setObjectName(QStringLiteral("lblPage"));
  m_PageLabel->setAlignment(Qt::AlignCenter);
  m_PageLabel->setMinimumWidth(96);
  m_ToolBar->addWidget(m_PageLabel);
  AddButton("btnNextPage", {}, QStringLiteral("下一页"), Glyph(TGlyph::Next, ink), false, [this] {
    m_Preview->setCurrentPage(m_Preview->currentPage() + 1);
    UpdatePageText();
  });
  AddButton("btnLastPage", {}, QStringLiteral("最后一页"), Glyph(TGlyph::Last, ink), false, [this] {
    m_Preview->setCurrentPage(m_Preview->pageCount());
    UpdatePageText();
  });
  m_ToolBar->addSeparator();
  AddButton("btnZoomIn", {}, QStringLiteral("放大"), Glyph(TGlyph::ZoomIn, ink), false,
            [this] { m_Preview->zoomIn(); });
  AddButton("btnZoomOut", {}, QStringLiteral("缩小"), Glyph(TGlyph::ZoomOut, ink), false,
            [this] { m_Preview->zoomOut(); });
  AddButton("btnFitWidth", {}, QStringLiteral("适合宽度"), Glyph(TGlyph::FitWidth, ink), false,
            [this] { m_Preview->fitToWidth(); });
  AddButton("btnFitPage", {}, QStringLiteral("整页"), Glyph(TGlyph::FitPage, ink), false,
            [this] { m_Preview->fitInView(); });
  m_ToolBar->addSeparator();
  auto* exportLabel = new QLabel(QStringLiteral(" 导出 "), this);
  // Disabled so that it is drawn dimmed, as a caption for the buttons after it.
  exportLabel->setEnabled(false);
  m_ToolBar->addWidget(exportLabel);
  for (const TExportKind& e : kExports) {
    const TReportExport kind = e.Kind;
    m_ExportButtons[static_cast<int>(kind)] =
        AddButton(e.Name, QString::fromUtf8(e.Text), QStringLiteral("导出为 %1").arg(QString::fromUtf8(e.Text)),
                  Glyph(TGlyph::Export, ink, QColor(e.Band)), true, [this, kind] { Export(kind); });
  }
  // The expanding spacer takes the free width and pushes the close button to the right end of the
  // bar.
  auto* spacer = new QWidget(this);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_ToolBar->addWidget(spacer);
  AddButton("btnClose", QStringLiteral("关闭"), QStringLiteral("关闭预览"), Glyph(TGlyph::Close, ink), true,
            [this] { reject(); });
  // No report yet, so the label starts with 0 / 0.
  UpdatePageText();
}

// Defined here because the header merely declares QPrinter, and destroying the unique_ptr needs
// the complete type.
TfrmReportPreview::~TfrmReportPreview() = default;

QToolButton* TfrmReportPreview::AddButton(const char* name, const QString& text, const QString& tip, const QIcon& icon,
                                          bool showText, const std::function<void()>& onClick) {
  auto* b = new QToolButton(this);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(icon);
  // A button without a text of its own takes its tip as text, so an icon-only button still has a
  // name.
  b->setText(text.isEmpty() ? tip : text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setToolButtonStyle(showText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  // The lambda captures a copy of onClick, since the caller's function object is gone by the time
  // of a click.
  connect(b, &QToolButton::clicked, this, [onClick] { onClick(); });
  m_ToolBar->addWidget(b);
  return b;
}

void TfrmReportPreview::Prepare(const TReportDocument& report) {
  // Set before updatePreview, because the rebuild calls PaintPages, which draws nothing while this
  // is null.
  m_Report = &report;
  setWindowTitle(QStringLiteral("报表预览 - %1").arg(report.Title()));
  m_Preview->updatePreview();
  m_Preview->fitToWidth();
  UpdatePageText();
}

QToolButton* TfrmReportPreview::ExportButton(TReportExport kind) const {
  return m_ExportButtons[static_cast<int>(kind)];
}

QString TfrmReportPreview::PageText() const { return m_PageLabel->text(); }

void TfrmReportPreview::UpdatePageText() {
  // The count is forced to 0 without a report, whatever the widget holds. Otherwise the page is
  // kept within 1 to count: with 5 pages and a current page of 0 the label shows 1 / 5.
  const int count = m_Report ? m_Preview->pageCount() : 0;
  const int page = count > 0 ? std::clamp(m_Preview->currentPage(), 1, count) : 0;
  m_PageLabel->setText(QStringLiteral("第 %1 / %2 页").arg(page).arg(count));
}

void TfrmReportPreview::PaintPages(QPrinter* printer) {
  if (!m_Report) return;
  QPainter painter;
  if (!painter.begin(printer)) return;
  for (int i = 0; i < m_Report->PageCount(); ++i) {
    // A break goes between pages and not before the first, which begin has already opened: 3 pages
    // need 2 breaks.
    if (i > 0) printer->newPage();
    m_Report->PaintPage(painter, i, printer->resolution());
  }
  painter.end();
}

void TfrmReportPreview::PrintReport() {
  if (!m_Report) return;
  // The dialog changes m_Printer itself, so the print call below, which paints on that printer,
  // uses the user's choices.
  QPrintDialog dialog(m_Printer.get(), this);
  if (RunDialog(dialog) == QDialog::Accepted) m_Preview->print();
}

bool TfrmReportPreview::Export(TReportExport kind) {
  if (!m_Report) return false;
  const TExportKind& e = ExportKind(kind);
  const QString path =
      GetReportFileChooser()->ChooseSaveFile(this, QStringLiteral("导出为 %1").arg(QString::fromUtf8(e.Text)),
                                             m_Report->Title() + QLatin1String(e.Suffix), QString::fromUtf8(e.Filter));
  // Cancelled: no message, unlike a failed export.
  if (path.isEmpty()) return false;
  QString err;
  bool ok = false;
  switch (kind) {
    case TReportExport::Pdf: ok = m_Report->ExportPdf(path, err); break;
    case TReportExport::Html: ok = m_Report->ExportHtml(path, err); break;
    case TReportExport::Csv: ok = m_Report->ExportCsv(path, err); break;
    case TReportExport::Text: ok = m_Report->ExportText(path, err); break;
    case TReportExport::Jpeg: ok = m_Report->ExportJpeg(path, err); break;
  }
  // Both values go into one arg call, so a "%2" inside the path is not taken for the place of the
  // error text. The message box takes GBK bytes, hence the conversion.
  if (!ok) ShowInfo(this, QStringToGbk(QStringLiteral("导出失败：%1\n%2").arg(path, err)));
  return ok;
}

// --- Entry points ---------------------------------------------------------------------------

void ExecuteReportPreview(const TReportDocument& report, QWidget* parent) {
  // The window lives for this call alone and RunDialog returns when it closes, so the borrowed
  // report is not needed longer than the caller's reference lasts.
  TfrmReportPreview window(parent);
  window.Prepare(report);
  RunDialog(window);
}

namespace {

class TPreviewViewer : public IReportViewer {
 public:
  void ShowReport(const TReportDocument& report) override { ExecuteReportPreview(report); }
};

}  // namespace

void InstallReportPreview() { SetReportViewer(std::make_shared<TPreviewViewer>()); }
