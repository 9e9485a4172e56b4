// Entropy decoding of one MDEC block: the DC coefficient (10-bit for versions 0-2, size
// code plus difference against a predictor for version 3) and the AC run/level codes.
// Every decoder variant shares this one implementation; what it does with the coefficients
// is up to a sink (store in zigzag order, dequantise straight into raster order, count).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "formats/mdec_bitreader.h"
#include "formats/mdec_tables.h"

namespace psx::mdec {

enum class Component : std::uint8_t { kCr, kCb, kLuma };

// Components of the six blocks of a macroblock, in bitstream order.
inline constexpr std::array<Component, kBlocksPerMacroblock> kMacroblockComponents = {
    Component::kCr, Component::kCb, Component::kLuma, Component::kLuma, Component::kLuma, Component::kLuma};

// Version-3 DC predictors; the four luma blocks of a macroblock share one.
struct DcPredictors {
  std::int16_t cr = 0;
  std::int16_t cb = 0;
  std::int16_t luma = 0;

  std::int16_t& of(Component c) { return c == Component::kCr ? cr : c == Component::kCb ? cb : luma; }
};

enum class BlockStatus : std::uint8_t {
  kComplete,
  kStopFrame,  // version above 3, unknown DC size code or the invalid AC code
};

inline constexpr int kMaxVersion = 3;
inline constexpr int kDcBits = 10;
inline constexpr int kInvalidZeroRun = 12;

template <int Bits>
constexpr std::int16_t sign_extend(std::uint32_t v) {
  const std::uint32_t m = 1u << (Bits - 1);
  return static_cast<std::int16_t>(static_cast<std::int32_t>((v & ((1u << Bits) - 1)) ^ m) -
                                   static_cast<std::int32_t>(m));
}

namespace detail {

// DC size codes looked up by their longest possible length.
struct DcSizeEntry {
  std::uint8_t size;    // kNoSize when no code matches
  std::uint8_t length;  // code bits
};
inline constexpr std::uint8_t kNoSize = 0xFF;

template <int Width>
constexpr std::array<DcSizeEntry, (1u << Width)> make_dc_size_lookup(const std::array<Vlc, 12>& codes) {
  std::array<DcSizeEntry, (1u << Width)> t{};
  for (auto& e : t) e = {kNoSize, 0};
  for (std::uint8_t size = 0; size < codes.size(); ++size) {
    const Vlc c = codes[size];
    const unsigned first = static_cast<unsigned>(c.bits) << (Width - c.length);
    for (unsigned i = 0; i < (1u << (Width - c.length)); ++i) t[first + i] = {size, c.length};
  }
  return t;
}

inline constexpr int kLumaSizeBits = 9;
inline constexpr int kChromaSizeBits = 10;
inline constexpr auto kDcSizeLumaLookup = make_dc_size_lookup<kLumaSizeBits>(kDcSizeLuma);
inline constexpr auto kDcSizeChromaLookup = make_dc_size_lookup<kChromaSizeBits>(kDcSizeChroma);

// AC codes grouped by their count of leading zeros k: the bits after the leading one
// (sign included) index a small table of that group. k = 5 is escape, k >= 12 invalid.
struct AcEntry {
  std::uint8_t run;     // kRunEndOfBlock for end of block
  std::uint8_t length;  // whole code with its sign bit
  std::int16_t level;
};
inline constexpr std::uint8_t kRunEndOfBlock = 0xFF;
inline constexpr int kEscapeZeros = 5;
inline constexpr int kZeroGroups = kInvalidZeroRun;

// Every code of the table with its sign bit appended, plus end of block.
struct SignedCode {
  std::uint32_t bits;
  int length;
  AcEntry entry;
};
constexpr int leading_zeros(std::uint32_t bits, int length) {
  int k = 0;
  while (k < length && ((bits >> (length - 1 - k)) & 1u) == 0) ++k;
  return k;
}
template <class F>
constexpr void for_each_signed_code(F&& f) {
  f(SignedCode{kEndOfBlock.bits, kEndOfBlock.length, {kRunEndOfBlock, kEndOfBlock.length, 0}});
  for (const AcCode& c : kAcCodes) {
    const int length = c.code.length + 1;
    for (unsigned sign = 0; sign < 2; ++sign) {
      const auto level = static_cast<std::int16_t>(sign ? -c.level : c.level);
      f(SignedCode{(static_cast<std::uint32_t>(c.code.bits) << 1) | sign,
                   length,
                   {c.run, static_cast<std::uint8_t>(length), level}});
    }
  }
}

struct AcGroups {
  std::array<std::uint8_t, kZeroGroups> width{};
  std::array<std::uint16_t, kZeroGroups> offset{};
  unsigned total = 0;
};
constexpr AcGroups make_ac_groups() {
  AcGroups g;
  for_each_signed_code([&](const SignedCode& c) {
    const int k = leading_zeros(c.bits, c.length);
    const int suffix = c.length - k - 1;
    if (suffix > g.width[k]) g.width[k] = static_cast<std::uint8_t>(suffix);
  });
  for (int k = 0; k < kZeroGroups; ++k) {
    g.offset[k] = static_cast<std::uint16_t>(g.total);
    if (k != kEscapeZeros) g.total += 1u << g.width[k];
  }
  return g;
}
inline constexpr AcGroups kAcGroups = make_ac_groups();

struct AcLookup {
  std::array<AcEntry, kAcGroups.total> entries{};
  bool complete = true;  // every suffix of every group is some code, none twice
};
constexpr AcLookup make_ac_lookup() {
  AcLookup t;
  std::array<bool, kAcGroups.total> filled{};
  for_each_signed_code([&](const SignedCode& c) {
    const int k = leading_zeros(c.bits, c.length);
    const int suffix_length = c.length - k - 1;
    const int pad = kAcGroups.width[k] - suffix_length;
    const std::uint32_t suffix = c.bits & ((1u << suffix_length) - 1);
    const unsigned first = kAcGroups.offset[k] + (suffix << pad);
    for (unsigned i = 0; i < (1u << pad); ++i) {
      if (filled[first + i]) t.complete = false;
      filled[first + i] = true;
      t.entries[first + i] = c.entry;
    }
  });
  for (bool f : filled) t.complete = t.complete && f;
  return t;
}
inline constexpr AcLookup kAcLookup = make_ac_lookup();
static_assert(kAcLookup.complete, "AC codes must cover every bit string exactly once");

// Every code of at most kShortCodeBits bits (sign included) looked up directly by the next
// kShortCodeBits bits; length 0 marks the prefixes of longer codes, escape and invalid.
inline constexpr int kShortCodeBits = 12;
constexpr std::array<AcEntry, (1u << kShortCodeBits)> make_short_lookup() {
  std::array<AcEntry, (1u << kShortCodeBits)> t{};
  for_each_signed_code([&](const SignedCode& c) {
    if (c.length > kShortCodeBits) return;
    const unsigned first = c.bits << (kShortCodeBits - c.length);
    for (unsigned i = 0; i < (1u << (kShortCodeBits - c.length)); ++i) t[first + i] = c.entry;
  });
  return t;
}
inline constexpr auto kShortLookup = make_short_lookup();

}  // namespace detail

enum class AcKind : std::uint8_t { kLevel, kEnd, kInvalid };
struct AcSymbol {
  AcKind kind = AcKind::kInvalid;
  int run = 0;
  std::int16_t level = 0;
};

// Reads one run/level code. The invalid code (twelve zeros) is left unread.
inline AcSymbol read_ac_code(BitReader& bits) {
  // The index straight from the reader: one shift on the path from code to code.
  const detail::AcEntry& s = detail::kShortLookup[bits.peek(detail::kShortCodeBits)];
  if (s.length != 0) {
    bits.skip(s.length);
    if (s.run == detail::kRunEndOfBlock) return {AcKind::kEnd};
    return {AcKind::kLevel, s.run, s.level};
  }
  const std::uint32_t top = bits.peek32();
  const int zeros = std::countl_zero(top);
  if (zeros >= kInvalidZeroRun) return {};
  if (zeros == detail::kEscapeZeros) {
    constexpr int kEscapeLength = 6 + kEscapeRunBits + kEscapeLevelBits;
    const std::uint32_t code = top >> (32 - kEscapeLength);
    bits.skip(kEscapeLength);
    return {AcKind::kLevel, static_cast<int>((code >> kEscapeLevelBits) & ((1u << kEscapeRunBits) - 1)),
            sign_extend<kEscapeLevelBits>(code)};
  }
  const int width = detail::kAcGroups.width[zeros];
  const detail::AcEntry& e =
      detail::kAcLookup.entries[detail::kAcGroups.offset[zeros] + ((top << (zeros + 1)) >> (32 - width))];
  bits.skip(e.length);
  if (e.run == detail::kRunEndOfBlock) return {AcKind::kEnd};
  return {AcKind::kLevel, e.run, e.level};
}

// The run/level code at the top of `top` (the next 32 bits, left-aligned) and the bits it
// uses, as read_ac_code reads it; the invalid code uses none.
struct AcCodeAt {
  AcSymbol symbol;
  int length;
};
inline AcCodeAt ac_code_at(std::uint32_t top) {
  const detail::AcEntry& s = detail::kShortLookup[top >> (32 - detail::kShortCodeBits)];
  const int zeros = std::countl_zero(top);
  const detail::AcEntry& e =
      s.length != 0 || zeros >= kInvalidZeroRun || zeros == detail::kEscapeZeros
          ? s
          : detail::kAcLookup.entries[detail::kAcGroups.offset[zeros] +
                                      ((top << (zeros + 1)) >> (32 - detail::kAcGroups.width[zeros]))];
  if (e.length != 0) {
    if (e.run == detail::kRunEndOfBlock) return {{AcKind::kEnd}, e.length};
    return {{AcKind::kLevel, e.run, e.level}, e.length};
  }
  if (zeros >= kInvalidZeroRun) return {{}, 0};
  constexpr int kEscapeLength = 6 + kEscapeRunBits + kEscapeLevelBits;
  const std::uint32_t code = top >> (32 - kEscapeLength);
  return {{AcKind::kLevel, static_cast<int>((code >> kEscapeLevelBits) & ((1u << kEscapeRunBits) - 1)),
           sign_extend<kEscapeLevelBits>(code)},
          kEscapeLength};
}

// The version-3 DC at the top of `top` (the next 32 bits, left-aligned: a size code and its
// difference take at most 21): its value, updating the predictor, and the bits it uses.
// Not `ok` when no size code matches; the predictor is left as it was.
struct DcAt {
  bool ok;
  int length;
  std::int16_t value;
};
inline DcAt version3_dc_at(std::uint32_t top, Component component, DcPredictors& dc) {
  const detail::DcSizeEntry e = component == Component::kLuma
                                    ? detail::kDcSizeLumaLookup[top >> (32 - detail::kLumaSizeBits)]
                                    : detail::kDcSizeChromaLookup[top >> (32 - detail::kChromaSizeBits)];
  if (e.size == detail::kNoSize) return {false, 0, 0};
  const int size = e.size;
  std::int32_t difference = 0;
  if (size > 0) {
    const auto v = static_cast<std::int32_t>((top << e.length) >> (32 - size));
    difference = (v >> (size - 1)) ? v : v - (1 << size) + 1;
  }
  std::int16_t& predictor = dc.of(component);
  predictor = static_cast<std::int16_t>(predictor + 4 * difference);
  return {true, e.length + size, predictor};
}

// Reads the DC coefficient of a block. Returns false when the frame must stop.
inline bool decode_dc(BitReader& bits, int version, Component component, DcPredictors& dc,
                      std::int16_t& value) {
  if (version < 0 || version > kMaxVersion) return false;
  if (version < 3) {
    value = sign_extend<kDcBits>(bits.read(kDcBits));
    return true;
  }
  const DcAt d = version3_dc_at(bits.peek32(), component, dc);
  if (!d.ok) return false;
  bits.skip(d.length);
  value = d.value;
  return true;
}

enum class AcStatus { kBlockEnded, kInvalidCode };

// Reads AC codes up to the end of the block, handing sink.ac(zigzag_position, level) for
// each stored level (positions 1..63, each at most once, increasing). The invalid code
// (twelve zeros) is left unread; what to do with it is the caller's rule.
template <class Sink>
AcStatus decode_ac(BitReader& bits, Sink& sink) {
  // A local copy stays in registers: the sink's stores could otherwise alias the reader.
  BitReader r = bits;
  int position = 1;
  for (;;) {
    const AcSymbol code = read_ac_code(r);
    if (code.kind != AcKind::kLevel) {
      bits = r;
      return code.kind == AcKind::kEnd ? AcStatus::kBlockEnded : AcStatus::kInvalidCode;
    }
    position += code.run;
    if (position < 64) sink.ac(position, code.level);
    // Runs past 63 store nothing; capping keeps the count bounded on long garbage.
    position = position < 64 ? position + 1 : 64;
  }
}

// Decodes one block, handing the coefficients to `sink`: sink.dc(value) once, then the AC
// levels as decode_ac does. Positions that are not handed on are zero. On kStopFrame the
// offending code is left unread.
template <class Sink>
BlockStatus decode_block(BitReader& bits, int version, Component component, DcPredictors& dc, Sink& sink) {
  BitReader r = bits;
  std::int16_t dc_value = 0;
  const bool dc_read = decode_dc(r, version, component, dc, dc_value);
  AcStatus status = AcStatus::kInvalidCode;
  if (dc_read) {
    sink.dc(dc_value);
    status = decode_ac(r, sink);
  }
  bits = r;
  return status == AcStatus::kBlockEnded ? BlockStatus::kComplete : BlockStatus::kStopFrame;
}

}  // namespace psx::mdec
