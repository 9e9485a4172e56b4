// The bitstream of one frame as the fast block readers read it: copied once into
// big-endian order (each 16-bit little-endian word byte-swapped) with zero bytes after it,
// so the reader loads eight bytes at a time and refills without a branch.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace psx::mdec {

// Cheap to copy: block readers keep it in locals. Yields the same bits as BitReader
// on the same frame and offset, zero bits past the end included. peek/skip/read never
// refill: call refill() and then take at most 56 bits.
class StreamBits {
 public:
  static constexpr int kBitsAfterRefill = 56;
  static constexpr std::size_t kPadding = 16;

  // `words` holds the copied bitstream (see copy_bitstream), `size` bytes of it.
  StreamBits(const std::uint8_t* words, std::size_t size) : next_(words), end_(words + size) { refill(); }

  // Afterwards at least 56 bits are valid.
  void refill() {
    cache_ |= load_big_endian(next_) >> valid_;
    next_ += (63 - valid_) >> 3;
    valid_ |= 56;
    // Past the end every bit is zero, so any place in the zero bytes will do.
    next_ = next_ < end_ ? next_ : end_;
  }

  std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(cache_ >> (64 - n)); }
  std::uint32_t peek32() const { return static_cast<std::uint32_t>(cache_ >> 32); }
  void skip(int n) {
    cache_ <<= n;
    valid_ -= n;
  }
  std::uint32_t read(int n) {
    const std::uint32_t v = n == 0 ? 0u : peek(n);
    skip(n);
    return v;
  }

 private:
  static std::uint64_t load_big_endian(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }

  const std::uint8_t* next_;  // the first byte not yet in the cache (when before end_)
  const std::uint8_t* end_;
  std::uint64_t cache_ = 0;  // left-aligned: the next bit is bit 63; valid_ bits, then
                             // zeros or the bits that follow
  int valid_ = 0;
};

// Copies frame[offset..] into `words` in StreamBits' order with zero bytes after it and
// returns a reader of it. An odd last byte is the low byte of a word whose high byte is 0.
inline StreamBits copy_bitstream(std::span<const std::uint8_t> frame, std::size_t offset,
                                 std::vector<std::uint8_t>& words) {
  const std::size_t start = offset < frame.size() ? offset : frame.size();
  const std::size_t bytes = frame.size() - start;
  const std::size_t size = (bytes + 1) & ~std::size_t{1};
  if (words.size() < size + StreamBits::kPadding) words.resize(size + StreamBits::kPadding);
  const std::uint8_t* in = frame.data() + start;
  std::uint8_t* out = words.data();
  // The high half of an odd last word and the padding.
  const std::size_t whole = bytes & ~std::size_t{1};
  std::memset(out + whole, 0, size - whole + StreamBits::kPadding);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    out[i] = in[i + 1];
    out[i + 1] = in[i];
  }
  if (bytes & 1) out[bytes] = in[bytes - 1];
  return StreamBits(out, size);
}

}  // namespace psx::mdec
