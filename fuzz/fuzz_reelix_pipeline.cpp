// Reelix's picture pipeline in all its variants: flags, picture size, then one frame.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "reelix/engine/picture_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  const fuzz::PictureSize picture = fuzz::read_picture_size(in);
  reelix::PicturePipeline pipeline;
  // Bits 0 to 2 each turn on one variant; 0x07 gives all three together.
  pipeline.flags = {.fine = (flags & 1) != 0, .packed = (flags & 2) != 0, .mmx = (flags & 4) != 0};
  // With bit 3 set, six more bytes follow the picture size. Braced initialisers run left to right,
  // so they fill contrast, color and bright in that order, and the frame starts after them.
  if (flags & 8) {
    pipeline.apply_settings({.contrast = static_cast<std::int16_t>(in.u16()),
                             .color = static_cast<std::int16_t>(in.u16()),
                             .bright = static_cast<std::int16_t>(in.u16())});
  }
  pipeline.set_picture_size(picture.width, picture.height);
  pipeline.decode_frame(in.rest());
  return 0;
}
