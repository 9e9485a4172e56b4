// Vidmora's frame decoder, both paths and all conversion modes: mode byte, size, frame.
#include <cstdint>
#include <vector>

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
  if (flags & 8) {
    // The 24-bit picture made straight from the colour conversion, bottom-up as the AVI's.
    const auto stride = static_cast<std::ptrdiff_t>(picture.width) * 3;
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(stride) *
                                  static_cast<std::size_t>(picture.height));
    const vidmora::BgrTarget target{bgr.data() + stride * (picture.height - 1), -stride, picture.width,
                                    picture.height};
    decoder.decode_frame(in.rest(), target);
    decoder.decode_frame(in.rest(), target);
    return 0;
  }
  decoder.decode_frame(in.rest());
  decoder.decode_frame(in.rest());  // the carried macroblock from the first frame
  return 0;
}
