/*
 * Checks the BMP encoder, decoder and file functions against pictures whose colours are computed
 * from pixel positions. Two helpers lay such a picture out with opposite row orders and different
 * pixel sizes, and one encodes a view and expects success. The writer tests then compare raw
 * bytes, or decode the result and compute the colours again. The reader tests start from a
 * hand-made or freshly encoded file and change its header or its length. Tests that touch the disk
 * share a fixture with a temporary folder.
 */
#include "platform/image/bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/byte_order.h"
#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

namespace fs = std::filesystem;

// A distinct colour for every pixel of the picture (x, y from the top-left).
std::array<std::uint8_t, 3> colour_at(int x, int y) {
  // The casts wrap modulo 256: x = 60 gives a third byte of 260 - 256 = 4. Colours still differ in
  // pictures up to 256 × 256, because the second byte alone fixes y and the third alone fixes x.
  return {static_cast<std::uint8_t>(10 * x + y), static_cast<std::uint8_t>(100 + y),
          static_cast<std::uint8_t>(200 + x)};
}

// The picture as a decoder leaves it: bottom-up 32-bit rows with room to spare.
std::vector<std::uint8_t> bottom_up_bgrx(int width, int height, std::size_t stride) {
  // The 0xEE fill stays in each pixel's fourth byte and in the spare bytes after each row, so an
  // encoder that copied either into the file would fail the byte comparisons.
  std::vector<std::uint8_t> buffer(stride * static_cast<std::size_t>(height), 0xEE);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto c = colour_at(x, y);
      std::uint8_t* p = buffer.data() + static_cast<std::size_t>(height - 1 - y) * stride + 4 * x;
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  }
  return buffer;
}

// Rows follow each other without padding, so the matching view has a stride of exactly 3 × width.
std::vector<std::uint8_t> top_down_bgr(int width, int height) {
  std::vector<std::uint8_t> buffer;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto c = colour_at(x, y);
      buffer.insert(buffer.end(), c.begin(), c.end());
    }
  }
  return buffer;
}

std::vector<std::uint8_t> encoded(const PictureView& view) {
  std::vector<std::uint8_t> file;
  // EXPECT rather than ASSERT, because an ASSERT can only be used in a function returning void.
  // After a failure the caller still goes on with whatever `file` holds.
  EXPECT_EQ(encode_bmp24(view, file), BmpWriteResult::Ok);
  return file;
}

TEST(BmpWriter, HeadersAndSizesAreExact) {
  struct Case {
    int width, height;
    std::size_t row_stride, file_size;
  };
  // Rows are padded to a multiple of 4 bytes: 320 pixels need 960 and no padding, 250 need 750 and
  // take 752, 1 needs 3 and takes 4, 3 need 9 and take 12. The 3 × 2 file is therefore 54 + 2 × 12
  // = 78 bytes.
  const Case cases[] = {
      {320, 224, 960, 215094},  // 54 + 224 × 960
      {250, 16, 752, 54 + 16 * 752},
      {1, 1, 4, 58},
      {3, 2, 12, 78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(bmp_row_stride(c.width), c.row_stride);
    const std::size_t stride = static_cast<std::size_t>(c.width) * 4;
    const auto pixels = bottom_up_bgrx(c.width, c.height, stride);
    const auto file = encoded({pixels, c.width, c.height, stride, PixelLayout::Bgrx32, RowOrder::BottomUp});
    // Must stop the test on a mismatch, since the checks below index up to byte 53 without looking
    // at the size again.
    ASSERT_EQ(file.size(), c.file_size);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(read_le32(&file[2]), c.file_size);
    EXPECT_EQ(read_le32(&file[6]), 0u);
    // Pixels start right after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(read_le32(&file[10]), 54u);
    EXPECT_EQ(read_le32(&file[14]), 40u);
    EXPECT_EQ(read_le32(&file[18]), static_cast<std::uint32_t>(c.width));
    // A positive height is what marks the rows as bottom-up in a BMP; a negative one would mean
    // top-down.
    EXPECT_EQ(read_le32(&file[22]), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(read_le16(&file[26]), 1);
    EXPECT_EQ(read_le16(&file[28]), 24);
    EXPECT_EQ(read_le32(&file[30]), 0u);
    EXPECT_EQ(read_le32(&file[34]), c.row_stride * c.height);
    // The four remaining info fields, two resolutions and two palette counts, are expected to be
    // zero.
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(read_le32(&file[at]), 0u) << at;
  }
}

TEST(BmpWriter, RowsRunBottomUpWhateverTheSourceOrder) {
  constexpr int kW = 3;
  constexpr int kH = 2;
  const auto bgrx = bottom_up_bgrx(kW, kH, 4 * kW);
  const auto bgr = top_down_bgr(kW, kH);
  const auto from_bgrx = encoded({bgrx, kW, kH, 4 * kW, PixelLayout::Bgrx32, RowOrder::BottomUp});
  const auto from_bgr = encoded({bgr, kW, kH, 3 * kW, PixelLayout::Bgr24, RowOrder::TopDown});
  // Equal files show that neither the source's row order nor its fourth byte per pixel leaks into
  // the output.
  EXPECT_EQ(from_bgrx, from_bgr);

  // First row in the file is the bottom line (y = 1), then padding to 12 bytes.
  const std::vector<std::uint8_t> expected_rows = {
      1, 101, 200, 11, 101, 201, 21, 101, 202, 0, 0, 0,  // bottom line
      0, 100, 200, 10, 100, 201, 20, 100, 202, 0, 0, 0,  // top line
  };
  // Skipping 54 bytes leaves the rows alone. The first triple is colour_at(0, 1) = 1, 101, 200,
  // and each row's 9 colour bytes are followed by 3 zeros.
  EXPECT_EQ(std::vector<std::uint8_t>(from_bgrx.begin() + 54, from_bgrx.end()), expected_rows);
}

TEST(BmpWriter, TakesAWindowOfALargerBuffer) {
  // A 5 × 3 picture at column 11, row 13 of a 16 × 16 bottom-up 32-bit buffer.
  constexpr int kBufW = 16;
  constexpr int kW = 5;
  constexpr int kH = 3;
  constexpr std::size_t kStride = 4 * kBufW;
  const auto full = bottom_up_bgrx(kBufW, 16, kStride);
  // 13 × 64 + 44 = 876, which leaves 1024 - 876 = 148 bytes. The window needs two full strides
  // plus one 20-byte row, also 148, so an encoder that demanded a whole stride for the last row
  // would refuse it.
  const std::size_t first = 13 * kStride + 4 * 11;
  const std::span<const std::uint8_t> window(full.data() + first, full.size() - first);
  std::vector<std::uint8_t> file;
  ASSERT_EQ(encode_bmp24({window, kW, kH, kStride, PixelLayout::Bgrx32, RowOrder::BottomUp}, file),
            BmpWriteResult::Ok);
  BmpPicture back;
  ASSERT_EQ(decode_bmp(file, back), BmpReadResult::Ok);
  ASSERT_EQ(back.width, kW);
  ASSERT_EQ(back.height, kH);
  // Memory rows 13..15 are picture lines 2..0 of the full buffer.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) EXPECT_EQ(back.pixel(x, y), colour_at(11 + x, y)) << x << "," << y;
  }
}

TEST(BmpWriter, RefusesPicturesOutsideTheirBytes) {
  // 64 bytes, exactly one 4 × 4 picture at 4 bytes per pixel. The 6 × 4 case below starts its last
  // row at 3 × 18 = 54 and would end at 72.
  const std::vector<std::uint8_t> bytes(4 * 4 * 4);
  struct Case {
    int width, height;
    std::size_t stride;
    PixelLayout layout;
  };
  const Case cases[] = {
      {0, 4, 16, PixelLayout::Bgrx32},  {4, 0, 16, PixelLayout::Bgrx32},
      {-1, 4, 16, PixelLayout::Bgrx32}, {4, 4, 12, PixelLayout::Bgrx32},  // stride shorter than a row
      {4, 5, 16, PixelLayout::Bgrx32},                                    // one row too many
      {6, 4, 18, PixelLayout::Bgr24},                                     // last row ends past the buffer
  };
  std::vector<std::uint8_t> file;
  for (const Case& c : cases) {
    EXPECT_EQ(encode_bmp24({bytes, c.width, c.height, c.stride, c.layout, RowOrder::TopDown}, file),
              BmpWriteResult::InvalidPicture)
        << c.width << "x" << c.height << " stride " << c.stride;
  }
  // A last row that ends exactly at the buffer's end is fine.
  EXPECT_EQ(encode_bmp24({bytes, 5, 4, 15, PixelLayout::Bgr24, RowOrder::TopDown}, file), BmpWriteResult::Ok);
}

class BmpFiles : public ::testing::Test {
 protected:
  const testsupport::TempDir dir_{"psx-bmp"};
  // Initialised from dir_, so it has to stay declared after it: members are constructed in
  // declaration order.
  const fs::path folder_ = dir_.path();
};

TEST_F(BmpFiles, WritesAndReadsBack) {
  // The stride is 1024 bytes for rows of 1000, so 24 spare bytes per row must be skipped when
  // writing.
  const auto pixels = bottom_up_bgrx(250, 7, 256 * 4);
  const fs::path path = folder_ / "OPEN.bmp";
  ASSERT_EQ(write_bmp24(path, {pixels, 250, 7, 256 * 4, PixelLayout::Bgrx32, RowOrder::BottomUp}),
            BmpWriteResult::Ok);
  EXPECT_EQ(fs::file_size(path), 54u + 7 * 752);
  BmpPicture back;
  ASSERT_EQ(read_bmp(path, back), BmpReadResult::Ok);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 250; ++x) ASSERT_EQ(back.pixel(x, y), colour_at(x, y)) << x << "," << y;
  }
  // What was read writes out the same file again.
  std::vector<std::uint8_t> again;
  ASSERT_EQ(encode_bmp24(back.view(), again), BmpWriteResult::Ok);
  std::ifstream in(path, std::ios::binary);
  // Comparing whole files also covers the headers and the row padding, which the pixel checks
  // above cannot see.
  EXPECT_EQ(again, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(BmpFiles, ReportsWhatCouldNotBeWritten) {
  const auto pixels = top_down_bgr(4, 4);
  const PictureView view{pixels, 4, 4, 12, PixelLayout::Bgr24, RowOrder::TopDown};
  EXPECT_EQ(write_bmp24(folder_ / "missing" / "a.bmp", view), BmpWriteResult::IoError);
  EXPECT_EQ(write_bmp24(folder_, view), BmpWriteResult::IoError);  // a folder is in the way
  if (fs::exists("/dev/full")) {  // a disk that is full; reached through a link of our own
    // The link lies in the test's own folder, so a writer that deleted its output after the error
    // would remove the link, and the check below would notice.
    fs::create_symlink("/dev/full", folder_ / "full.bmp");
    EXPECT_EQ(write_bmp24(folder_ / "full.bmp", view), BmpWriteResult::IoError);
    EXPECT_TRUE(fs::is_symlink(folder_ / "full.bmp"));  // neither the link nor the device removed
    EXPECT_TRUE(fs::exists("/dev/full"));
  }
  // A picture that is refused creates no file.
  EXPECT_EQ(write_bmp24(folder_ / "bad.bmp", {pixels, 4, 5, 12, PixelLayout::Bgr24, RowOrder::TopDown}),
            BmpWriteResult::InvalidPicture);
  // Five rows of 12 bytes need 60 but only 48 exist. The refusal has to come before the file is
  // created, or an empty one would be left here.
  EXPECT_FALSE(fs::exists(folder_ / "bad.bmp"));
  BmpPicture back;
  EXPECT_EQ(read_bmp(folder_ / "none.bmp", back), BmpReadResult::IoError);
}

TEST(BmpReader, ReadsTopDownAnd32BitFiles) {
  // 2 × 2, 32 bits, top-down (negative height), written by hand.
  std::vector<std::uint8_t> file(54 + 16, 0);
  file[0] = 'B';
  file[1] = 'M';
  write_le32(&file[2], 70);
  write_le32(&file[10], 54);
  write_le32(&file[14], 40);
  write_le32(&file[18], 2);
  // Stored as 0xFFFFFFFE, which the decoder must read as a signed number to see the top-down
  // order.
  write_le32(&file[22], static_cast<std::uint32_t>(-2));
  file[26] = 1;
  // Only the low byte of the 16-bit field is set; the high byte is already zero from the fill.
  file[28] = 32;
  const std::uint8_t rows[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  std::copy(std::begin(rows), std::end(rows), file.begin() + 54);
  BmpPicture picture;
  ASSERT_EQ(decode_bmp(file, picture), BmpReadResult::Ok);
  EXPECT_EQ(picture.pixel(0, 0), (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(picture.pixel(1, 1), (std::array<std::uint8_t, 3>{10, 11, 12}));

  // The same file bottom-up: rows swap.
  write_le32(&file[22], 2);
  // The rows are unchanged, but the second one in the file is now the top line, so pixel (0, 0)
  // becomes 7, 8, 9.
  ASSERT_EQ(decode_bmp(file, picture), BmpReadResult::Ok);
  EXPECT_EQ(picture.pixel(0, 0), (std::array<std::uint8_t, 3>{7, 8, 9}));
}

TEST(BmpReader, RefusesDamagedAndUnsupportedFiles) {
  const auto pixels = top_down_bgr(3, 2);
  // A valid 78-byte file. Each case alters a fresh copy of it in one place, which ties the
  // expected result to that one change.
  const auto good = encoded({pixels, 3, 2, 9, PixelLayout::Bgr24, RowOrder::TopDown});
  struct Case {
    const char* what;
    std::size_t at;       // field to change (or the size to cut the file to, when cut)
    std::uint32_t value;  // new 32-bit value
    bool cut;
    BmpReadResult expected;
  };
  // The extreme sizes probe the arithmetic: 0x80000000 has no positive counterpart in 32 bits, and
  // three bytes per pixel times 0x7FFFFFFF does not fit in 32 bits.
  const Case cases[] = {
      {"empty", 0, 0, true, BmpReadResult::Malformed},
      {"header cut", 30, 0, true, BmpReadResult::Malformed},
      {"pixels cut", good.size() - 1, 0, true, BmpReadResult::Malformed},
      {"not BM", 0, 0x4D42 + 1, false, BmpReadResult::Malformed},
      {"zero width", 18, 0, false, BmpReadResult::Malformed},
      {"negative width", 18, 0xFFFFFFFFu, false, BmpReadResult::Malformed},
      {"zero height", 22, 0, false, BmpReadResult::Malformed},
      {"most negative height", 22, 0x80000000u, false, BmpReadResult::Malformed},
      {"huge height", 22, 0x7FFFFFFFu, false, BmpReadResult::Malformed},
      {"huge width", 18, 0x7FFFFFFFu, false, BmpReadResult::Malformed},
      {"offset past end", 10, 0xFFFFFFF0u, false, BmpReadResult::Malformed},
      {"offset inside headers", 10, 20, false, BmpReadResult::Malformed},
      {"info size past end", 14, 0x10000, false, BmpReadResult::Malformed},
      {"core header", 14, 12, false, BmpReadResult::Unsupported},
      {"8 bits", 28, 8, false, BmpReadResult::Unsupported},
      {"run-length", 30, 1, false, BmpReadResult::Unsupported},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = good;
    // Tested before `at == 0`, because the "empty" case also has `at` 0 and there it means a
    // length.
    if (c.cut) {
      file.resize(c.at);
    } else if (c.at == 0) {
      // Only two bytes are replaced, as a 32-bit write at 0 would also overwrite half of the file
      // size field. 0x4D43 turns the mark into "CM".
      file[0] = static_cast<std::uint8_t>(c.value);
      file[1] = static_cast<std::uint8_t>(c.value >> 8);
    } else {
      write_le32(&file[c.at], c.value);
    }
    BmpPicture picture;
    EXPECT_EQ(decode_bmp(file, picture), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace psx::platform
