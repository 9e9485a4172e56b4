// Two readers of MDEC blocks compared on random streams: a reference on BitReader and a
// fast one on StreamBits.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_entropy.h"
#include "formats/mdec_stream_bits.h"
#include "testsupport/mdec_bit_writer.h"

namespace psx::testsupport {

using ScanCoefficients = std::array<std::int16_t, 64>;

// Stores coefficients by scan position, as the decoders' sinks store them (positions
// outside 1..63 fail).
struct StoringSink {
  ScanCoefficients& z;
  void dc(std::int16_t v) { z[0] = v; }
  void ac(int k, std::int16_t level) {
    if (k < 1 || k > 63) {
      ADD_FAILURE() << "position " << k;
      return;
    }
    z[static_cast<std::size_t>(k)] = level;
  }
};

// Random streams (put_random_code_blocks, cut on half a word or mid-code, read from byte
// offsets 0..3, each with one of `versions`) read block by block by both readers in step:
// the same results, coefficients, predictors and following bits. Each reader is called as
// read(bits, version, component, dc, sink).
template <class Reference, class Fast>
void expect_readers_in_step(unsigned seed, const std::vector<int>& versions, Reference&& reference,
                            Fast&& fast) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> words;  // reused, as decoders do: nothing stale may show
  for (int stream = 0; stream < 3000; ++stream) {
    MdecBitWriter w;
    const int blocks = 1 + static_cast<int>(rng() % 12);
    put_random_code_blocks(w, rng, blocks);
    std::vector<std::uint8_t> frame = w.bytes();
    frame.resize(frame.size() - rng() % 3);
    const std::size_t offset = rng() % 4;
    mdec::BitReader reference_bits(frame, offset);
    mdec::StreamBits fast_bits = mdec::copy_bitstream(frame, offset, words);
    const int version = versions[rng() % versions.size()];
    mdec::DcPredictors reference_dc, fast_dc;
    for (int b = 0; b < blocks + 4; ++b) {
      const mdec::Component component = mdec::kMacroblockComponents[static_cast<std::size_t>(b % 6)];
      ScanCoefficients expected{}, got{};
      StoringSink expected_sink{expected}, got_sink{got};
      const auto expected_result = reference(reference_bits, version, component, reference_dc, expected_sink);
      const auto got_result = fast(fast_bits, version, component, fast_dc, got_sink);
      ASSERT_EQ(got_result, expected_result) << stream << " block " << b;
      ASSERT_EQ(got, expected) << stream << " block " << b;
      ASSERT_EQ(fast_dc.of(component), reference_dc.of(component)) << stream;
      fast_bits.refill();
      ASSERT_EQ(fast_bits.peek32(), reference_bits.peek32()) << stream << " block " << b;
    }
  }
}

}  // namespace psx::testsupport
