/*
 * Converts between GBK, UTF-8 and QString, and folds and compares GBK text. Conversions between
 * the two byte encodings go through QString, so they share one converter pair. Folding and
 * comparing step by whole characters, since a second byte may have the value of an ASCII letter.
 */
#include "foundation/GbkText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

// One stateless converter pair per thread (the news thread converts too);
// stateless converters carry nothing from one buffer to the next.
QStringDecoder& Decoder() {
  thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
  return decoder;
}

QStringEncoder& Encoder() {
  thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
  return encoder;
}

}  // namespace

QString GbkToQString(std::string_view gbk) {
  if (gbk.empty()) return {};
  QStringDecoder& d = Decoder();
  d.resetState();
  return d.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
}

std::string QStringToGbk(const QString& text) {
  if (text.isEmpty()) return {};
  QStringEncoder& e = Encoder();
  e.resetState();
  // encode returns a lazy object; naming the type QByteArray runs the conversion here, where auto
  // would not.
  const QByteArray bytes = e.encode(text);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string Utf8ToGbk(std::string_view utf8) {
  return QStringToGbk(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string GbkToUtf8(std::string_view gbk) {
  const QByteArray bytes = GbkToQString(gbk).toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

std::string FoldCase(std::string_view s, char (*fold)(char)) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t len = GbkCharLength(out, i);
    // 81 61 is one character and stays, though 61 alone is 'a'. A lead byte cut off at the end has
    // length 1, but fold changes ASCII letters only.
    if (len == 1) out[i] = fold(out[i]);
    i += len;
  }
  return out;
}

}  // namespace

std::string GbkUpperCase(std::string_view s) { return FoldCase(s, AsciiUpper); }

std::string GbkLowerCase(std::string_view s) { return FoldCase(s, AsciiLower); }

int GbkCompareText(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::size_t la = GbkCharLength(a, i);
    const std::size_t lb = GbkCharLength(b, j);
    for (std::size_t k = 0; k < std::max(la, lb); ++k) {
      // The shorter character is padded with 0: a lone lead byte 81 against the pair 81 40 ties on
      // the first byte, then 0 < 0x40 gives -1.
      unsigned char ca = k < la ? static_cast<unsigned char>(a[i + k]) : 0;
      unsigned char cb = k < lb ? static_cast<unsigned char>(b[j + k]) : 0;
      if (la == 1) ca = static_cast<unsigned char>(AsciiUpper(static_cast<char>(ca)));
      if (lb == 1) cb = static_cast<unsigned char>(AsciiUpper(static_cast<char>(cb)));
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    i += la;
    j += lb;
  }
  // One text ran out with everything before it equal, so the longer one is greater: "AB" against
  // "a" gives 1.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}
