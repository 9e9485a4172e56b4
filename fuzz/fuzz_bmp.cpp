// The BMP reader: whatever it accepts must hold exactly its pixels.
#include <cstdint>

#include "platform/image/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx::platform;
  BmpPicture picture;
  if (decode_bmp({data, size}, picture) != BmpReadResult::Ok) return 0;
  if (picture.bgr.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) __builtin_trap();
  if (picture.width > 0 && picture.height > 0) picture.pixel(picture.width - 1, picture.height - 1);
  return 0;
}
