// A price editor with a decimal value, a range and a step.
//
// The value is kept exactly as set (never rounded to the shown decimals) and
// shown with DecimalPlaces. It is clamped into [MinValue, MaxValue] whenever
// it is set (typed, stepped or by code), but only while MinValue < MaxValue;
// changing the range never moves it. While read-only the steps beep and do
// nothing. Unlike QDoubleSpinBox nothing is rounded and a range change does
// not clamp, so a level whose range follows the ticks stays where it was and
// an unchanged level compares equal to the one it was loaded from.
#pragma once

#include <QAbstractSpinBox>

#include <functional>

class TDecimalSpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TDecimalSpinEdit(QWidget* parent = nullptr);

  double Value() const { return m_Value; }
  void SetValue(double value);
  double MinValue() const { return m_MinValue; }
  void SetMinValue(double value);
  double MaxValue() const { return m_MaxValue; }
  void SetMaxValue(double value);
  double Increment() const { return m_Increment; }
  void SetIncrement(double value) { m_Increment = value; }
  int DecimalPlaces() const { return m_DecimalPlaces; }
  void SetDecimalPlaces(int places);

  // Whether the range is in force (MinValue < MaxValue).
  bool RangeActive() const { return m_MinValue < m_MaxValue; }
  // value clamped into the range when the range is in force.
  double Clamped(double value) const;

  // Takes a finished typed text as the value (clamped); a text that is not a
  // number puts the shown value back, and an untouched text leaves the exact
  // value alone. Runs on Enter and when the focus leaves.
  void CommitText();

  // When set, the up and down buttons (and keys) call these instead of
  // stepping by Increment; read-only editors call nothing.
  std::function<void()> OnUpClick;
  std::function<void()> OnDownClick;

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 signals:
  void ValueChanged(double value);

 protected:
  StepEnabled stepEnabled() const override;

 private:
  void ShowValue();
  // Reads a typed text ("." as the decimal separator); false when it is not a number.
  static bool ParseText(const QString& text, double& value);
  void TextEdited(const QString& text);

  double m_Value = 0;
  double m_MinValue = 0;
  double m_MaxValue = 0;
  double m_Increment = 1;
  int m_DecimalPlaces = 2;
  bool m_TextEdited = false;  // the user typed since the value was last shown
};
