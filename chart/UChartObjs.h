// TfrmChartObjs: the object list of a chart. It lists the chart's indicators
// with check boxes; OK removes the unchecked ones from the list it was given.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class TIndicators;

class TfrmChartObjs : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 429;
  static constexpr int kHeight = 307;

  explicit TfrmChartObjs(QWidget* parent = nullptr);

  // The library the titles are looked up in (not owned; may be null).
  void SetLibrary(const TIndicators* library) { m_Library = library; }

  // One checked row per name: the name, the library's title of it (empty
  // when the library has none) and "指标".
  void PrepareObjectList(const std::vector<std::string>& names);
  // Deletes from names the entries of the unchecked rows (walking from the
  // last row to the first); true when at least one was deleted.
  bool ApplyObjectList(std::vector<std::string>& names) const;
  // PrepareObjectList, the dialog, and on OK ApplyObjectList. Cancel: false,
  // names unchanged.
  bool ShowObjectList(std::vector<std::string>& names);

  QTreeWidget& lvItems() { return *m_Items; }
  QPushButton& Button5() { return *m_Button5; }
  QPushButton& Button6() { return *m_Button6; }

 private:
  QTreeWidget* m_Items = nullptr;
  QLabel* m_Label1 = nullptr;
  QPushButton* m_Button5 = nullptr;
  QPushButton* m_Button6 = nullptr;
  const TIndicators* m_Library = nullptr;
};

// The chart's object-list dialog over owner, with the library's titles.
bool ShowObjectList(QWidget* owner, const TIndicators* library, std::vector<std::string>& names);
