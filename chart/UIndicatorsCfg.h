// TfrmIndicatorsCfg: the indicator library dialog. It lists the indicators
// with their parameters and remark and works on a private copy of the
// library, handed back only on OK. Parameter values can always be changed;
// in editable mode (debug configuration) indicators can also be added,
// deleted, retitled, regrouped and rewritten in the definition editor.
#pragma once

#include "chart/FuncStr.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Whether a typed parameter value is taken: a number the formula engine
// reads, within [VRangeS, VRangeE] when both ends are numbers.
bool AcceptParameterValue(const TIndPara& parameter, const std::string& value);
// The tooltip of a refused value: the parameter's range.
std::string ParameterRangeText(const TIndPara& parameter);

class TfrmIndicatorsCfg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 563;
  static constexpr int kHeight = 392;

  explicit TfrmIndicatorsCfg(QWidget* parent = nullptr);
  ~TfrmIndicatorsCfg() override;

  // Copies the library into the dialog's copy and fills the grids; editable
  // shows 增加 and 删除 and lets the indicator grid edit.
  void PrepareLibrary(const TIndicators& library, bool editable);
  // PrepareLibrary, then the dialog; on OK the library takes the copy and the
  // result is true; otherwise the library is unchanged.
  bool EditLibrary(TIndicators& library, bool editable);

  // The dialog's copy and the indicator shown now (null when none).
  TIndicators& Copy() { return *m_Copy; }
  const std::shared_ptr<TIndicator>& Current() const { return m_Current; }
  bool Editable() const { return m_Editable; }

  // The handlers, callable by tests as the grid's signals call them.
  void grdIndsClick();
  void grdIndsDblClick();
  void grdIndsSetEditText(int column, const std::string& value, int row);
  void grdParmsSetEditText(int column, const std::string& value, int row);
  void Button3Click();  // 增加
  void Button1Click();  // 删除

  QTableWidget& grdInds() { return *m_Inds; }
  QTableWidget& grdParms() { return *m_Parms; }
  QPlainTextEdit& mmRemark() { return *m_Remark; }
  QPushButton& Button3() { return *m_Button3; }
  QPushButton& Button1() { return *m_Button1; }
  QPushButton& btnOK() { return *m_OK; }
  QPushButton& btnCancel() { return *m_Cancel; }

 private:
  void FillIndicators();
  void ClearDetails();
  void ShowIndicator(const std::string& name);
  void ShowRow(int row);
  std::string CellText(const QTableWidget& grid, int row, int column) const;
  void OnIndsChanged(int row, int column);
  void OnParmsChanged(int row, int column);

  QLabel* m_Label1 = nullptr;
  QLabel* m_Label2 = nullptr;
  QLabel* m_Label3 = nullptr;
  QTableWidget* m_Inds = nullptr;
  QTableWidget* m_Parms = nullptr;
  QPlainTextEdit* m_Remark = nullptr;
  QPushButton* m_Button3 = nullptr;
  QPushButton* m_Button1 = nullptr;
  QPushButton* m_OK = nullptr;
  QPushButton* m_Cancel = nullptr;

  std::unique_ptr<TIndicators> m_Copy;
  bool m_Editable = false;
  std::shared_ptr<TIndicator> m_Current;
  // Set while the dialog fills a grid, so that its own writes are no edits.
  bool m_Filling = false;
};

// The library dialog over owner; see TfrmIndicatorsCfg::EditLibrary.
bool EditLibrary(QWidget* owner, TIndicators& library, bool editable);
