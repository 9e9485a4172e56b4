// Builds MDEC frames bit by bit for the decoder tests: an 8-byte header, then bits most
// significant first in 16-bit little-endian words.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace psx::zorvel::testing {

class FrameWriter {
 public:
  FrameWriter(std::uint16_t scale, std::uint8_t version) {
    bytes_ = {0, 0, 0x00, 0x38, static_cast<std::uint8_t>(scale), static_cast<std::uint8_t>(scale >> 8),
              version, 0};
  }
  // `bits` as '0'/'1' characters; anything else (spaces) is skipped.
  FrameWriter& bits(std::string_view text) {
    for (char c : text)
      if (c == '0' || c == '1') put(c == '1');
    return *this;
  }
  FrameWriter& value(std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) put(((v >> i) & 1u) != 0);
    return *this;
  }
  // Bits written so far, counted from the start of the frame.
  std::size_t bit_count() const { return 64 + count_; }
  std::vector<std::uint8_t> finish(std::size_t pad_bytes = 0) const {
    std::vector<std::uint8_t> out = bytes_;
    for (std::size_t w = 0; w < words_.size(); ++w) {
      out.push_back(static_cast<std::uint8_t>(words_[w]));
      out.push_back(static_cast<std::uint8_t>(words_[w] >> 8));
    }
    out.resize(out.size() + pad_bytes, 0);
    return out;
  }

 private:
  void put(bool one) {
    if (count_ % 16 == 0) words_.push_back(0);
    if (one) words_.back() = static_cast<std::uint16_t>(words_.back() | (1u << (15 - count_ % 16)));
    ++count_;
  }
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint16_t> words_;
  std::size_t count_ = 0;
};

}  // namespace psx::zorvel::testing
