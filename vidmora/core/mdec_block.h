// Vidmora's reading of one MDEC block: its own version-3 DC size codes (size 11 is one bit
// longer than elsewhere, and a code is grown bit by bit at most 12 times), the 10-bit DC
// for every version below 3 (negative ones included), and the shared run/level codes.
// Coefficients go to a sink as they are read: sink.dc(value), then sink.ac(position,
// level) for scan positions 1..63.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_entropy.h"
#include "formats/mdec_tables.h"

namespace psx::vidmora {

using mdec::BitReader;
using mdec::Component;
using mdec::DcPredictors;

namespace detail {

// Size codes by size 0..11.
inline constexpr std::array<mdec::Vlc, 12> kDcSizeLuma = {{{0b100, 3},
                                                           {0b00, 2},
                                                           {0b01, 2},
                                                           {0b101, 3},
                                                           {0b110, 3},
                                                           {0b1110, 4},
                                                           {0b11110, 5},
                                                           {0b111110, 6},
                                                           {0b1111110, 7},
                                                           {0b11111110, 8},
                                                           {0b111111110, 9},
                                                           {0b1111111110, 10}}};
inline constexpr std::array<mdec::Vlc, 12> kDcSizeChroma = {{{0b00, 2},
                                                             {0b01, 2},
                                                             {0b10, 2},
                                                             {0b110, 3},
                                                             {0b1110, 4},
                                                             {0b11110, 5},
                                                             {0b111110, 6},
                                                             {0b1111110, 7},
                                                             {0b11111110, 8},
                                                             {0b111111110, 9},
                                                             {0b1111111110, 10},
                                                             {0b11111111110, 11}}};

// A code grows from 2 bits by one bit at a time, at most 12 times.
inline constexpr int kDcCodeGiveUpBits = 2 + 12;
inline constexpr int kLumaLookupBits = 10;
inline constexpr int kChromaLookupBits = 11;

struct DcSize {
  std::uint8_t size;  // kNoSize: no code matches
  std::uint8_t length;
};
inline constexpr std::uint8_t kNoSize = 0xFF;

template <int Width>
constexpr std::array<DcSize, (1u << Width)> make_lookup(const std::array<mdec::Vlc, 12>& codes) {
  std::array<DcSize, (1u << Width)> t{};
  for (auto& e : t) e = {kNoSize, 0};
  for (std::uint8_t size = 0; size < 12; ++size) {
    const mdec::Vlc c = codes[size];
    const unsigned first = static_cast<unsigned>(c.bits) << (Width - c.length);
    for (unsigned i = 0; i < (1u << (Width - c.length)); ++i) t[first + i] = {size, c.length};
  }
  return t;
}
inline constexpr auto kLumaLookup = make_lookup<kLumaLookupBits>(kDcSizeLuma);
inline constexpr auto kChromaLookup = make_lookup<kChromaLookupBits>(kDcSizeChroma);

}  // namespace detail

inline constexpr int kMaxVersion = 3;

// False ends the macroblock (version above 3, or a size code that never matches; the bits
// tried are consumed). `Bits` is BitReader or a reader of the same peek/skip/read.
template <class Bits>
bool read_dc(Bits& bits, int version, Component component, DcPredictors& dc, std::int16_t& value) {
  if (version > kMaxVersion) return false;
  if (version < 3) {
    value = mdec::sign_extend<10>(bits.read(10));
    return true;
  }
  const detail::DcSize e = component == Component::kLuma
                               ? detail::kLumaLookup[bits.peek(detail::kLumaLookupBits)]
                               : detail::kChromaLookup[bits.peek(detail::kChromaLookupBits)];
  if (e.size == detail::kNoSize) {
    bits.skip(detail::kDcCodeGiveUpBits);
    return false;
  }
  bits.skip(e.length);
  const int size = e.size;
  std::int32_t difference = 0;
  if (size > 0) {
    const auto v = static_cast<std::int32_t>(bits.read(size));
    difference = (v >> (size - 1)) ? v : v - (1 << size) + 1;
  }
  std::int16_t& predictor = dc.of(component);
  predictor = static_cast<std::int16_t>(predictor + 4 * difference);
  value = predictor;
  return true;
}

// False ends the macroblock: a code of 12 or more leading zeros (those 12 bits are
// consumed, so the next macroblock reads on after them).
template <class Sink>
bool read_block(BitReader& bits, int version, Component component, DcPredictors& dc, Sink& sink) {
  BitReader r = bits;  // in registers for the block
  std::int16_t dc_value = 0;
  bool ended = false;
  if (read_dc(r, version, component, dc, dc_value)) {
    sink.dc(dc_value);
    ended = mdec::decode_ac(r, sink) == mdec::AcStatus::kBlockEnded;
    if (!ended) r.skip(mdec::kInvalidZeroRun);
  }
  bits = r;
  return ended;
}

}  // namespace psx::vidmora
