// Vidmora's frame decoder, both paths and all conversion modes: mode byte, size, frame.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "vidmora/core/frame_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  const std::uint8_t gamma = in.u8();
  const fuzz::PictureSize picture = fuzz::read_picture_size(in);
  const auto path = (flags & 1) ? vidmora::DecodePath::Mmx : vidmora::DecodePath::Integer;
  const auto mode = static_cast<vidmora::ConvertMode>((flags >> 1) % 3);
  vidmora::FrameDecoder decoder(picture.width, picture.height, path, mode);
  decoder.set_gamma(vidmora::make_gamma_table(1 + gamma));
  decoder.decode_frame(in.rest());
  decoder.decode_frame(in.rest());  // the carried macroblock from the first frame
  return 0;
}
