// The tick record of the quote protocol: 45 packed bytes, little-endian, the
// unit in which ticks travel inside the terminal.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Seconds since 1970-01-01 00:00, read as a wall-clock date and time without
// any time-zone conversion.
using TBarTime = uint32_t;

// Packed: a field of a tick inside an array or a received buffer may be
// misaligned, so read fields by value (a copy), never through a reference or
// a pointer to the field.
#pragma pack(push, 1)
struct TTickRecord {
  char Symbol[8] = {};    // symbol code, zero padded; not necessarily zero ended
  double Bid = 0;
  double Ask = 0;
  double High = 0;        // as sent
  double Low = 0;         // as sent
  TBarTime Time = 0;
  int8_t Direction = 0;   // 1 when the bid rose; 0 or negative when it did not
};
#pragma pack(pop)

static_assert(sizeof(TTickRecord) == 45, "a tick is 45 bytes on the wire");
static_assert(std::endian::native == std::endian::little, "the tick layout is the little-endian wire layout");

// The symbol as text: up to the first zero byte or 8 characters.
inline std::string TickSymbol(const TTickRecord& tick) {
  std::size_t n = 0;
  while (n < sizeof(tick.Symbol) && tick.Symbol[n] != '\0') ++n;
  return std::string(tick.Symbol, n);
}

// Sets the symbol, cut to 8 bytes and zero padded.
inline void SetTickSymbol(TTickRecord& tick, std::string_view symbol) {
  std::memset(tick.Symbol, 0, sizeof(tick.Symbol));
  std::memcpy(tick.Symbol, symbol.data(), symbol.size() < sizeof(tick.Symbol) ? symbol.size() : sizeof(tick.Symbol));
}

// One tick from its 45 wire bytes.
inline TTickRecord TickFromBytes(const void* bytes) {
  TTickRecord tick;
  std::memcpy(&tick, bytes, sizeof(tick));
  return tick;
}
