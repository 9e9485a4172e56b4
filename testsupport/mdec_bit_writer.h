// Hand-written MDEC bitstreams for decoder tests: bits most significant first, packed into
// 16-bit little-endian words, optionally behind the 8-byte frame header. One writer for
// every decoder's tests, so a stream a test states is the same bytes whichever decoder reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace psx::testsupport {

class MdecBitWriter {
 public:
  // `bits` as '0'/'1' characters; anything else (spaces between codes) is skipped.
  MdecBitWriter& put(std::string_view bits);
  // The low `count` bits of `value`, most significant first (zeros above the 64th).
  MdecBitWriter& put(std::uint64_t value, int count);

  // Bits written so far.
  std::size_t size() const { return bits_.size(); }
  // The bitstream alone, the last word filled with zero bits.
  std::vector<std::uint8_t> bytes() const;
  // Header (run-length word count, 0x3800, quantiser scale, version) and the bitstream.
  std::vector<std::uint8_t> frame(std::uint16_t scale, std::uint16_t version, std::uint16_t words = 0) const;

 private:
  std::vector<bool> bits_;
};

// One block as versions 0-2 code it: a 10-bit DC (-512..511), escape-coded (run, level)
// pairs, end of block.
void put_block(MdecBitWriter& w, int dc, const std::vector<std::pair<int, int>>& ac = {});

// `blocks` blocks of random codes for comparing block readers: 10 random bits (a DC of
// versions 0-2, or DC size code bits), short and long run/level codes, escapes, runs past
// the 64th coefficient, the invalid code, stray bits, and mostly an end of block.
void put_random_code_blocks(MdecBitWriter& w, std::mt19937& rng, int blocks);

// A frame whose header counts its words and whose bitstream is followed by 16 zero words,
// so a decoder never depends on bytes past the frame.
std::vector<std::uint8_t> padded_frame(MdecBitWriter w, std::uint16_t scale, std::uint16_t version);

}  // namespace psx::testsupport
