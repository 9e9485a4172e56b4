// Block reading on StreamBits for fast paths: the same bits, values and failures as
// decode_ac / decode_block, but up to two short run/level codes, and the end of block
// after them, come from one lookup of the next kPairBits bits.
#pragma once

#include <array>
#include <cstdint>

#include "formats/mdec_entropy.h"
#include "formats/mdec_stream_bits.h"

namespace psx::mdec {

namespace detail {

inline constexpr int kPairBits = 13;

// What the next kPairBits bits hold. length 0: the first code is longer, an escape or the
// invalid code (read one code at a time). Otherwise `length` bits hold up to two level
// codes, then the end of block when `ends`. The levels go to scan positions p + first and
// p + second (the same store twice for one code; level 0 at p for none), and the position
// moves on by `advance`. Valid while p + reach <= 64, which keeps every store below 64
// and leaves the 64-coefficient limit to the one-code path.
struct PairEntry {
  std::uint8_t length;
  std::uint8_t ends;
  std::uint8_t first;
  std::uint8_t second;
  std::uint8_t advance;
  std::uint8_t reach;
  std::int8_t level1;
  std::int8_t level2;
};

struct ShortCode {
  std::uint8_t length;  // 0: none of at most kPairBits bits starts these bits
  std::uint8_t run;     // kRunEndOfBlock for end of block
  std::int16_t level;
};

constexpr std::array<ShortCode, (1u << kPairBits)> make_short_codes() {
  std::array<ShortCode, (1u << kPairBits)> t{};
  for_each_signed_code([&](const SignedCode& c) {
    if (c.length > kPairBits) return;
    const unsigned first = c.bits << (kPairBits - c.length);
    for (unsigned i = 0; i < (1u << (kPairBits - c.length)); ++i)
      t[first + i] = {c.entry.length, c.entry.run, c.entry.level};
  });
  return t;
}

constexpr std::array<PairEntry, (1u << kPairBits)> make_pair_lookup() {
  constexpr auto codes = make_short_codes();
  constexpr unsigned kMask = (1u << kPairBits) - 1;
  std::array<PairEntry, (1u << kPairBits)> t{};
  for (unsigned i = 0; i < t.size(); ++i) {
    PairEntry& e = t[i];
    const ShortCode c1 = codes[i];
    if (c1.length == 0) continue;
    if (c1.run == kRunEndOfBlock) {
      e = {c1.length, 1, 0, 0, 0, 1, 0, 0};
      continue;
    }
    e = {c1.length,
         0,
         c1.run,
         c1.run,
         static_cast<std::uint8_t>(c1.run + 1),
         static_cast<std::uint8_t>(c1.run + 1),
         static_cast<std::int8_t>(c1.level),
         static_cast<std::int8_t>(c1.level)};
    // A following code counts only when all of its bits are among the kPairBits.
    const ShortCode c2 = codes[(i << c1.length) & kMask];
    if (c2.length == 0 || c1.length + c2.length > kPairBits) continue;
    e.length = static_cast<std::uint8_t>(c1.length + c2.length);
    if (c2.run == kRunEndOfBlock) {
      e.ends = 1;
      continue;
    }
    e.second = static_cast<std::uint8_t>(c1.run + 1 + c2.run);
    e.advance = e.reach = static_cast<std::uint8_t>(e.second + 1);
    e.level2 = static_cast<std::int8_t>(c2.level);
    const ShortCode c3 = codes[(i << e.length) & kMask];
    if (c3.length != 0 && c3.run == kRunEndOfBlock && e.length + c3.length <= kPairBits) {
      e.length = static_cast<std::uint8_t>(e.length + c3.length);
      e.ends = 1;
    }
  }
  return t;
}
inline constexpr auto kPairLookup = make_pair_lookup();

}  // namespace detail

// Bits a DC may take (a size code and its difference), so that the AC codes of a block
// start with enough bits after one refill.
inline constexpr int kMaxDcBits = 22;
static_assert(detail::kPairBits <= StreamBits::kBitsAfterRefill - kMaxDcBits - detail::kPairBits,
              "a lookup after the DC needs its bits");

// decode_ac on StreamBits, for sinks whose ac() is a plain store (storing the same level
// at the same position again changes nothing, nor does storing 0 at a position not yet
// stored). `r` was refilled before the block's DC, which took at most kMaxDcBits. The
// invalid code is left unread.
template <class Sink>
AcStatus decode_ac_fast(StreamBits& r, Sink& sink) {
  int position = 1;
  std::uint32_t index = r.peek(detail::kPairBits);
  for (;;) {
    const detail::PairEntry e = detail::kPairLookup[index];
    if (e.length != 0 && position + e.reach <= 64) {
      r.skip(e.length);
      // The bits left (at least 56 - 22 - kPairBits) hold the next index, so it is taken
      // before the refill (which adds bits below them) and stays off its path.
      index = r.peek(detail::kPairBits);
      r.refill();
      sink.ac(position + e.first, e.level1);
      sink.ac(position + e.second, e.level2);
      position += e.advance;
      if (e.ends) return AcStatus::kBlockEnded;
      continue;
    }
    // One code at a time, as decode_ac reads them.
    const AcCodeAt code = ac_code_at(r.peek32());
    if (code.symbol.kind == AcKind::kEnd) {
      r.skip(code.length);
      return AcStatus::kBlockEnded;
    }
    if (code.symbol.kind == AcKind::kInvalid) return AcStatus::kInvalidCode;
    r.skip(code.length);
    r.refill();
    index = r.peek(detail::kPairBits);
    position += code.symbol.run;
    if (position < 64) sink.ac(position, code.symbol.level);
    position = position < 64 ? position + 1 : 64;
  }
}

// decode_block on StreamBits, for the sinks of decode_ac_fast.
template <class Sink>
BlockStatus decode_block_fast(StreamBits& bits, int version, Component component, DcPredictors& dc,
                              Sink& sink) {
  StreamBits r = bits;
  r.refill();
  std::int16_t dc_value = 0;
  bool dc_read = true;
  if (version >= 0 && version < 3) {
    dc_value = sign_extend<kDcBits>(r.peek(kDcBits));
    r.skip(kDcBits);
  } else if (version == kMaxVersion) {
    const DcAt d = version3_dc_at(r.peek32(), component, dc);
    dc_read = d.ok;
    dc_value = d.value;
    r.skip(d.length);
  } else {
    dc_read = false;
  }
  AcStatus status = AcStatus::kInvalidCode;
  if (dc_read) {
    sink.dc(dc_value);
    status = decode_ac_fast(r, sink);
  }
  bits = r;
  return status == AcStatus::kBlockEnded ? BlockStatus::kComplete : BlockStatus::kStopFrame;
}

}  // namespace psx::mdec
