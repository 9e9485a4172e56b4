#include <algorithm>

#include "platform/cpu/cpu_features.h"
#include "vidmora/core/mmx_kernels.h"
#include "vidmora/core/mmx_lanes.h"

namespace psx::vidmora {

// a(0) = 1, a(k) = sqrt(2) cos(k pi / 16); entries a(u) a(v) x 2^14 with the row
// adjustments described in the header.
const std::array<std::int16_t, 64> kAanPrescale = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,   //
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,   //
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,   //
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,   //
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,   //
    12873, 17855, 16819, 15137, 25746, 20228, 13934, 7104,   //
    17734, 24598, 23170, 20852, 17734, 13934, 9598,  4892,   //
    18080, 25080, 23624, 21260, 18080, 14208, 9784,  4988};

namespace {

// Eight 16-bit lanes in plain C++: the reference for the SSE2 kernel.
struct Lanes {
  std::int16_t v[8];

  static Lanes splat(int x) {
    Lanes r;
    for (auto& e : r.v) e = static_cast<std::int16_t>(x);
    return r;
  }
};

std::int16_t saturate16(int x) { return static_cast<std::int16_t>(std::clamp(x, -32768, 32767)); }

template <class F>
Lanes each(const Lanes& a, const Lanes& b, F f) {
  Lanes r;
  for (int i = 0; i < 8; ++i) r.v[i] = f(a.v[i], b.v[i]);
  return r;
}

[[maybe_unused]] Lanes adds(const Lanes& a, const Lanes& b) {
  return each(a, b, [](int x, int y) { return saturate16(x + y); });
}
[[maybe_unused]] Lanes subs(const Lanes& a, const Lanes& b) {
  return each(a, b, [](int x, int y) { return saturate16(x - y); });
}
[[maybe_unused]] Lanes mulhi(const Lanes& a, const Lanes& b) {
  return each(a, b, [](int x, int y) { return static_cast<std::int16_t>((x * y) >> 16); });
}
[[maybe_unused]] Lanes mulhi(const Lanes& a, std::int16_t c) { return mulhi(a, Lanes::splat(c)); }
[[maybe_unused]] Lanes srai(const Lanes& a, int n) {
  Lanes r;
  for (int i = 0; i < 8; ++i) r.v[i] = static_cast<std::int16_t>(a.v[i] >> n);
  return r;
}
// Lanes of `mask` that are all ones take `yes`.
[[maybe_unused]] Lanes select(const Lanes& mask, const Lanes& yes, const Lanes& no) {
  Lanes r;
  for (int i = 0; i < 8; ++i) r.v[i] = mask.v[i] ? yes.v[i] : no.v[i];
  return r;
}
[[maybe_unused]] Lanes clamp_byte(const Lanes& a) {
  Lanes r;
  for (int i = 0; i < 8; ++i) r.v[i] = static_cast<std::int16_t>(std::clamp<int>(a.v[i], 0, 255));
  return r;
}
[[maybe_unused]] void transpose(Lanes (&r)[8]) {
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) std::swap(r[i].v[j], r[j].v[i]);
}

}  // namespace

void idct_aan_portable(const Block& coefficients, SampleBlock& out) {
  Lanes r[8], prescale[8];
  for (int u = 0; u < 8; ++u)
    for (int j = 0; j < 8; ++j) {
      r[u].v[j] = coefficients[static_cast<std::size_t>(8 * u + j)];
      prescale[u].v[j] = kAanPrescale[static_cast<std::size_t>(8 * u + j)];
    }
  Lanes right_half = Lanes::splat(0);
  for (int j = 4; j < 8; ++j) right_half.v[j] = -1;
  lanes::aan_idct(r, prescale, right_half);
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j) out[static_cast<std::size_t>(8 * k + j)] = static_cast<std::uint8_t>(r[k].v[j]);
}

namespace {

// The 16.16 colour tables: 1.402, 0.71414, 0.34414 and 1.772 times (c - 128).
struct ColourTables {
  std::array<std::int32_t, 256> cr_r, cr_g, cb_g, cb_b;
};
constexpr ColourTables kColour = [] {
  ColourTables t{};
  for (int c = 0; c < 256; ++c) {
    const auto i = static_cast<std::size_t>(c);
    t.cr_r[i] = (c - 128) * 91881;
    t.cr_g[i] = -(c - 128) * 46812;
    t.cb_g[i] = -(c - 128) * 22525;
    t.cb_b[i] = (c - 128) * 116130;
  }
  return t;
}();

std::uint8_t saturate_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

void yuv_to_bgrx_tables_portable(const MacroblockSamples& mb, std::uint8_t* pixels, std::size_t stride) {
  for (int row = 0; row < 16; ++row) {
    const SampleBlock& luma = mb[static_cast<std::size_t>(2 + (row >> 3) * 2)];
    std::uint8_t* out = pixels + static_cast<std::size_t>(row) * stride;
    for (int col = 0; col < 16; ++col) {
      const SampleBlock& y_block = col < 8 ? luma : mb[static_cast<std::size_t>(3 + (row >> 3) * 2)];
      const std::int32_t y = y_block[static_cast<std::size_t>((row & 7) * 8 + (col & 7))] * 65536;
      const auto chroma = static_cast<std::size_t>((row >> 1) * 8 + (col >> 1));
      const std::uint8_t cr = mb[0][chroma];
      const std::uint8_t cb = mb[1][chroma];
      out[4 * col + 0] = saturate_byte((y + kColour.cb_b[cb]) >> 16);
      out[4 * col + 1] = saturate_byte((y + kColour.cb_g[cb] + kColour.cr_g[cr]) >> 16);
      out[4 * col + 2] = saturate_byte((y + kColour.cr_r[cr]) >> 16);
      out[4 * col + 3] = 0;
    }
  }
}

std::uint8_t aan_flat_sample(std::int16_t dc) {
  return lanes::flat_sample(dc, kAanPrescale[0], [](std::int16_t a, std::int16_t b) { return saturate16(a + b); });
}

MmxKernels portable_mmx_kernels() {
  return {idct_aan_portable, yuv_to_bgrx_tables_portable, "portable"};
}

MmxKernels select_mmx_kernels(bool force_portable) {
  MmxKernels k = portable_mmx_kernels();
  if (!force_portable) sse2_mmx_kernels(k);
  return k;
}

const MmxKernels& mmx_kernels() {
  static const MmxKernels chosen = select_mmx_kernels(platform::portable_kernels_forced());
  return chosen;
}

}  // namespace psx::vidmora
