// MDEC frame encoder: RGB picture -> colour conversion, forward DCT, quantisation and the
// variable-length bitstream of versions 2 and 3, with the 8-byte frame header.
//
// The transform is done once per picture (`TransformedPicture`); quantising and coding
// at a given quantiser scale is then cheap, so a size target can search the scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "authoring/rgb_picture.h"

namespace psx::authoring {

inline constexpr int kMinQuantiser = 1;
inline constexpr int kMaxQuantiser = 63;

// Versions 0-2 share one coding (10-bit DC); version 3 predicts DC with size codes.
inline bool valid_mdec_version(int version) { return version >= 0 && version <= 3; }
inline bool valid_quantiser(int q) { return q >= kMinQuantiser && q <= kMaxQuantiser; }

// A picture padded to whole macroblocks and transformed. Each block holds the 64
// dequantised coefficient values (raster order) the decoder should see, before the
// quantiser has been applied; blocks follow stream order (macroblock columns left to
// right, each top to bottom; Cr, Cb, Y0, Y1, Y2, Y3).
class TransformedPicture {
 public:
  static TransformedPicture from_rgb(const RgbPicture& picture);

  int width() const { return width_; }
  int height() const { return height_; }
  int macroblock_count() const { return mb_columns_ * mb_rows_; }
  const double* block(std::size_t index) const { return coefficients_.data() + index * 64; }

 private:
  int width_ = 0;
  int height_ = 0;
  int mb_columns_ = 0;
  int mb_rows_ = 0;
  std::vector<double> coefficients_;
};

struct EncodedFrame {
  std::vector<std::uint8_t> bytes;  // empty when the parameters were invalid
  int quantiser = 0;
  bool fits = true;  // false when even the coarsest scale exceeded the target
};

// Codes the picture at one quantiser scale (1..63). Returns an empty vector for an
// invalid version or scale.
std::vector<std::uint8_t> encode_mdec_frame(const TransformedPicture& picture, int quantiser, int version);

// Finds the finest quantiser scale whose frame takes at most `max_bytes`.
EncodedFrame encode_mdec_frame_to_fit(const TransformedPicture& picture, std::size_t max_bytes, int version);

// Convenience: transform and code in one call.
std::vector<std::uint8_t> encode_mdec_picture(const RgbPicture& picture, int quantiser, int version);

}  // namespace psx::authoring
