// The About box: the company's title picture, the product and company
// names, the program's version and the company's statement.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TSafeTextBrowser;
class TSoftDistribution;

class TfrmAbout : public QDialog {
 public:
  static constexpr int kWidth = 502;
  static constexpr int kHeight = 280;

  explicit TfrmAbout(QWidget* parent = nullptr);

  // Fills the box from the distribution settings (PrepareAbout), then runs it.
  void ShowAbout(const TSoftDistribution& distribution);
  void PrepareAbout(const TSoftDistribution& distribution);

  QLabel& Image1() { return *m_Image1; }
  QLabel& Label1() { return *m_Label1; }
  QLabel& Label3() { return *m_Label3; }
  QLabel& Label4() { return *m_Label4; }
  TSafeTextBrowser& pnCentent() { return *m_Content; }

 private:
  QLabel* m_Image1 = nullptr;
  QLabel* m_Label1 = nullptr;
  QLabel* m_Label3 = nullptr;
  QLabel* m_Label4 = nullptr;
  TSafeTextBrowser* m_Content = nullptr;
};
