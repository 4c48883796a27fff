// The news item window: the time and title of a headline above its text.
// A double-click in the text hides the window; the same window is reused for
// the next item.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class TSafeTextBrowser;

class TFormNewsDetail : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 662;
  static constexpr int kHeight = 488;
  static constexpr int kTopPanelHeight = 35;
  static constexpr int kTextFontSize = 10;

  explicit TFormNewsDetail(QWidget* parent = nullptr);

  // Shows the item without waiting: "time  title" above the HTML text.
  void ShowItem(const QString& time, const QString& title, const QString& html);

  QLabel& Label1() { return *m_Label1; }
  TSafeTextBrowser& Viewer() { return *m_Viewer; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* m_Label1 = nullptr;
  TSafeTextBrowser* m_Viewer = nullptr;
};
