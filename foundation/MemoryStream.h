// A byte buffer with a position: the in-memory stream that frame payloads,
// record bodies and files pass through.
//
// Reading past the end reads what is there; writing at the position
// overwrites and extends. Positions and sizes are 64-bit; a size the buffer
// cannot hold raises std::length_error (or std::bad_alloc).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : m_Data(std::move(bytes)) {}

  std::uint64_t Size() const { return m_Data.size(); }
  std::uint64_t Position() const { return m_Pos; }
  // Any position is allowed, also past the end (a later write fills the gap
  // with zero bytes).
  void SetPosition(std::uint64_t pos) { m_Pos = pos; }
  // Sets the size; the position stays unless it was past the new end.
  void SetSize(std::uint64_t size) {
    if (size > m_Data.max_size()) throw std::length_error("TMemoryStream: size too large");
    m_Data.resize(static_cast<std::size_t>(size));
    m_Pos = std::min(m_Pos, size);
  }
  void Clear() {
    m_Data.clear();
    m_Pos = 0;
  }

  // Reads up to len bytes at the position and moves it; returns the count read.
  std::size_t Read(void* dst, std::size_t len) {
    if (m_Pos >= m_Data.size()) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, m_Data.size() - m_Pos));
    if (n) std::memcpy(dst, m_Data.data() + m_Pos, n);
    m_Pos += n;
    return n;
  }
  // Writes len bytes at the position, extending the buffer as needed.
  void Write(const void* src, std::size_t len) {
    if (len == 0) return;
    const std::uint64_t end = m_Pos + len;
    if (end < m_Pos || end > m_Data.max_size()) throw std::length_error("TMemoryStream: size too large");
    if (end > m_Data.size()) m_Data.resize(static_cast<std::size_t>(end));
    std::memcpy(m_Data.data() + m_Pos, src, len);
    m_Pos = end;
  }
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // The whole content, whatever the position.
  const std::string& Bytes() const { return m_Data; }
  std::string_view View() const { return m_Data; }
  // Replaces the whole content; the position goes to 0.
  void Assign(std::string bytes) {
    m_Data = std::move(bytes);
    m_Pos = 0;
  }
  // Hands the content over; the stream is left empty.
  std::string Take() {
    std::string out = std::move(m_Data);
    Clear();
    return out;
  }

 private:
  std::string m_Data;
  std::uint64_t m_Pos = 0;
};
