// Bytes from hex digits, the one way tests write byte literals: "06 00 00 00"
// (blanks and other non-hex characters are ignored). The result type is any
// byte container: std::string (default), QByteArray or std::vector<uint8_t>.
#pragma once

#include <QByteArray>

#include <string>
#include <string_view>
#include <type_traits>

template <class Bytes = std::string>
Bytes FromHex(std::string_view digits) {
  QByteArray b = QByteArray::fromHex(QByteArray(digits.data(), static_cast<qsizetype>(digits.size())));
  if constexpr (std::is_same_v<Bytes, QByteArray>) {
    return b;
  } else {
    return Bytes(b.constData(), b.constData() + b.size());
  }
}
