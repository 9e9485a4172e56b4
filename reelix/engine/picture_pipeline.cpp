#include "reelix/engine/picture_pipeline.h"

#include <algorithm>
#include <cstring>

#include "formats/mdec_fast_reader.h"
#include "formats/mdec_stream_bits.h"

namespace psx::reelix {
namespace {

using mdec::Component;

// Dequantises straight into raster order and notes whether any non-zero AC value was
// stored and, with kNoteRows, the non-zero rows of each column, for the sparse plain IDCT.
// Storing zeros notes nothing, so the pair lookups' stores of level 0 cost no clearing.
template <bool kNoteRows>
struct DequantizingSink {
  // In zigzag order, so that its entry and the raster position load side by side.
  const mdec::QuantMatrix& scale;
  mdec::RasterBlock& f;
  // Byte c holds rows[c]; kept here and stored by finish(), since byte stores through
  // `rows` on every code would keep the bit reader in memory.
  std::uint64_t row_bits = 0;
  std::uint16_t ac_bits = 0;  // the stored AC values ORed
  void dc(std::int16_t v) {
    f[0] = mdec::dequantize_dc(v, scale[0]);
    if constexpr (kNoteRows) row_bits = f[0] != 0 ? 1 : 0;
  }
  void ac(int position, std::int16_t level) {
    const int r = mdec::kZigzagToRaster[position];
    const std::int16_t value = mdec::dequantize_ac(level, scale[position]);
    f[r] = value;
    ac_bits = static_cast<std::uint16_t>(ac_bits | static_cast<std::uint16_t>(value));
    if constexpr (kNoteRows)
      if (value != 0) row_bits |= std::uint64_t{1} << ((r & 7) * 8 + (r >> 3));
  }
  bool ac_stored() const { return ac_bits != 0; }
  void finish(mdec::ColumnRows& rows) const {
    for (int c = 0; c < 8; ++c) rows[c] = static_cast<std::uint8_t>(row_bits >> (8 * c));
  }
};

// A block to zero. Copied from a constant, which compilers turn into a few vector stores; a
// fill becomes a string store whose start-up costs more than the whole block.
void clear(mdec::RasterBlock& block) {
  static constexpr mdec::RasterBlock kZero{};
  std::memcpy(block.data(), kZero.data(), sizeof block);
}

// One block with the one-code reader, or with the pair lookups (the same results).
template <class Sink>
bool read_block(mdec::BitReader& bits, int version, Component c, mdec::DcPredictors& dc, Sink& sink) {
  return mdec::decode_block(bits, version, c, dc, sink) == mdec::BlockStatus::kComplete;
}
template <class Sink>
bool read_block(mdec::StreamBits& bits, int version, Component c, mdec::DcPredictors& dc, Sink& sink) {
  return mdec::decode_block_fast(bits, version, c, dc, sink) == mdec::BlockStatus::kComplete;
}

// Decodes the frame's blocks macroblock by macroblock, column after column:
// block(bits, version, dc, b, scale) decodes block b with its matrix in zigzag order and
// says whether it completed, then macroblock(x, y) takes the six. Stops at the first block
// that does not complete. The bits come from a StreamBits copy in `stream` when there is
// one, else from a BitReader on the frame.
template <class Block, class Macroblock>
void walk_macroblocks(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>* stream,
                      const PictureMatrices& matrices, int columns, int rows, Block&& block,
                      Macroblock&& macroblock) {
  const mdec::FrameHeader header = mdec::read_frame_header(frame);
  const auto zigzag_order = [](const mdec::QuantMatrix& m) {
    mdec::QuantMatrix z;
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = m[mdec::kZigzagToRaster[i]];
    return z;
  };
  const mdec::QuantMatrix sy = zigzag_order(mdec::scaled_matrix(matrices.luma, header.quantiser_scale));
  const mdec::QuantMatrix sc = zigzag_order(mdec::scaled_matrix(matrices.chroma, header.quantiser_scale));
  const int version = header.version;
  const auto walk = [&](auto bits) {
    mdec::DcPredictors dc;
    for (int x = 0; x < columns; ++x)
      for (int y = 0; y < rows; ++y) {
        for (int b = 0; b < mdec::kBlocksPerMacroblock; ++b) {
          const bool luma = mdec::kMacroblockComponents[b] == Component::kLuma;
          if (!block(bits, version, dc, b, luma ? sy : sc)) return;
        }
        macroblock(x, y);
      }
  };
  if (stream != nullptr) {
    walk(mdec::copy_bitstream(frame, header.bitstream_offset, *stream));
  } else {
    walk(mdec::BitReader(frame, header.bitstream_offset));
  }
}

std::uint8_t luma_sample(const mdec::MacroblockSamples& mb, int line, int column) {
  return mb[2 + (line >> 3) * 2 + (column >> 3)][(line & 7) * 8 + (column & 7)];
}

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The plain colour formula for one pixel with its own chroma; truncation toward zero.
void bgr_plain(int y, int cb, int cr, std::uint8_t* p) {
  const int luma = 4096 * y;
  cb -= 128;
  cr -= 128;
  p[0] = clamp_byte((luma + 7257 * cb + 5 * cr) / 4096);
  p[1] = clamp_byte((luma - 1409 * cb - 2924 * cr) / 4096);
  p[2] = clamp_byte((luma + 5743 * cr) / 4096);
}

int round_up16(int v) { return v > 0 ? (v + 15) / 16 * 16 : 0; }

}  // namespace

void write_yuy2_macroblock(const mdec::MacroblockSamples& mb, std::uint8_t* out, std::size_t stride, int mb_x,
                           int mb_y) {
  for (int line = 0; line < 16; ++line) {
    std::uint8_t* p =
        out + static_cast<std::size_t>(16 * mb_y + line) * stride + static_cast<std::size_t>(32 * mb_x);
    for (int pair = 0; pair < 8; ++pair, p += 4) {
      const int chroma = (line >> 1) * 8 + pair;
      p[0] = luma_sample(mb, line, 2 * pair);
      p[1] = mb[1][chroma];
      p[2] = luma_sample(mb, line, 2 * pair + 1);
      p[3] = mb[0][chroma];
    }
  }
}

PicturePipeline::PicturePipeline(const PipelineKernels& kernels)
    : kernels_(kernels), tables_(colour_tables()), matrices_(picture_matrices(settings_)) {}

void PicturePipeline::apply_settings(const PictureSettings& settings) {
  settings_ = settings;
  matrices_ = picture_matrices(settings);
}

void PicturePipeline::set_picture_size(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  width16_ = round_up16(width_);
  height16_ = round_up16(height_);
  bitmap_.assign(buffer_size(), 0);
  const auto plane = static_cast<std::size_t>(width16_) * static_cast<std::size_t>(height16_);
  planes_.luma.assign(plane, 0);
  planes_.cr.assign(plane, 128);
  planes_.cb.assign(plane, 128);
}

void PicturePipeline::decode_frame(std::span<const std::uint8_t> frame) {
  decode_frame_into(frame, bitmap_, flags.packed);
}

bool PicturePipeline::decode_frame_into(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out,
                                        bool packed) {
  if (width16_ == 0 || height16_ == 0 || out.size() < buffer_size()) return false;
  decode_macroblocks(frame, out.data(), packed);
  if (flags.fine) {
    if (packed) {
      average_packed_chroma_lines(out.data());
    } else {
      interpolate_planes();
      convert_planes(out.data());
    }
  }
  if (width_ != width16_) fix_up_width(out.data(), packed);
  return true;
}

void PicturePipeline::decode_macroblocks(std::span<const std::uint8_t> frame, std::uint8_t* out,
                                         bool packed) {
  const int columns = width16_ / 16, rows = height16_ / 16;
  if (flags.mmx && !packed && !flags.fine) {
    // The whole macroblock in one kernel. Coefficients are cleared once per frame and then
    // only in blocks that stored AC values (the DC is always rewritten).
    MacroblockCoefficients f{};
    bool ac_stored[mdec::kBlocksPerMacroblock] = {};
    const mdec::BitmapView view{out, width16_, height16_};
    walk_macroblocks(
        frame, &stream_, matrices_, columns, rows,
        [&](auto& bits, int version, mdec::DcPredictors& dc, int b, const mdec::QuantMatrix& scale) {
          mdec::RasterBlock& block = f.blocks[static_cast<std::size_t>(b)];
          if (ac_stored[b]) clear(block);
          DequantizingSink<false> sink{scale, block};
          const bool complete = read_block(bits, version, mdec::kMacroblockComponents[b], dc, sink);
          ac_stored[b] = sink.ac_stored();
          return complete;
        },
        [&](int x, int y) { kernels_.bgrx_macroblock(f, matrices_.luma_offset, view, x, y); });
    return;
  }
  mdec::MacroblockSamples mb;
  mdec::RasterBlock f;
  mdec::ColumnRows rows_of;
  // The plain path keeps the one-code reader: the reference for the accelerated one.
  walk_macroblocks(
      frame, flags.mmx ? &stream_ : nullptr, matrices_, columns, rows,
      [&](auto& bits, int version, mdec::DcPredictors& dc, int b, const mdec::QuantMatrix& scale) {
        const Component c = mdec::kMacroblockComponents[b];
        clear(f);
        DequantizingSink<true> sink{scale, f};
        if (!read_block(bits, version, c, dc, sink)) return false;
        mdec::SampleBlock& samples = mb[static_cast<std::size_t>(b)];
        if (flags.mmx) {
          kernels_.idct_aan(f, c == Component::kLuma ? matrices_.luma_offset : std::int16_t{128}, samples);
        } else {
          sink.finish(rows_of);
          mdec::idct_sparse(f, rows_of, samples);
        }
        return true;
      },
      [&](int x, int y) { place_macroblock(mb, out, packed, x, y); });
}

void PicturePipeline::place_macroblock(const mdec::MacroblockSamples& mb, std::uint8_t* out, bool packed,
                                       int mb_x, int mb_y) {
  if (packed) {
    write_yuy2_macroblock(mb, out, stride(), mb_x, mb_y);
    return;
  }
  if (flags.fine) {
    const auto w = static_cast<std::size_t>(width16_);
    for (int line = 0; line < 16; ++line) {
      const auto row = static_cast<std::size_t>(16 * mb_y + line) * w + static_cast<std::size_t>(16 * mb_x);
      for (int column = 0; column < 16; ++column) planes_.luma[row + column] = luma_sample(mb, line, column);
    }
    // Chroma sample (i, k) goes to line 2i, column 2k; the rest is interpolated later.
    for (int i = 0; i < 8; ++i)
      for (int k = 0; k < 8; ++k) {
        const auto at =
            static_cast<std::size_t>(16 * mb_y + 2 * i) * w + static_cast<std::size_t>(16 * mb_x + 2 * k);
        planes_.cr[at] = mb[0][i * 8 + k];
        planes_.cb[at] = mb[1][i * 8 + k];
      }
    return;
  }
  // Plain steps only: accelerated BGRX macroblocks go through kernels_.bgrx_macroblock.
  mdec::yuv_to_bgrx_fast(mb, {out, width16_, height16_}, mb_x, mb_y);
}

void PicturePipeline::interpolate_planes() {
  const auto w = static_cast<std::size_t>(width16_);
  const auto h = static_cast<std::size_t>(height16_);
  for (std::vector<std::uint8_t>* plane : {&planes_.cr, &planes_.cb}) {
    std::uint8_t* p = plane->data();
    for (std::size_t line = 0; line < h; line += 2) {
      std::uint8_t* row = p + line * w;
      for (std::size_t c = 1; c + 1 < w; c += 2)
        row[c] = static_cast<std::uint8_t>((row[c - 1] + row[c + 1]) >> 1);
      row[w - 1] = row[w - 2];
    }
    for (std::size_t line = 1; line + 1 < h; line += 2) {
      std::uint8_t* row = p + line * w;
      const std::uint8_t* above = row - w;  // not row[c - w]: the unsigned index would wrap
      const std::uint8_t* below = row + w;
      for (std::size_t c = 0; c < w; ++c) row[c] = static_cast<std::uint8_t>((above[c] + below[c]) >> 1);
    }
    std::memcpy(p + (h - 1) * w, p + (h - 2) * w, w);
  }
}

void PicturePipeline::convert_planes(std::uint8_t* out) const {
  const auto w = static_cast<std::size_t>(width16_);
  const auto h = static_cast<std::size_t>(height16_);
  for (std::size_t line = 0; line < h; ++line) {
    std::uint8_t* p = out + (h - 1 - line) * stride();
    const std::size_t at = line * w;
    for (std::size_t c = 0; c < w; ++c, p += 4) {
      const int y = planes_.luma[at + c];
      const int cb = planes_.cb[at + c];
      const int cr = planes_.cr[at + c];
      if (flags.mmx) {
        const auto px = bgrx_from_tables(tables_, y, cb, cr);
        std::memcpy(p, px.data(), 4);
      } else {
        bgr_plain(y, cb, cr, p);
      }
    }
  }
}

void PicturePipeline::average_packed_chroma_lines(std::uint8_t* out) const {
  const std::size_t s = stride();
  const auto pairs = static_cast<std::size_t>(width16_) / 2;
  for (int line = 1; line + 1 < height16_; line += 2) {
    std::uint8_t* row = out + static_cast<std::size_t>(line) * s;
    const std::uint8_t* above = row - s;  // not row[chroma - s]: the unsigned index would wrap
    const std::uint8_t* below = row + s;
    for (std::size_t pair = 0; pair < pairs; ++pair)
      for (std::size_t chroma : {4 * pair + 1, 4 * pair + 3})
        row[chroma] = static_cast<std::uint8_t>((above[chroma] + below[chroma]) >> 1);
  }
}

// The first d = W16 - W pixels of every row are copied to positions 16 - d .. 15 (packed:
// d / 2 four-byte units to unit 8 - d / 2). Source and target may overlap when d > 8; the
// copy takes the values as they were before it.
void PicturePipeline::fix_up_width(std::uint8_t* out, bool packed) const {
  const auto d = static_cast<std::size_t>(width16_ - width_);
  const std::size_t units = packed ? d / 2 : d;
  const std::size_t target = packed ? 8 - units : 16 - units;
  for (int row = 0; row < height16_; ++row) {
    std::uint8_t* p = out + static_cast<std::size_t>(row) * stride();
    std::memmove(p + 4 * target, p, 4 * units);
  }
}

}  // namespace psx::reelix
