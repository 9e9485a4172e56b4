#include "vidmora/core/frame_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/mdec_decoder.h"
#include "platform/cpu/cpu_features.h"
#include "vidmora/core/mdec_block.h"

namespace psx::vidmora {

DecodePath processor_decode_path() {
  return platform::detect_cpu_features().mmx ? DecodePath::Mmx : DecodePath::Integer;
}

GammaTable make_gamma_table(int g) {
  GammaTable t{};
  for (int i = 0; i < 256; ++i)
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255.0 * std::pow(i / 255.0, g / 100.0));
  return t;
}

namespace {

int round_up16(int v) { return v > 0 ? (v + 15) / 16 * 16 : 0; }

// Integer path: (scan x table) >> 4, the DC passing unchanged (its entry is 16).
struct IntegerSink {
  const std::int32_t* table;
  Block& f;
  void dc(std::int16_t v) { f[0] = static_cast<std::int16_t>((v * table[0]) >> 4); }
  void ac(int k, std::int16_t level) {
    f[mdec::kZigzagToRaster[static_cast<std::size_t>(k)]] =
        static_cast<std::int16_t>((level * table[k]) >> 4);
  }
};

// MMX path: the 16-bit product, doubled, low four bits cleared.
inline std::int16_t mmx_dequantize(std::int16_t v, std::int32_t entry) {
  const auto product = static_cast<std::int16_t>(v * static_cast<std::int16_t>(entry));
  return static_cast<std::int16_t>(static_cast<std::int16_t>(product * 2) & 0xFFF0);
}
struct MmxSink {
  const std::int32_t* table;
  Block& f;
  void dc(std::int16_t v) { f[0] = mmx_dequantize(v, table[0]); }
  void ac(int k, std::int16_t level) {
    f[mdec::kZigzagToRaster[static_cast<std::size_t>(k)]] = mmx_dequantize(level, table[k]);
  }
};

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Integer path colour conversion: 12-bit fixed point, the luma already through the curve.
void yuv_to_bgrx_integer(const MacroblockSamples& mb, std::uint8_t* pixels, std::size_t stride) {
  for (int row = 0; row < 16; ++row) {
    std::uint8_t* out = pixels + static_cast<std::size_t>(row) * stride;
    for (int col = 0; col < 16; ++col) {
      const SampleBlock& luma = mb[static_cast<std::size_t>(2 + (row >> 3) * 2 + (col >> 3))];
      const std::int32_t y = luma[static_cast<std::size_t>((row & 7) * 8 + (col & 7))];
      const auto chroma = static_cast<std::size_t>((row >> 1) * 8 + (col >> 1));
      const std::int32_t v = mb[0][chroma] - 128;
      const std::int32_t u = mb[1][chroma] - 128;
      out[4 * col + 0] = clamp_byte((y * 4096 + 7258 * u) >> 12);
      out[4 * col + 1] = clamp_byte((y * 4096 - 1408 * u - 2926 * v) >> 12);
      out[4 * col + 2] = clamp_byte((y * 4096 + 5743 * v) >> 12);
    }
  }
}

}  // namespace

FrameDecoder::FrameDecoder(int width, int height, DecodePath path, ConvertMode mode,
                           const MmxKernels& kernels)
    : width16_(round_up16(width)),
      height16_(round_up16(height)),
      path_(path),
      mode_(mode),
      kernels_(kernels),
      pixels_(static_cast<std::size_t>(width16_) * static_cast<std::size_t>(height16_) * 4) {
  set_gamma(make_gamma_table(100));
}

std::uint8_t* FrameDecoder::macroblock_at(int index) {
  const int rows = height16_ / 16;
  const int x = index / rows, y = index % rows;
  return pixels_.data() + static_cast<std::size_t>(16 * y) * stride() +
         static_cast<std::size_t>(x) * kTileStride;
}

void FrameDecoder::place_tile(int index, const Tile& tile) {
  if (height16_ < 16) return;
  std::uint8_t* to = macroblock_at(index);
  for (std::size_t r = 0; r < 16; ++r)
    std::memcpy(to + r * stride(), tile.data() + r * kTileStride, kTileStride);
}

void FrameDecoder::set_gamma(const GammaTable& gamma) {
  gamma_ = gamma;
  gamma_is_identity_ = true;
  for (std::size_t i = 0; i < 256; ++i) gamma_is_identity_ = gamma_is_identity_ && gamma[i] == i;
}

void FrameDecoder::apply_gamma() {
  if (gamma_is_identity_) return;
  for (std::size_t b = 2; b < 6; ++b)
    for (auto& v : samples_[b]) v = gamma_[v];
}

bool FrameDecoder::decode_macroblock(mdec::BitReader& bits, int version, mdec::DcPredictors& dc,
                                     const std::int32_t* table, std::uint8_t* out) {
  // One clearing of all six blocks (per-block fills become slow string stores).
  std::memset(blocks_.data(), 0, sizeof blocks_);
  for (std::size_t b = 0; b < 6; ++b) {
    const Component c = mdec::kMacroblockComponents[b];
    bool ok;
    if (path_ == DecodePath::Integer) {
      IntegerSink sink{table, blocks_[b]};
      ok = read_block(bits, version, c, dc, sink);
    } else {
      MmxSink sink{table, blocks_[b]};
      ok = read_block(bits, version, c, dc, sink);
    }
    if (!ok) return false;
  }
  if (path_ == DecodePath::Integer) {
    for (std::size_t b = 0; b < 6; ++b) {
      idct_chen_wang(blocks_[b]);
      for (std::size_t i = 0; i < 64; ++i)
        samples_[b][i] = clamp_byte(static_cast<std::int16_t>(blocks_[b][i] * 2) + 128);
    }
    apply_gamma();
    yuv_to_bgrx_integer(samples_, out, stride());
  } else {
    kernels_.idct_macroblock(blocks_, samples_);
    apply_gamma();
    kernels_.yuv_to_bgrx(samples_, out, stride());
  }
  return true;
}

void FrameDecoder::decode_frame(std::span<const std::uint8_t> frame) {
  const mdec::FrameHeader header = mdec::read_frame_header(frame, mode_ == ConvertMode::Ff7);
  const int version = static_cast<std::int16_t>(header.version);
  std::int32_t table[64];
  table[0] = mdec::kBaseQuant[0];
  for (std::size_t k = 1; k < 64; ++k)
    table[k] = mdec::kBaseQuant[mdec::kZigzagToRaster[k]] * header.quantiser_scale;
  mdec::BitReader bits(frame, header.bitstream_offset);
  mdec::DcPredictors dc;
  leading_failures_ = 0;
  // A failing macroblock repeats the last one converted: in this frame when there is one,
  // else the one carried from the frame before.
  int last_good = -1;
  const int count = macroblock_count();
  for (int m = 0; m < count; ++m) {
    std::uint8_t* out = macroblock_at(m);
    if (decode_macroblock(bits, version, dc, table, out)) {
      last_good = m;
    } else if (last_good < 0) {
      ++leading_failures_;
      place_tile(m, tile_);
    } else {
      const std::uint8_t* from = macroblock_at(last_good);
      for (std::size_t r = 0; r < 16; ++r) std::memcpy(out + r * stride(), from + r * stride(), kTileStride);
    }
  }
  if (last_good >= 0) {
    const std::uint8_t* from = macroblock_at(last_good);
    for (std::size_t r = 0; r < 16; ++r)
      std::memcpy(tile_.data() + r * kTileStride, from + r * stride(), kTileStride);
  }
}

}  // namespace psx::vidmora
