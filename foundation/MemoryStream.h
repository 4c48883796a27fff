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
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  std::uint64_t Size() const { return data_.size(); }
  std::uint64_t Position() const { return pos_; }
  // Any position is allowed, also past the end (a later write fills the gap
  // with zero bytes).
  void SetPosition(std::uint64_t pos) { pos_ = pos; }
  // Sets the size; the position stays unless it was past the new end.
  void SetSize(std::uint64_t size) {
    if (size > data_.max_size()) throw std::length_error("TMemoryStream: size too large");
    data_.resize(static_cast<std::size_t>(size));
    pos_ = std::min(pos_, size);
  }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

  // Reads up to len bytes at the position and moves it; returns the count read.
  std::size_t Read(void* dst, std::size_t len) {
    if (pos_ >= data_.size()) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, data_.size() - pos_));
    if (n) std::memcpy(dst, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  // Writes len bytes at the position, extending the buffer as needed.
  void Write(const void* src, std::size_t len) {
    if (len == 0) return;
    const std::uint64_t end = pos_ + len;
    if (end < pos_ || end > data_.max_size()) throw std::length_error("TMemoryStream: size too large");
    if (end > data_.size()) data_.resize(static_cast<std::size_t>(end));
    std::memcpy(data_.data() + pos_, src, len);
    pos_ = end;
  }
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // The whole content, whatever the position.
  const std::string& Bytes() const { return data_; }
  std::string_view View() const { return data_; }
  // Replaces the whole content; the position goes to 0.
  void Assign(std::string bytes) {
    data_ = std::move(bytes);
    pos_ = 0;
  }
  // Hands the content over; the stream is left empty.
  std::string Take() {
    std::string out = std::move(data_);
    Clear();
    return out;
  }

 private:
  std::string data_;
  std::uint64_t pos_ = 0;
};
