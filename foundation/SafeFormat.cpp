/*
 * Formats printf-like text from typed arguments, converting each argument to what its directive
 * asks for. SafeFormat scans the format once, fills a Directive at each percent sign and hands it
 * with the chosen argument to Convert, which builds the body through the TFormatArg accessors and
 * lets Pad apply the width. A missing argument prints as empty text or as zero, and a sequence
 * that is no conversion is copied through. The position of the next argument is what carries over
 * from one directive to the next.
 */
#include "foundation/SafeFormat.h"

#include "foundation/GbkText.h"
#include "foundation/NumberUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

std::optional<std::int64_t> ParseInt(std::string_view s) {
  std::int64_t v = 0;
  return TryStrToInt64(s, v) ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::optional<double> ParseFloat(std::string_view s) {
  double v = 0;
  return TryStrToFloat(s, v) ? std::optional<double>(v) : std::nullopt;
}

std::string FloatText(double d, std::chars_format fmt, int precision) {
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
  char buf[512];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d, fmt, precision);
  // A result too long for the buffer becomes 0. 1e308 with two decimals takes 312 characters and
  // still fits.
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

struct Directive {
  bool left = false;
  bool zero = false;
  int width = 0;
  // -1 means that no precision was given, which differs from an explicit 0.
  int precision = -1;
  char conv = 0;
};

void Pad(std::string& out, std::string body, const Directive& dir, bool numeric) {
  const std::size_t width = static_cast<std::size_t>(dir.width);
  // Width is counted in bytes, so a two-byte GBK character fills two places. Longer bodies are
  // never cut here.
  if (body.size() >= width) {
    out += body;
    return;
  }
  const std::size_t fill = width - body.size();
  if (dir.left) {
    out += body;
    out.append(fill, ' ');
  } else if (dir.zero && numeric) {
    // Zeros go between sign and digits: -5 in width 5 becomes -0005. Left alignment wins over the
    // zero flag, and text bodies get spaces.
    std::size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
    out.append(body, 0, signLen);
    out.append(fill, '0');
    out.append(body, signLen, std::string::npos);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

// Adds leading zeros after the sign up to the least number of digits.
std::string MinDigits(const std::string& digits, int precision) {
  // The sign is not counted as a digit: -7 with precision 3 becomes -007. Pad runs afterwards, so
  // width 6 then adds two spaces in front.
  const std::size_t sign = (!digits.empty() && digits[0] == '-') ? 1 : 0;
  const std::size_t have = digits.size() - sign;
  if (precision <= 0 || have >= static_cast<std::size_t>(precision)) return digits;
  std::string out = digits.substr(0, sign);
  out.append(static_cast<std::size_t>(precision) - have, '0');
  out.append(digits, sign, std::string::npos);
  return out;
}

std::string HexText(std::uint64_t v, bool upper) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, ec == std::errc() ? p : buf);
  if (upper) std::transform(s.begin(), s.end(), s.begin(), AsciiUpper);
  return s;
}

// The bits of a signed value for %u and %x: a negative 32-bit value as its
// 32-bit pattern, as the traditional formatter shows it.
std::uint64_t UnsignedBits(std::int64_t v) {
  // -1 gives 4294967295, or ffffffff in hex. A value below the 32-bit range, such as -3000000000,
  // keeps its full 64-bit pattern.
  if (v < 0 && v >= std::numeric_limits<std::int32_t>::min())
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
  return static_cast<std::uint64_t>(v);
}

void Convert(std::string& out, const Directive& dir, const TFormatArg* arg) {
  using Kind = TFormatArg::Kind;
  switch (dir.conv) {
    case 's': {
      std::string text = arg ? arg->AsText() : std::string();
      if (dir.precision >= 0 && text.size() > static_cast<std::size_t>(dir.precision)) {
        // Cut at a character boundary at or before the precision.
        std::size_t pos = 0;
        while (pos < text.size()) {
          const std::size_t len = GbkCharLength(text, pos);
          // With precision 3 and two 2-byte characters, the loop stops after the first, leaving 2
          // bytes rather than half a character.
          if (pos + len > static_cast<std::size_t>(dir.precision)) break;
          pos += len;
        }
        text.resize(pos);
      }
      Pad(out, std::move(text), dir, false);
      return;
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X': {
      if (arg && arg->kind() == Kind::Text) {
        // A text where a number belongs: its number when it is one, else the
        // text as it is.
        const std::string text = arg->AsText();
        // For %d, the text "12" goes on as the number 12, while "abc" is printed unchanged and
        // padded with spaces even under the zero flag.
        if (!ParseInt(text) && !ParseFloat(text)) {
          Pad(out, text, dir, false);
          return;
        }
      }
      std::string body;
      if (dir.conv == 'd' || dir.conv == 'i') {
        // AsSigned would cap large unsigned values at the int64 maximum, so they are printed from
        // their own type.
        if (arg && arg->kind() == Kind::Unsigned)
          body = std::to_string(arg->AsUnsigned());
        else
          body = std::to_string(arg ? arg->AsSigned() : 0);
      } else {
        std::uint64_t bits = 0;
        if (arg) bits = arg->kind() == Kind::Unsigned ? arg->AsUnsigned() : UnsignedBits(arg->AsSigned());
        body = dir.conv == 'u' ? std::to_string(bits) : HexText(bits, dir.conv == 'X');
      }
      Pad(out, MinDigits(body, dir.precision), dir, true);
      return;
    }
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      if (arg && arg->kind() == Kind::Text && !ParseFloat(arg->AsText())) {
        Pad(out, arg->AsText(), dir, false);
        return;
      }
      const double d = arg ? arg->AsFloat() : 0.0;
      std::string body;
      if (dir.conv == 'f') {
        body = FloatText(d, std::chars_format::fixed, dir.precision >= 0 ? dir.precision : 2);
      } else if (dir.conv == 'e' || dir.conv == 'E') {
        body = FloatText(d, std::chars_format::scientific, dir.precision >= 0 ? dir.precision : 15);
      } else {
        // Precision 0 falls back to 15 here, while for f and e it means no decimals.
        body = FloatText(d, std::chars_format::general, dir.precision > 0 ? dir.precision : 15);
      }
      if (dir.conv == 'E' || dir.conv == 'G')
        std::transform(body.begin(), body.end(), body.begin(), [](char c) { return c == 'e' ? 'E' : c; });
      Pad(out, std::move(body), dir, true);
      return;
    }
    default:
      return;
  }
}

// Must list the same letters as the switch in Convert: a letter accepted here but absent there
// would use up an argument and print nothing.
bool IsConversion(char c) {
  switch (c) {
    case 's': case 'd': case 'i': case 'u': case 'x': case 'X':
    case 'f': case 'e': case 'E': case 'g': case 'G':
      return true;
    default:
      return false;
  }
}

// Reads up to a few digits; returns the value capped at cap.
int ReadNumber(std::string_view f, std::size_t& i, int cap) {
  long v = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
    // Digits past the cap are still consumed, so they do not end up in the output, but the value
    // stops growing and cannot overflow. With cap 100, "12345" stops at 123 and returns 100; no
    // digits give 0.
    if (v <= cap) v = v * 10 + (f[i] - '0');
    ++i;
  }
  return static_cast<int>(std::min<long>(v, cap));
}

}  // namespace

std::int64_t TFormatArg::AsSigned() const {
  switch (m_Kind) {
    case Kind::Signed: return m_I;
    case Kind::Unsigned:
      return m_U > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(m_U);
    case Kind::Float: return SaturateToInt64(m_D);
    case Kind::Text: {
      // The integer reading comes first so that large whole numbers do not lose digits by passing
      // through a double.
      if (auto v = ParseInt(m_S)) return *v;
      if (auto d = ParseFloat(m_S)) return SaturateToInt64(*d);
      return 0;
    }
  }
  return 0;
}

std::uint64_t TFormatArg::AsUnsigned() const {
  // Other kinds go through AsSigned, so a negative 32-bit value comes back as its 32-bit pattern.
  if (m_Kind == Kind::Unsigned) return m_U;
  return UnsignedBits(AsSigned());
}

double TFormatArg::AsFloat() const {
  switch (m_Kind) {
    case Kind::Signed: return static_cast<double>(m_I);
    case Kind::Unsigned: return static_cast<double>(m_U);
    case Kind::Float: return m_D;
    case Kind::Text: return ParseFloat(m_S).value_or(0.0);
  }
  return 0;
}

std::string TFormatArg::AsText() const {
  switch (m_Kind) {
    case Kind::Signed: return std::to_string(m_I);
    case Kind::Unsigned: return std::to_string(m_U);
    case Kind::Float: return FloatText(m_D, std::chars_format::general, 15);  // up to 15 digits
    case Kind::Text: return m_S;
  }
  return {};
}

std::string SafeFormat(std::string_view format, std::span<const TFormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t next = 0;  // the next argument
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    const std::size_t start = i;
    ++i;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Directive dir;
    std::optional<std::size_t> index;
    // An argument index: digits followed by ":".
    {
      // Looks ahead without moving i, because the digits are an index in "%5:d" but a width in
      // "%5d".
      std::size_t j = i;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
      if (j > i && j < format.size() && format[j] == ':') {
        index = static_cast<std::size_t>(ReadNumber(format, i, 1 << 20));
        ++i;  // ':'
      }
    }
    // Flags are taken before the width, so in "%05d" the 0 is a flag and the width is 5.
    while (i < format.size() && (format[i] == '-' || format[i] == '0')) {
      if (format[i] == '-') dir.left = true;
      else dir.zero = true;
      ++i;
    }
    dir.width = ReadNumber(format, i, kSafeFormatMaxWidth);
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A dot without digits gives precision 0, not the default.
      dir.precision = ReadNumber(format, i, kSafeFormatMaxPrecision);
    }
    // No argument is used up, and an index read above has no effect. The offending character stays
    // unread, so a percent sign there starts a new directive.
    if (i >= format.size() || !IsConversion(format[i])) {
      // Not a conversion: copy what was read as it is.
      out.append(format.substr(start, i - start));
      continue;
    }
    dir.conv = format[i++];
    // Indexes count from 0 and move the running position: "%1:s %s" prints argument 1, then
    // argument 2.
    if (index) next = *index;
    const TFormatArg* arg = next < args.size() ? &args[next] : nullptr;
    ++next;
    Convert(out, dir, arg);
  }
  return out;
}

std::string SafeFormat(std::string_view format, std::initializer_list<TFormatArg> args) {
  // The span only views the list's array, which lives until the call is over.
  return SafeFormat(format, std::span<const TFormatArg>(args.begin(), args.size()));
}
