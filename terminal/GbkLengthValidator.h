// Limits an edit's text to a number of GBK bytes, as the server's fields
// count them: a Chinese character takes two.
#pragma once

#include <QValidator>

class TGbkLengthValidator : public QValidator {
 public:
  TGbkLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), m_MaxBytes(maxBytes) {}
  int MaxBytes() const { return m_MaxBytes; }
  State validate(QString& input, int& pos) const override;

 private:
  int m_MaxBytes;
};

// The GBK byte length of a text.
int GbkByteLength(const QString& text);
