// The reference MDEC decoder: a picture size, then one compressed frame.
#include <cstdint>

#include "formats/mdec_decoder.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  const fuzz::PictureSize picture = fuzz::read_picture_size(in);
  const auto frame = in.rest();
  mdec::ReferenceDecoder decoder(picture.width, picture.height);
  decoder.decode_frame(frame);
  decoder.decode_frame(frame);  // again over the first frame's pixels
  int width = 0, height = 0;
  mdec::picture_size_from_macroblocks(mdec::count_macroblocks(frame, frame.size()), width, height);
  return 0;
}
