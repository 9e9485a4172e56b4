#include "reelix/engine/picture_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "authoring/mdec_encoder.h"
#include "authoring/test_signals.h"
#include "testsupport/mdec_bit_writer.h"

namespace psx::reelix {
namespace {

using testsupport::MdecBitWriter;
using testsupport::padded_frame;
using testsupport::put_block;

// Blocks in stream order: Cr, Cb, Y0 (top left), Y1, Y2, Y3, all DC only.
void put_macroblock(MdecBitWriter& w, int cr, int cb, int y0, int y1, int y2, int y3) {
  for (int dc : {cr, cb, y0, y1, y2, y3}) put_block(w, dc);
}
void put_flat_macroblock(MdecBitWriter& w, int cr, int cb, int y) { put_macroblock(w, cr, cb, y, y, y, y); }

// The DC value whose plain decoding gives `sample`, exactly for samples of 128 and more
// (128 + dc / 4); below 128 the truncation toward zero adds 1.
int dc_for_sample(int sample) { return (sample - 128) * 4; }

std::vector<std::uint8_t> authored_frame(int width, int height, int frame = 3) {
  return authoring::encode_mdec_picture(authoring::test_picture(width, height, frame), 2, 2);
}

PicturePipeline pipeline_for(int width, int height, PipelineFlags flags, PictureSettings settings = {}) {
  PicturePipeline p;
  p.set_picture_size(width, height);
  p.flags = flags;
  p.apply_settings(settings);
  return p;
}

std::vector<std::uint8_t> decode(PicturePipeline& p, const std::vector<std::uint8_t>& frame) {
  p.decode_frame(frame);
  return {p.bitmap().begin(), p.bitmap().end()};
}

TEST(PictureSettings, GainsAndOffset) {
  const PictureMatrices m = picture_matrices({20, -40, 10});
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(m.luma[i], 3 * mdec::kBaseQuant[i]) << i;
    EXPECT_EQ(m.chroma[i], 0) << i;
  }
  EXPECT_EQ(m.luma_offset, 148);
  const PictureMatrices neutral = picture_matrices({});
  EXPECT_EQ(neutral.luma, mdec::component_matrix(2.0));
  EXPECT_EQ(neutral.luma_offset, 128);
}

// With no gain left every block is flat at its level offset: 128 on the plain path whatever
// "bright" says, 2 x bright + 128 on the accelerated one.
TEST(PicturePipeline, ZeroGainShowsTheLevelOffset) {
  const auto frame = authored_frame(64, 32);
  struct Case {
    bool mmx;
    std::int16_t bright;
    std::uint8_t expected;
  };
  for (const Case c : {Case{false, 0, 128}, Case{false, 10, 128}, Case{true, 0, 128}, Case{true, 10, 148}}) {
    PicturePipeline p = pipeline_for(64, 32, {.mmx = c.mmx}, {-40, -40, c.bright});
    const auto out = decode(p, frame);
    for (std::size_t i = 0; i < out.size(); i += 4)
      ASSERT_TRUE(out[i] == c.expected && out[i + 1] == c.expected && out[i + 2] == c.expected)
          << "mmx " << c.mmx << " bright " << c.bright << " at byte " << i;
  }
}

// The packed output carries the IDCT's luma samples unchanged, so the offset is visible
// sample by sample.
TEST(PicturePipeline, BrightMovesLumaOnlyOnTheAcceleratedPath) {
  const auto frame = authored_frame(64, 48);
  for (bool mmx : {false, true}) {
    PicturePipeline base = pipeline_for(64, 48, {.packed = true, .mmx = mmx});
    PicturePipeline bright = pipeline_for(64, 48, {.packed = true, .mmx = mmx}, {0, 0, 10});
    const auto a = decode(base, frame), b = decode(bright, frame);
    for (int line = 0; line < 48; ++line)
      for (int byte = 0; byte < 64 * 2; ++byte) {
        const std::size_t at = static_cast<std::size_t>(line) * base.stride() + byte;
        const bool luma = byte % 2 == 0;
        const int expected = mmx && luma ? std::min(a[at] + 20, 255) : a[at];
        ASSERT_EQ(b[at], expected) << "mmx " << mmx << " line " << line << " byte " << byte;
      }
  }
}

// Uniform chroma with luma detail: every macroblock has the same chroma DC.
std::vector<std::uint8_t> uniform_chroma_frame(int mb_columns, int mb_rows) {
  MdecBitWriter b;
  int n = 0;
  for (int x = 0; x < mb_columns; ++x)
    for (int y = 0; y < mb_rows; ++y) {
      put_block(b, 40);
      put_block(b, -60);
      for (int k = 0; k < 4; ++k, ++n)
        put_block(b, dc_for_sample(100 + 7 * n % 100), {{0, 9}, {2, -5}, {n % 7, 3}});
    }
  return padded_frame(b, 1, 2);
}

TEST(PicturePipeline, FineModeWithUniformChromaEqualsMacroblockPipeline) {
  const auto frame = uniform_chroma_frame(3, 2);
  for (bool mmx : {false, true}) {
    PicturePipeline macroblocks = pipeline_for(48, 32, {.mmx = mmx});
    PicturePipeline fine = pipeline_for(48, 32, {.fine = true, .mmx = mmx});
    EXPECT_EQ(decode(fine, frame), decode(macroblocks, frame)) << "mmx " << mmx;
  }
}

// Two macroblocks with different chroma, side by side or one above the other.
std::vector<std::uint8_t> two_chroma_frame() {
  MdecBitWriter b;
  put_flat_macroblock(b, -200, 160, dc_for_sample(140));
  put_flat_macroblock(b, 120, -240, dc_for_sample(140));
  return padded_frame(b, 1, 2);
}

struct Pixel {
  int b, g, r;
  bool operator==(const Pixel&) const = default;
};

Pixel plain_pixel(int y, int cb, int cr) {
  const int l = 4096 * y;
  cb -= 128;
  cr -= 128;
  return {std::clamp((l + 7257 * cb + 5 * cr) / 4096, 0, 255),
          std::clamp((l - 1409 * cb - 2924 * cr) / 4096, 0, 255), std::clamp((l + 5743 * cr) / 4096, 0, 255)};
}

TEST(PicturePipeline, FineModeInterpolatesChromaAcrossMacroblocks) {
  const auto frame = two_chroma_frame();
  struct Layout {
    int width, height;
    bool horizontal;
  };
  for (const Layout layout : {Layout{32, 16, true}, Layout{16, 32, false}}) {
    // The decoded chroma samples of each macroblock, read from the packed output.
    PicturePipeline packed = pipeline_for(layout.width, layout.height, {.packed = true});
    const auto yuy2 = decode(packed, frame);
    const std::size_t second = layout.horizontal ? 32 : 16 * packed.stride();
    const int cb[2] = {yuy2[1], yuy2[second + 1]}, cr[2] = {yuy2[3], yuy2[second + 3]};
    ASSERT_NE(cb[0], cb[1]);

    PicturePipeline fine = pipeline_for(layout.width, layout.height, {.fine = true});
    const auto out = decode(fine, frame);
    const auto pixel_at = [&](int line, int column) {
      const std::uint8_t* p =
          out.data() + static_cast<std::size_t>(layout.height - 1 - line) * fine.stride() + column * 4;
      return Pixel{p[0], p[1], p[2]};
    };
    const auto at = [&](int i) { return layout.horizontal ? pixel_at(0, i) : pixel_at(i, 0); };
    EXPECT_EQ(at(14), plain_pixel(140, cb[0], cr[0]));
    EXPECT_EQ(at(15), plain_pixel(140, (cb[0] + cb[1]) >> 1, (cr[0] + cr[1]) >> 1));
    EXPECT_EQ(at(16), plain_pixel(140, cb[1], cr[1]));
    EXPECT_EQ(at(31), plain_pixel(140, cb[1], cr[1]));  // the last line or column copies its neighbour
  }
}

TEST(PicturePipeline, FineModePackedAveragesOddChromaLines) {
  const auto frame = two_chroma_frame();
  PicturePipeline plain = pipeline_for(16, 32, {.packed = true});
  PicturePipeline fine = pipeline_for(16, 32, {.fine = true, .packed = true});
  const auto a = decode(plain, frame), b = decode(fine, frame);
  const std::size_t s = plain.stride();
  const auto u = [&](const std::vector<std::uint8_t>& v, int line) { return v[line * s + 1]; };
  EXPECT_EQ(u(b, 14), u(a, 14));
  EXPECT_EQ(u(b, 15), (u(a, 14) + u(a, 16)) >> 1);
  EXPECT_EQ(u(b, 16), u(a, 16));
  EXPECT_EQ(u(b, 31), u(a, 31));  // the last line keeps its own
  for (std::size_t i = 0; i < a.size(); i += 2) ASSERT_EQ(b[i], a[i]) << "luma byte " << i;
}

// 2 x 2 macroblocks, each block its own level; macroblocks come column by column.
TEST(PicturePipeline, PackedOutputIsTopDownYuy2) {
  MdecBitWriter builder;
  const int level[4][4] = {{130, 140, 150, 160},
                           {170, 180, 190, 200},
                           {135, 145, 155, 165},
                           {175, 185, 195, 205}};
  for (int mb = 0; mb < 4; ++mb)
    put_macroblock(builder, mb * 40, -mb * 40, dc_for_sample(level[mb][0]), dc_for_sample(level[mb][1]),
                   dc_for_sample(level[mb][2]), dc_for_sample(level[mb][3]));
  const auto frame = padded_frame(builder, 1, 2);
  PicturePipeline packed = pipeline_for(32, 32, {.packed = true});
  PicturePipeline rgb = pipeline_for(32, 32, {});
  const auto yuy2 = decode(packed, frame), bgrx = decode(rgb, frame);
  const std::size_t s = packed.stride();
  // Macroblock order: (x 0, y 0), (0, 1), (1, 0), (1, 1).
  const int mb_of[2][2] = {{0, 1}, {2, 3}};  // [x][y]
  for (int line = 0; line < 32; ++line)
    for (int column = 0; column < 32; ++column) {
      const int mb = mb_of[column / 16][line / 16];
      const int block = (line % 16) / 8 * 2 + (column % 16) / 8;
      const std::uint8_t* pair = yuy2.data() + line * s + (column / 2) * 4;
      ASSERT_EQ(pair[column % 2 == 0 ? 0 : 2], level[mb][block]) << line << "," << column;
      // U and V repeat on both lines of a 2 x 2 group and match the RGB picture's chroma.
      const std::uint8_t* rgb_pixel = bgrx.data() + (31 - line) * s + column * 4;
      const Pixel expected = plain_pixel(level[mb][block], pair[1], pair[3]);
      ASSERT_EQ((Pixel{rgb_pixel[0], rgb_pixel[1], rgb_pixel[2]}), expected) << line << "," << column;
    }
  // Each line uses W16 x 2 bytes of the W16 x 4 stride.
  EXPECT_TRUE(std::all_of(yuy2.begin() + 64, yuy2.begin() + 128, [](std::uint8_t v) { return v == 0; }));
}

TEST(PicturePipeline, WidthFixUpCopiesTheFirstPixelsOfEveryRow) {
  const auto frame = authored_frame(256, 32);
  for (bool packed : {false, true}) {
    PicturePipeline full = pipeline_for(256, 32, {.packed = packed});
    PicturePipeline narrow = pipeline_for(250, 32, {.packed = packed});  // d = 6
    const auto a = decode(full, frame), b = decode(narrow, frame);
    const std::size_t units = packed ? 3 : 6, target = packed ? 5 : 10;
    for (int row = 0; row < 32; ++row) {
      const std::size_t r = row * full.stride();
      for (std::size_t unit = 0; unit < 64; ++unit)
        for (std::size_t byte = 0; byte < 4; ++byte) {
          const bool moved = unit >= target && unit < target + units;
          const std::size_t from = moved ? unit - target : unit;
          ASSERT_EQ(b[r + unit * 4 + byte], a[r + from * 4 + byte])
              << "packed " << packed << " row " << row << " unit " << unit;
        }
    }
  }
}

// The accelerated path's pictures as the one-code reader gives them: decode_block into
// coefficients cleared for every block, dequantised as the pipeline does, then the same
// macroblock kernel; `out` keeps what the frame does not reach.
void decode_with_one_code_reader(std::span<const std::uint8_t> frame, const PictureSettings& settings,
                                 const mdec::BitmapView& out) {
  struct Sink {
    const mdec::QuantMatrix& scale;  // raster order
    mdec::RasterBlock& f;
    void dc(std::int16_t v) { f[0] = mdec::dequantize_dc(v, scale[0]); }
    void ac(int position, std::int16_t level) {
      const int r = mdec::kZigzagToRaster[static_cast<std::size_t>(position)];
      f[static_cast<std::size_t>(r)] = mdec::dequantize_ac(level, scale[static_cast<std::size_t>(r)]);
    }
  };
  const PictureMatrices m = picture_matrices(settings);
  const mdec::FrameHeader header = mdec::read_frame_header(frame);
  const mdec::QuantMatrix sy = mdec::scaled_matrix(m.luma, header.quantiser_scale);
  const mdec::QuantMatrix sc = mdec::scaled_matrix(m.chroma, header.quantiser_scale);
  mdec::BitReader bits(frame, header.bitstream_offset);
  mdec::DcPredictors dc;
  for (int x = 0; x < out.width16 / 16; ++x)
    for (int y = 0; y < out.height16 / 16; ++y) {
      MacroblockCoefficients f{};
      for (std::size_t b = 0; b < mdec::kBlocksPerMacroblock; ++b) {
        const mdec::Component c = mdec::kMacroblockComponents[b];
        Sink sink{c == mdec::Component::kLuma ? sy : sc, f.blocks[b]};
        if (mdec::decode_block(bits, header.version, c, dc, sink) != mdec::BlockStatus::kComplete) return;
      }
      pipeline_kernels().bgrx_macroblock(f, m.luma_offset, out, x, y);
    }
}

// Frame after frame on one pipeline (its bitstream copy and its record of blocks to clear
// carried over): authored pictures and random codes of both versions, up to a stop or the
// end of the data, give the same pictures as the one-code reader.
TEST(PicturePipeline, AcceleratedReadingEqualsTheOneCodeReader) {
  constexpr int kWidth = 48, kHeight = 32;
  std::mt19937 rng(3);
  for (const PictureSettings settings : {PictureSettings{}, PictureSettings{20, -30, 15}}) {
    PicturePipeline p = pipeline_for(kWidth, kHeight, {.mmx = true}, settings);
    std::vector<std::uint8_t> expected(p.buffer_size(), 0);
    for (int frame = 0; frame < 300; ++frame) {
      std::vector<std::uint8_t> bytes;
      if (frame % 10 == 0) {
        bytes = authored_frame(kWidth, kHeight, frame);
      } else {
        MdecBitWriter w;
        testsupport::put_random_code_blocks(w, rng, 36);
        bytes =
            w.frame(static_cast<std::uint16_t>(1 + rng() % 63), static_cast<std::uint16_t>(2 + rng() % 2));
      }
      decode_with_one_code_reader(bytes, settings, {expected.data(), kWidth, kHeight});
      p.decode_frame(bytes);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), p.bitmap().begin())) << frame;
    }
  }
}

TEST(PicturePipeline, StoppedBitstreamKeepsLaterMacroblocks) {
  MdecBitWriter first, second;
  put_flat_macroblock(first, 0, 0, dc_for_sample(200));
  put_flat_macroblock(first, 0, 0, dc_for_sample(200));
  put_flat_macroblock(second, 0, 0, dc_for_sample(150));  // the zero padding after it is an invalid code
  for (bool mmx : {false, true}) {
    PicturePipeline p = pipeline_for(16, 32, {.mmx = mmx});
    const auto before = decode(p, padded_frame(first, 1, 2));
    const auto after = decode(p, padded_frame(second, 1, 2));
    const std::size_t half = before.size() / 2;  // bottom-up: the second half is the top macroblock
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + half, before.begin())) << "mmx " << mmx;
    EXPECT_EQ(after[half], 150) << "mmx " << mmx;
  }
  PicturePipeline p = pipeline_for(16, 16, {});
  std::vector<std::uint8_t> small(p.buffer_size() - 1);
  EXPECT_FALSE(p.decode_frame_into(padded_frame(first, 1, 2), small, false));
}

}  // namespace
}  // namespace psx::reelix
