// TAddStr: the text dialog of the chart's text tool. It asks for the text,
// its colour (a swatch that opens the colour dialog) and its font size; the
// chart reads the three after the dialog ended with OK.
#pragma once

#include "chart/formula/Comm.h"

#include <QDialog>

#include <string>

class QColorDialog;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class TFlatGP;

// The size field's range and its value at creation.
inline constexpr int kAddStrMinSize = 1;
inline constexpr int kAddStrMaxSize = 100;
inline constexpr int kAddStrDefaultSize = 8;

class TAddStr : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 376;
  static constexpr int kHeight = 90;

  explicit TAddStr(QWidget* parent = nullptr);

  // Fills the dialog with the text object's current values (GBK text).
  void PrepareText(const std::string& text, TColor color, int size);
  // PrepareText, then runs the dialog; on OK the three values take the
  // dialog's and the result is true, otherwise they stay.
  bool ExecuteText(std::string& text, TColor& color, int& size);

  // What the dialog holds now.
  std::string Text() const;
  TColor ChosenColor() const;
  int FontSize() const;

  // Opens the colour dialog on the swatch's colour; a confirmed colour
  // becomes the swatch's.
  void FColorClick();

  QPlainTextEdit& Memo1() { return *m_Memo1; }
  TFlatGP& FColor() { return *m_FColor; }
  QSpinBox& Edit1() { return *m_Edit1; }
  TFlatGP& FlatGP1() { return *m_FlatGP1; }
  QColorDialog& ColorDialog1() { return *m_ColorDialog1; }

 private:
  QPlainTextEdit* m_Memo1 = nullptr;
  QLabel* m_Label1 = nullptr;
  TFlatGP* m_FColor = nullptr;
  QLabel* m_Label2 = nullptr;
  QSpinBox* m_Edit1 = nullptr;
  TFlatGP* m_FlatGP1 = nullptr;
  QColorDialog* m_ColorDialog1 = nullptr;
};
