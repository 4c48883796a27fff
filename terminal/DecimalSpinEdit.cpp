/*
 * Keeps an exact value beside the rounded text in the line edit. Typing runs through validate and
 * TextEdited, which takes a number in range at once; CommitText settles the rest, and code and
 * steps go through SetValue. The paths share m_TextEdited: typing sets it, ShowValue clears it,
 * and CommitText reads the text only while it is set.
 */
#include "terminal/DecimalSpinEdit.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "foundation/NumberUtils.h"

namespace {
// Decimals an editor may show.
constexpr int kMaxDecimalPlaces = 10;
}  // namespace

TDecimalSpinEdit::TDecimalSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setAccelerated(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  // textEdited reports the user's edits but not setText, so ShowValue does not mark its own text
  // as typed.
  connect(lineEdit(), &QLineEdit::textEdited, this, &TDecimalSpinEdit::TextEdited);
  connect(this, &QAbstractSpinBox::editingFinished, this, &TDecimalSpinEdit::CommitText);
  ShowValue();
}

double TDecimalSpinEdit::Clamped(double value) const {
  // This also keeps reversed bounds away from std::clamp, whose behaviour is undefined for them.
  if (!RangeActive()) return value;
  return std::clamp(value, m_MinValue, m_MaxValue);
}

void TDecimalSpinEdit::SetValue(double value) {
  // A NaN would differ even from itself and so signal a change on every call.
  if (!std::isfinite(value)) return;
  const double next = Clamped(value);
  const bool changed = next != m_Value;
  m_Value = next;
  // Shown even when the value is unchanged, because the typed text may still need its normal form,
  // and before the signal, so listeners find text and value in step.
  ShowValue();
  if (changed) emit ValueChanged(m_Value);
}

void TDecimalSpinEdit::SetMinValue(double value) {
  if (std::isfinite(value)) m_MinValue = value;
}

void TDecimalSpinEdit::SetMaxValue(double value) {
  if (std::isfinite(value)) m_MaxValue = value;
}

void TDecimalSpinEdit::SetDecimalPlaces(int places) {
  m_DecimalPlaces = std::clamp(places, 0, kMaxDecimalPlaces);
  ShowValue();
}

void TDecimalSpinEdit::ShowValue() {
  m_TextEdited = false;
  const QString text = QString::number(m_Value, 'f', m_DecimalPlaces);
  // setText moves the cursor and drops the selection, so an equal text is left alone.
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

bool TDecimalSpinEdit::ParseText(const QString& text, double& value) {
  const QByteArray bytes = text.trimmed().toLatin1();
  return TryStrToFloat(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), value);
}

void TDecimalSpinEdit::TextEdited(const QString& text) {
  // A typed number inside the range is the value at once; anything else
  // waits for CommitText.
  m_TextEdited = true;
  double value = 0;
  // With a range of 10 to 20, typing 15 passes through 1, which changes nothing, and then sets 15.
  if (!ParseText(text, value) || Clamped(value) != value) return;
  if (value == m_Value) return;
  m_Value = value;
  emit ValueChanged(m_Value);
}

void TDecimalSpinEdit::CommitText() {
  // Only a text the user typed is taken: the shown text is rounded to the
  // decimals and would otherwise replace the exact value.
  double value = 0;
  if (m_TextEdited && !isReadOnly() && ParseText(lineEdit()->text(), value)) {
    SetValue(value);
    return;
  }
  ShowValue();
}

void TDecimalSpinEdit::stepBy(int steps) {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  if (steps > 0 && OnUpClick) {
    OnUpClick();
    return;
  }
  if (steps < 0 && OnDownClick) {
    OnDownClick();
    return;
  }
  SetValue(m_Value + steps * m_Increment);
}

QAbstractSpinBox::StepEnabled TDecimalSpinEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  // Both directions stay enabled at a bound, so OnUpClick and OnDownClick still run there.
  return StepUpEnabled | StepDownEnabled;
}

QValidator::State TDecimalSpinEdit::validate(QString& input, int& /*pos*/) const {
  const QString text = input.trimmed();
  if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+")) return QValidator::Intermediate;
  for (const QChar c : text) {
    if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char('+'))
      return QValidator::Invalid;
  }
  double value = 0;
  if (!ParseText(text, value)) return QValidator::Intermediate;
  // Out of range is Intermediate because Invalid would block the keystroke, such as the 1 of 15.
  return Clamped(value) == value ? QValidator::Acceptable : QValidator::Intermediate;
}

void TDecimalSpinEdit::fixup(QString& input) const {
  double value = 0;
  if (!ParseText(input, value)) value = m_Value;
  // With a range of 10 to 20 and two decimals, 25 becomes 20.00.
  input = QString::number(Clamped(value), 'f', m_DecimalPlaces);
}
