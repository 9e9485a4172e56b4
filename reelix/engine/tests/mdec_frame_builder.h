// Hand-built MDEC frames for tests: every block is a 10-bit DC value and, optionally,
// escape-coded run/level pairs, so a test states exactly what each block holds.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace psx::reelix::testing {

class MdecFrameBuilder {
 public:
  explicit MdecFrameBuilder(int quantiser_scale = 1, int version = 2)
      : scale_(quantiser_scale), version_(version) {}

  // One block: DC (-512..511), then (run, level) pairs, then end of block.
  void block(int dc, const std::vector<std::pair<int, int>>& ac = {}) {
    put(static_cast<unsigned>(dc) & 0x3FF, 10);
    for (const auto& [run, level] : ac) {
      put(0b000001, 6);
      put(static_cast<unsigned>(run) & 0x3F, 6);
      put(static_cast<unsigned>(level) & 0x3FF, 10);
    }
    put(0b10, 2);
  }
  // Blocks in stream order: Cr, Cb, Y0 (top left), Y1, Y2, Y3, all DC only.
  void macroblock(int cr, int cb, int y0, int y1, int y2, int y3) {
    for (int dc : {cr, cb, y0, y1, y2, y3}) block(dc);
  }
  void flat_macroblock(int cr, int cb, int y) { macroblock(cr, cb, y, y, y, y); }

  // Header (run-length word count, 0x3800, scale, version) and the bitstream, padded with
  // zero words so the decoder never depends on bytes past the frame.
  std::vector<std::uint8_t> finish() const {
    std::vector<std::uint16_t> words = words_;
    if (fill_ > 0) words.push_back(static_cast<std::uint16_t>(current_ << (16 - fill_)));
    words.resize(words.size() + 16, 0);
    std::vector<std::uint8_t> out;
    const auto put16 = [&](unsigned v) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    put16(static_cast<unsigned>(words.size()));
    put16(0x3800);
    put16(static_cast<unsigned>(scale_));
    put16(static_cast<unsigned>(version_));
    for (std::uint16_t w : words) put16(w);
    return out;
  }

 private:
  void put(unsigned bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current_ = (current_ << 1) | ((bits >> i) & 1u);
      if (++fill_ == 16) {
        words_.push_back(static_cast<std::uint16_t>(current_));
        current_ = 0;
        fill_ = 0;
      }
    }
  }

  int scale_;
  int version_;
  std::vector<std::uint16_t> words_;
  unsigned current_ = 0;
  int fill_ = 0;
};

// The DC value whose plain decoding gives `sample`, exactly for samples of 128 and more
// (128 + dc / 4); below 128 the truncation toward zero adds 1.
inline int dc_for_sample(int sample) { return (sample - 128) * 4; }

}  // namespace psx::reelix::testing
