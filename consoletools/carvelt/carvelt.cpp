// CARVELT: converts a 15/16-bit or 24-bit TIM picture into an uncompressed Targa picture.
#include "consoletools/carvelt/carvelt.h"

#include <cstdint>
#include <cstdio>

#include "consoletools/common/banner.h"
#include "consoletools/common/byte_reader.h"
#include "consoletools/common/targa_writer.h"
#include "consoletools/common/tim_header.h"

namespace psx::consoletools {

// Prints the syntax and returns 0 unless exactly two names are given; failures return 1. The steps
// share one stream position: the ID is read first, then the header, and `write_targa` finds the
// rows by absolute offset.
int run_carvelt(int argc, const char* const* argv) {
  print_banner("CARVELT");
  if (argc != 3) {
    std::printf("SYNTAX: CARVELT Souce Destination\n\n");
    std::printf("  Converts 16 and 24 bit PSX standard images to Targa format.\n\n");
    return 0;
  }
  const char* source = argv[1];
  const char* destination = argv[2];
  OpenError error = OpenError::none;
  auto in = InputStream::open(source, &error);
  // Tested before `!in`, since the stream is empty in this case too and the general message would
  // hide the reason.
  if (error == OpenError::not_regular) {
    std::printf("ERROR: Not a regular file: %s\n\n", source);
    return 1;
  }
  if (!in) {
    std::printf("ERROR: Can not open source file: %s\n\n", source);
    return 1;
  }
  // Consumes the two bytes that `read_tim_header` expects to be behind it already.
  const std::uint16_t id = getlei(*in);
  std::printf("%s - ", source);
  // The high byte is ignored, so 0x0110 passes as well as 0x0010.
  if ((id & 0xFF) != kTimId) {
    std::printf("\n\nFile is not standard PSX image type.  Data could be RAW or other type\n");
    std::printf("Use either GLIMVEX to check type or DUNMERE to convert RAW data\n\n");
    return 1;
  }
  std::printf("Image Data file (TIM) recognized\n\n");
  const TimHeader tim = read_tim_header(*in);
  // Only modes 2 and 3 get past this switch, so `bits` is 16 or 24 below and the width division
  // never meets a zero.
  switch (tim.mode()) {
    case 0: std::printf("     UNSUPPORTED MODE: 4-bit (use PELLIMAR for this image)\n\n"); return 1;
    case 1: std::printf("     UNSUPPORTED MODE: 8-bit (use PELLIMAR for this image)\n\n"); return 1;
    case 2: std::printf("     MODE: 15/16-bit\n"); break;
    case 3: std::printf("     MODE: 24 bit\n"); break;
    default: std::printf("     MODE: Unknown\n"); return 1;
  }
  const int bits = tim_bits_per_pixel(tim.mode());
  // The division rounds down: 5 units at 24 bits are 80 / 24 = 3 pixels, or 9 bytes of a 10-byte
  // row.
  const std::uint32_t width = tim_width_pixels(tim.width_units, bits);
  std::printf("\n     Width (pixels): %u\n", width);
  std::printf("     Height (lines): %i\n", tim.height);

  // Rows follow each other at the TIM's own row length, which for 24-bit pictures can
  // exceed the pixels' bytes when the row was padded to whole 16-bit units.
  const PixelRows rows{.data_start = tim.pixel_offset,
                       .stride = std::uint64_t{tim.width_units} * 2,
                       .width = width,
                       .height = tim.height,
                       .depth = bits};
  // The stream must still be open here. A failure has already printed its own error line.
  const bool converted = write_targa(*in, source, destination, rows);
  in->close();
  if (!converted) return 1;
  std::printf("\n");
  return 0;
}

}  // namespace psx::consoletools
