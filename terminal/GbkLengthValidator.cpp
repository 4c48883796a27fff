/*
 * Measures text after conversion to GBK; overlong input is Invalid, never Intermediate, so an edit
 * refuses it.
 */
#include "terminal/GbkLengthValidator.h"

#include "foundation/GbkText.h"

int GbkByteLength(const QString& text) { return static_cast<int>(QStringToGbk(text).size()); }

QValidator::State TGbkLengthValidator::validate(QString& input, int& /*pos*/) const {
  return GbkByteLength(input) <= m_MaxBytes ? Acceptable : Invalid;
}
