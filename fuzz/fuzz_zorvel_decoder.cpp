// Zorvel's two decoders into the window bitmap: decoder and line doubling, size, frame.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.u8();
  const fuzz::PictureSize picture = fuzz::read_picture_size(in);
  // Bit 1 asks for line doubling. The bitmap is sized from this geometry and the decode below gets
  // the same one, so the two must not come apart; the target is made once the bitmap exists.
  const auto geometry = zorvel::PictureGeometry::from_size(picture.width, picture.height, (flags & 2) != 0);
  zorvel::WindowBitmap bitmap;
  bitmap.create(geometry);
  zorvel::BitmapTarget target(bitmap);
  const zorvel::FrameDecoder decoder((flags & 1) ? zorvel::DecoderKind::Mmx : zorvel::DecoderKind::Integer);
  zorvel::decode_frame(decoder, in.rest(), geometry, target);
  return 0;
}
