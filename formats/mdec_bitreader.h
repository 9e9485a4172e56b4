// Bit reader for the MDEC bitstream: 16-bit little-endian words, each read from its most
// significant bit down. It never reads outside its buffer; past the end it yields zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace psx::mdec {

// Cheap to copy: block readers work on a local copy and store it back after the block.
class BitReader {
 public:
  static constexpr int kMaxPeekBits = 32;

  BitReader() { refill(); }
  // Starts at `byte_offset`; an offset past the end starts at the end (all bits zero).
  explicit BitReader(std::span<const std::uint8_t> data, std::size_t byte_offset = 0)
      : data_(data), next_byte_(byte_offset < data.size() ? byte_offset : data.size()) {
    refill();
  }

  // The next `n` bits (1..32) as an unsigned number, without consuming them.
  std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(cache_ >> (64 - n)); }
  // The next 32 bits, left-aligned.
  std::uint32_t peek32() const { return static_cast<std::uint32_t>(cache_ >> 32); }

  // Consumes `n` bits (0..32).
  void skip(int n) {
    cache_ <<= n;
    valid_ -= n;
    if (valid_ <= 32) refill();
  }

  // Reads `n` bits (0..32).
  std::uint32_t read(int n) {
    const std::uint32_t v = n == 0 ? 0u : peek(n);
    skip(n);
    return v;
  }

  // Bits consumed, counted from the start of the buffer (not from the starting offset).
  std::uint64_t bit_position() const {
    return static_cast<std::uint64_t>(next_byte_) * 8 - static_cast<std::uint64_t>(valid_);
  }

 private:
  // Appends two words. Afterwards 32..64 bits are valid, so any peek of up to 32 bits
  // sees real (or past-the-end zero) bits.
  void refill() {
    std::uint32_t two_words;
    if (next_byte_ < data_.size() && data_.size() - next_byte_ >= 4) {
      std::uint8_t b[4];
      std::memcpy(b, data_.data() + next_byte_, 4);
      two_words = word(b[0], b[1]) << 16 | word(b[2], b[3]);
    } else {
      two_words = word(byte_at(next_byte_), byte_at(next_byte_ + 1)) << 16 |
                  word(byte_at(next_byte_ + 2), byte_at(next_byte_ + 3));
    }
    cache_ |= static_cast<std::uint64_t>(two_words) << (32 - valid_);
    valid_ += 32;
    next_byte_ += 4;
  }

  static std::uint32_t word(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 8;
  }
  std::uint8_t byte_at(std::size_t i) const { return i < data_.size() ? data_[i] : 0; }

  std::span<const std::uint8_t> data_;
  std::size_t next_byte_ = 0;
  std::uint64_t cache_ = 0;  // left-aligned: the next bit is bit 63
  int valid_ = 0;
};

}  // namespace psx::mdec
