// The statement preview: a dialog of our own around QPrintPreviewWidget, with
// a tool bar for printing, turning pages, zooming and the five exports (PDF,
// HTML, CSV, plain text, JPEG). Each export asks for its file through one
// injectable chooser, so tests can drive the buttons without a file dialog.
//
// InstallReportPreview() makes this window the report viewer of the data
// module (client/UReportViewer.h); the program entry calls it once.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;
class QToolButton;
class TReportDocument;

// The kinds of export, in tool-bar order.
enum class TReportExport { Pdf, Html, Csv, Text, Jpeg };

// Asks where an export goes: the caption, a suggested file name and a
// filter; an empty result means the user cancelled.
class IReportFileChooser {
 public:
  virtual ~IReportFileChooser() = default;
  virtual QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggestedName,
                                 const QString& filter) = 0;
};

// The chooser in force (never null; the desktop's save dialog by default).
std::shared_ptr<IReportFileChooser> GetReportFileChooser();
// Installs a chooser; null puts back the desktop's one.
void SetReportFileChooser(std::shared_ptr<IReportFileChooser> chooser);

class TfrmReportPreview : public QDialog {
 public:
  explicit TfrmReportPreview(QWidget* parent = nullptr);
  ~TfrmReportPreview() override;

  // Shows the report; it must stay alive while the window shows it.
  void Prepare(const TReportDocument& report);

  QPrintPreviewWidget* Preview() const { return m_Preview; }
  QToolButton* ExportButton(TReportExport kind) const;
  // The current page and the page count as the tool bar shows them.
  QString PageText() const;

  // Writes the report in one format to a file the chooser gives; false when
  // cancelled or failed (a failure is shown in a message box).
  bool Export(TReportExport kind);
  // The printer's dialog, then the printer.
  void PrintReport();

 private:
  QToolButton* AddButton(const char* name, const QString& text, const QString& tip, const QIcon& icon, bool showText,
                         const std::function<void()>& onClick);
  void PaintPages(QPrinter* printer);
  void UpdatePageText();

  const TReportDocument* m_Report = nullptr;
  std::unique_ptr<QPrinter> m_Printer;
  QToolBar* m_ToolBar = nullptr;
  QPrintPreviewWidget* m_Preview = nullptr;
  QLabel* m_PageLabel = nullptr;
  QToolButton* m_ExportButtons[5] = {};
};

// Prepare, then RunDialog.
void ExecuteReportPreview(const TReportDocument& report, QWidget* parent = nullptr);

// Makes the preview window the report viewer.
void InstallReportPreview();
