// The one formatter for texts whose format may come from outside (language
// files, server texts, addresses) and for the debug log.
//
// It never hands the format to printf: each conversion takes the next value of
// the argument list and is replaced literally. A missing argument gives the
// empty text (%s) or zero (numeric conversions); extra arguments are ignored;
// a value of another kind than the conversion asks for is converted sensibly
// (a number for %s is written in decimal, a text for %d is written as it is).
//
// Conversions: %s, %d, %i, %u, %x, %X, %f, %e, %E, %g, %G and %%, each with
// the optional parts of the usual format syntax: an argument index ("%1:s",
// from 0), the flags "-" and "0", a width and a precision (".2": the number of
// decimals of %f and %e, significant digits of %g, the least number of digits
// of %d, %u and %x, the most bytes of %s). Without a precision %f keeps 2
// decimals and %e and %g 15 digits. The decimal separator is always ".".
// Width and precision are capped, so a hostile format cannot ask for huge
// texts. Anything else after "%" is copied unchanged.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// One value for SafeFormat: a signed or unsigned integer, a double or a text.
class TFormatArg {
 public:
  enum class Kind : std::uint8_t { Signed, Unsigned, Float, Text };

  template <typename T>
  requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, char>) TFormatArg(T v)
      : m_Kind(Kind::Signed), m_I(static_cast<std::int64_t>(v)) {}
  template <typename T>
  requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) TFormatArg(T v)
      : m_Kind(Kind::Unsigned), m_U(static_cast<std::uint64_t>(v)) {}
  TFormatArg(bool v) : m_Kind(Kind::Signed), m_I(v ? 1 : 0) {}
  TFormatArg(char c) : m_Kind(Kind::Text), m_S(1, c) {}
  TFormatArg(float v) : m_Kind(Kind::Float), m_D(v) {}
  TFormatArg(double v) : m_Kind(Kind::Float), m_D(v) {}
  TFormatArg(long double v) : m_Kind(Kind::Float), m_D(static_cast<double>(v)) {}
  TFormatArg(const char* s) : m_Kind(Kind::Text), m_S(s ? s : "") {}
  TFormatArg(std::string_view s) : m_Kind(Kind::Text), m_S(s) {}
  TFormatArg(const std::string& s) : m_Kind(Kind::Text), m_S(s) {}

  Kind kind() const { return m_Kind; }
  std::int64_t AsSigned() const;
  std::uint64_t AsUnsigned() const;
  double AsFloat() const;
  std::string AsText() const;

 private:
  Kind m_Kind;
  std::int64_t m_I = 0;
  std::uint64_t m_U = 0;
  double m_D = 0;
  std::string m_S;
};

// Caps on the width and the precision of one conversion.
inline constexpr int kSafeFormatMaxWidth = 256;
inline constexpr int kSafeFormatMaxPrecision = 30;

std::string SafeFormat(std::string_view format, std::span<const TFormatArg> args);
std::string SafeFormat(std::string_view format, std::initializer_list<TFormatArg> args);
