#include "reelix/engine/picture_settings.h"

#include <cmath>

namespace psx::reelix {
namespace {

// Evaluated left to right in double, as the settings dialog's arithmetic is defined; an
// out-of-range product keeps its low 16 bits.
mdec::QuantMatrix gained_matrix(int setting) {
  mdec::QuantMatrix m{};
  for (std::size_t i = 0; i < m.size(); ++i) {
    const double p = std::trunc(static_cast<double>(mdec::kBaseQuant[i]) * (setting + 40) * 0.05);
    m[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(p));
  }
  return m;
}

}  // namespace

PictureMatrices picture_matrices(const PictureSettings& s) {
  PictureMatrices m;
  m.luma = gained_matrix(s.contrast);
  m.chroma = gained_matrix(s.color);
  m.luma_offset = static_cast<std::int16_t>(2 * s.bright + 128);
  return m;
}

}  // namespace psx::reelix
