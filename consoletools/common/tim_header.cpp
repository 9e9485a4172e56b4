#include "consoletools/common/tim_header.h"

#include <algorithm>

namespace psx::consoletools {

TimHeader read_tim_header(InputStream& in) {
  constexpr std::uint64_t kFirstBlock = 8;  // after ID and flag words
  constexpr std::uint32_t kLengthField = 4;
  constexpr std::uint64_t kImageBlockHeader = 12;  // length, x, y, width, height
  TimHeader header;
  skip(in, 2);
  header.flag = getlei(in);
  skip(in, 2);
  std::uint64_t image_block = kFirstBlock;
  if (header.has_clut()) {
    header.clut_length = getleiw(in);
    // A length shorter than its own field cannot be right; step over the field alone.
    const std::uint32_t block = std::max(header.clut_length, kLengthField);
    skip(in, block - kLengthField);
    image_block += block;
  }
  skip(in, 8);
  header.width_units = getlei(in);
  header.height = getlei(in);
  header.pixel_offset = image_block + kImageBlockHeader;
  return header;
}

int tim_bits_per_pixel(int mode) {
  switch (mode) {
    case 0: return 4;
    case 1: return 8;
    case 2: return 16;
    case 3: return 24;
    default: return 0;
  }
}

}  // namespace psx::consoletools
