// The three picture settings and what they do to decoding: gains of the luma and chroma
// matrices and the luma level of the accelerated path.
#pragma once

#include <cstdint>

#include "formats/mdec_decoder.h"

namespace psx::reelix {

// Profile keys "contrast", "color", "bright"; the dialog offers -40..40, 0 is neutral.
struct PictureSettings {
  std::int16_t contrast = 0;
  std::int16_t color = 0;
  std::int16_t bright = 0;
  bool operator==(const PictureSettings&) const = default;
};

struct PictureMatrices {
  mdec::QuantMatrix luma;          // MY[i] = trunc(q[i] x (contrast + 40) x 0.05)
  mdec::QuantMatrix chroma;        // MC[i] = trunc(q[i] x (color + 40) x 0.05)
  std::int16_t luma_offset = 128;  // 2 x bright + 128; only the accelerated IDCT adds it
};

PictureMatrices picture_matrices(const PictureSettings& settings);

}  // namespace psx::reelix
