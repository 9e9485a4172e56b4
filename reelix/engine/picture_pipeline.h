// Reelix's decoding of one compressed frame into the picture the view shows, in all its
// variants: the macroblock pipeline or Fine Mode (chroma interpolated across the whole
// picture), 32-bit bottom-up BGRX output or packed YUY2 for an overlay, and the plain
// integer steps or the accelerated ones (fast IDCT with the brightness offset, table
// colour conversion). Entropy decoding and dequantisation are shared by all of them.
//
// Output layouts (row stride W16 x 4 bytes in both):
// - BGRX: bottom-up, 4 bytes per pixel; the plain path leaves the fourth byte as it was,
//   the accelerated path writes 0.
// - YUY2: top-down, Y0 U Y1 V per pixel pair, each line using W16 x 2 bytes.
// When a bitstream stops early, macroblocks not reached keep what the buffer held.
//
// Not thread-safe: one pipeline per document, used from the thread that displays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/mdec_decoder.h"
#include "reelix/engine/picture_settings.h"
#include "reelix/engine/pipeline_kernels.h"

namespace psx::reelix {

struct PipelineFlags {
  bool fine = false;    // Fine Mode
  bool packed = false;  // YUY2 output for an overlay
  bool mmx = false;     // the accelerated steps (fixed at start-up by the processor check)
};

class PicturePipeline {
 public:
  explicit PicturePipeline(const PipelineKernels& kernels = pipeline_kernels());

  void apply_settings(const PictureSettings& settings);
  const PictureSettings& settings() const { return settings_; }
  const PictureMatrices& matrices() const { return matrices_; }

  PipelineFlags flags;

  // The movie's picture size W x H (each 1..640 x 1..480 in practice); the buffers are
  // W16 x H16, the size rounded up to multiples of 16. Clears the bitmap.
  void set_picture_size(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int width16() const { return width16_; }
  int height16() const { return height16_; }
  std::size_t stride() const { return static_cast<std::size_t>(width16_) * 4; }
  std::size_t buffer_size() const { return stride() * static_cast<std::size_t>(height16_); }

  // The pipeline's own output buffer, which the view paints.
  std::span<const std::uint8_t> bitmap() const { return bitmap_; }
  std::span<std::uint8_t> bitmap() { return bitmap_; }

  // Decodes into bitmap() with the current flags.
  void decode_frame(std::span<const std::uint8_t> frame);
  // Decodes into `out` (at least buffer_size() bytes) with the current flags except that
  // packed output is `packed`; the exports decode to BGRX this way whatever the view uses.
  // Returns false, writing nothing, when `out` is too small.
  bool decode_frame_into(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out, bool packed);

 private:
  struct Planes {
    std::vector<std::uint8_t> luma, cr, cb;  // W16 x H16, top-down picture lines
  };

  void decode_macroblocks(std::span<const std::uint8_t> frame, std::uint8_t* out, bool packed);
  void place_macroblock(const mdec::MacroblockSamples& mb, std::uint8_t* out, bool packed, int mb_x,
                        int mb_y);
  void interpolate_planes();
  void convert_planes(std::uint8_t* out) const;
  void average_packed_chroma_lines(std::uint8_t* out) const;
  void fix_up_width(std::uint8_t* out, bool packed) const;

  const PipelineKernels& kernels_;
  const ColourTables& tables_;
  PictureSettings settings_;
  PictureMatrices matrices_;
  int width_ = 0;
  int height_ = 0;
  int width16_ = 0;
  int height16_ = 0;
  std::vector<std::uint8_t> bitmap_;
  Planes planes_;
  std::vector<std::uint8_t> stream_;  // the frame's bitstream for the accelerated path's reader
};

// Packed output of one macroblock: 16 lines of 8 pairs Y0 U Y1 V, top-down from byte
// 16 x mb_y x stride + 32 x mb_x.
void write_yuy2_macroblock(const mdec::MacroblockSamples& mb, std::uint8_t* out, std::size_t stride, int mb_x,
                           int mb_y);

}  // namespace psx::reelix
