/*
 * Compares encoded TIM pictures byte for byte with hand-written ones, checks how the builders pack
 * and pad rows, and checks that blocks whose data does not fit their stated size are refused.
 */
#include "authoring/tim/tim_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace psx::authoring {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TimWriter, SixteenBitPictureWithColourTableHasBothBlocks) {
  const std::vector<std::uint16_t> colours = {0x801F, 0x03E0};
  TimPicture picture;
  picture.mode = TimMode::bpp16;
  picture.clut = TimClut{.x = 0, .y = 480, .width = 2, .height = 1, .colours = {0x1234, 0xABCD}};
  picture.image = tim_image_from_colours(2, 1, colours);
  // The builder leaves the position at (0, 0), so it is set afterwards; 320 is 0x0140 and shows up
  // as 0x40, 0x01.
  picture.image.x = 320;
  Bytes out;
  ASSERT_EQ(encode_tim(picture, out), TimWriteError::none);
  // Both block lengths are 16: 12 bytes of header and two 16-bit values. The flag 0x0A is mode 2
  // with the colour table bit 8.
  const Bytes expected = {0x10, 0,    0,    0,    0x0A, 0,    0,    0,  // id, flag: mode 2 + CLUT
                          16,   0,    0,    0,    0,    0,    0xE0, 0x01, 2, 0, 1, 0,  // CLUT block header
                          0x34, 0x12, 0xCD, 0xAB,                                      // colours
                          16,   0,    0,    0,    0x40, 0x01, 0,    0,    2, 0, 1, 0,  // image block header
                          0x1F, 0x80, 0xE0, 0x03};
  EXPECT_EQ(out, expected);
}

TEST(TimWriter, RowsArePaddedToWholeUnits) {
  // 3 pixels at 4 bits need 2 bytes = 1 unit; at 24 bits 9 bytes round up to 10.
  const TimImage packed = tim_image_from_indices(TimMode::bpp4, 3, 2, Bytes{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(packed.width_units, 1);
  // Indices 1, 2, 3 become 0x21 and 0x03: the left pixel is in the low nibble and the odd last one
  // leaves the high nibble 0. The second row starts on a new unit.
  EXPECT_EQ(packed.data, (Bytes{0x21, 0x03, 0x54, 0x06}));

  const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const TimImage deep = tim_image_from_rgb(3, 1, rgb);
  EXPECT_EQ(deep.width_units, 5);
  EXPECT_EQ(deep.data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));

  const TimImage bytes = tim_image_from_indices(TimMode::bpp8, 3, 1, Bytes{7, 8, 9});
  EXPECT_EQ(bytes.width_units, 2);
  EXPECT_EQ(bytes.data, (Bytes{7, 8, 9, 0}));
}

TEST(TimWriter, RefusesBlocksThatDisagreeWithTheirSize) {
  TimPicture picture;
  picture.image.width_units = 2;
  picture.image.height = 2;
  // 2 units * 2 bytes * 2 rows need 8 bytes, so 7 is one short.
  picture.image.data.assign(7, 0);
  Bytes out;
  EXPECT_EQ(encode_tim(picture, out), TimWriteError::image_size_mismatch);

  picture.image.data.assign(8, 0);
  // The image is now right and the table one colour short, so the encoder gets past its first
  // check and fails in the second. The output must still be empty.
  picture.clut = TimClut{.width = 16, .height = 1, .colours = std::vector<std::uint16_t>(15)};
  EXPECT_EQ(encode_tim(picture, out), TimWriteError::clut_size_mismatch);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace psx::authoring
