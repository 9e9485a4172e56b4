/*
 * Converts between pictures in memory and uncompressed Windows bitmap files. Writing checks that
 * the view lies inside its bytes, builds the complete file in a vector and only then opens the
 * path, so a rejected picture leaves an existing file untouched. Reading loads the whole file,
 * checks the header fields against its size and then copies the pixels into top-down rows without
 * padding. Row order is settled by choosing a row index on each side; the blue, green, red byte
 * order is the same in memory and file, so pixels are copied unchanged.
 */
#include "platform/image/bmp.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "formats/byte_order.h"

namespace psx::platform {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;
// 1 GiB; read_bmp() refuses larger files before allocating anything for them.
constexpr std::size_t kMaxReadSize = std::size_t{1} << 30;

std::size_t bytes_per_pixel(PixelLayout layout) { return layout == PixelLayout::Bgr24 ? 3 : 4; }

// The last row needs only its pixels, not a full stride, so a sub-rectangle at the end of a larger
// buffer passes. For 2 × 2 pixels of 4 bytes with stride 100, 108 bytes are enough.
bool fits_in_its_bytes(const PictureView& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(picture.width) * bytes_per_pixel(picture.layout);
  if (picture.stride < row_bytes) return false;
  const auto rows_before_last = static_cast<std::uint64_t>(picture.height - 1);
  return rows_before_last * picture.stride + row_bytes <= picture.bytes.size();
}

}  // namespace

// `file` is replaced only after both checks pass; on InvalidPicture it keeps its former contents.
BmpWriteResult encode_bmp24(const PictureView& picture, std::vector<std::uint8_t>& file) {
  if (!fits_in_its_bytes(picture)) return BmpWriteResult::InvalidPicture;
  const std::size_t out_stride = bmp_row_stride(picture.width);
  const std::uint64_t image_size =
      static_cast<std::uint64_t>(out_stride) * static_cast<std::uint64_t>(picture.height);
  // The header stores the file size in 32 bits, so the sum is formed in 64 bits and compared
  // before any narrowing.
  if (image_size + kBmpHeadersSize > std::numeric_limits<std::uint32_t>::max()) {
    return BmpWriteResult::InvalidPicture;
  }

  // The zero fill also supplies the reserved header fields and the row padding, which nothing
  // below writes. A row 5 pixels wide has 15 bytes of colour and a stride of 16, leaving one zero
  // byte.
  file.assign(kBmpHeadersSize + static_cast<std::size_t>(image_size), 0);
  std::uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  write_le32(h + 2, static_cast<std::uint32_t>(file.size()));
  write_le32(h + 10, static_cast<std::uint32_t>(kBmpHeadersSize));
  std::uint8_t* info = h + kFileHeaderSize;
  write_le32(info + 0, static_cast<std::uint32_t>(kInfoHeaderSize));
  write_le32(info + 4, static_cast<std::uint32_t>(picture.width));
  write_le32(info + 8, static_cast<std::uint32_t>(picture.height));  // positive: bottom-up
  write_le16(info + 12, 1);
  write_le16(info + 14, 24);
  write_le32(info + 16, kUncompressed);
  write_le32(info + 20, static_cast<std::uint32_t>(image_size));
  // Resolution, colours used and important colours stay 0.

  const std::size_t in_pixel = bytes_per_pixel(picture.layout);
  const auto height = static_cast<std::size_t>(picture.height);
  for (std::size_t file_row = 0; file_row < height; ++file_row) {
    // File rows run from the bottom line up; so do the rows of a bottom-up source.
    const std::size_t source_row = picture.order == RowOrder::BottomUp ? file_row : height - 1 - file_row;
    const std::uint8_t* in = picture.bytes.data() + source_row * picture.stride;
    std::uint8_t* out = file.data() + kBmpHeadersSize + file_row * out_stride;
    // `in` advances by the source pixel size, so the fourth byte of a 32-bit pixel is skipped.
    for (int x = 0; x < picture.width; ++x, in += in_pixel, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return BmpWriteResult::Ok;
}

BmpWriteResult write_bmp24(const std::filesystem::path& path, const PictureView& picture) {
  std::vector<std::uint8_t> file;
  if (const BmpWriteResult encoded = encode_bmp24(picture, file); encoded != BmpWriteResult::Ok) {
    return encoded;
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return BmpWriteResult::IoError;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // Closed on its own line so that a failed write still releases the handle.
  const bool closed = std::fclose(out) == 0;  // a full disk may show only here
  if (written && closed) return BmpWriteResult::Ok;
  // Remove the half-written picture, but only an ordinary file: the path may name a device
  // or a link, which are not ours to delete.
  std::error_code ignored;
  // symlink_status() looks at the path itself and does not follow a link, so a link is not taken
  // for the regular file it points to.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored))) {
    std::filesystem::remove(path, ignored);
  }
  return BmpWriteResult::IoError;
}

// For width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27. The vector's at() throws past the
// end of the buffer, but x must be below `width`: x = 4, y = 0 would give the first pixel of the
// next row.
std::array<std::uint8_t, 3> BmpPicture::pixel(int x, int y) const {
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  return {bgr.at(at), bgr.at(at + 1), bgr.at(at + 2)};
}

// The view borrows `bgr`, so it is valid only while this picture lives and the vector is not
// resized or reassigned.
PictureView BmpPicture::view() const {
  return PictureView{
      bgr, width, height, static_cast<std::size_t>(width) * 3, PixelLayout::Bgr24, RowOrder::TopDown};
}

BmpReadResult decode_bmp(std::span<const std::uint8_t> file, BmpPicture& picture) {
  // 18 bytes cover the file header and the size field that starts the information header, the only
  // parts read before the next size check.
  if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return BmpReadResult::Malformed;
  const std::uint8_t* h = file.data();
  const std::uint32_t pixel_offset = read_le32(h + 10);
  const std::uint32_t info_size = read_le32(h + kFileHeaderSize);
  if (info_size < kInfoHeaderSize) {
    // 12 is the old core header: a bitmap, just not one we read.
    return info_size == 12 ? BmpReadResult::Unsupported : BmpReadResult::Malformed;
  }
  // With at least 40 header bytes now known to be present, the fixed fields below can be read. The
  // sum is 64-bit, so a huge `info_size` cannot wrap.
  if (kFileHeaderSize + static_cast<std::uint64_t>(info_size) > file.size()) return BmpReadResult::Malformed;
  const std::uint8_t* info = h + kFileHeaderSize;
  const auto width = static_cast<std::int32_t>(read_le32(info + 4));
  const auto raw_height = static_cast<std::int32_t>(read_le32(info + 8));
  const std::uint16_t planes = read_le16(info + 12);
  const std::uint16_t bits = read_le16(info + 14);
  const std::uint32_t compression = read_le32(info + 16);

  // The smallest 32-bit height is refused because its magnitude does not fit the `int` that stores
  // the height.
  if (width <= 0 || raw_height == 0 || raw_height == std::numeric_limits<std::int32_t>::min() ||
      planes != 1) {
    return BmpReadResult::Malformed;
  }
  if ((bits != 24 && bits != 32) || compression != kUncompressed) return BmpReadResult::Unsupported;

  const bool top_down = raw_height < 0;
  const std::uint64_t height = top_down ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(raw_height))
                                        : static_cast<std::uint64_t>(raw_height);
  const std::uint64_t in_pixel = bits / 8;
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which round up to 3
  // words, or 12 bytes.
  const std::uint64_t in_stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  // The order matters: the offset is compared with the file size first, so the unsigned
  // subtraction cannot wrap. A positive width makes `in_stride` at least 4, so the divisor is
  // never zero.
  if (pixel_offset < kFileHeaderSize + kInfoHeaderSize || pixel_offset > file.size() ||
      height > (file.size() - pixel_offset) / in_stride) {  // division: no overflow
    return BmpReadResult::Malformed;
  }

  // The picture is changed only from here on, after every check. Its rows are no longer than the
  // file's, so the allocation is bounded by the size of the file.
  picture.width = width;
  picture.height = static_cast<int>(height);
  const std::size_t out_stride = static_cast<std::size_t>(width) * 3;
  picture.bgr.assign(out_stride * height, 0);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint64_t file_row = top_down ? y : height - 1 - y;
    const std::uint8_t* in = file.data() + pixel_offset + file_row * in_stride;
    std::uint8_t* out = picture.bgr.data() + y * out_stride;
    for (std::int32_t x = 0; x < width; ++x, in += in_pixel, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return BmpReadResult::Ok;
}

BmpReadResult read_bmp(const std::filesystem::path& path, BmpPicture& picture) {
  // Opening at the end makes tellg() give the file size; the seekg(0) below is then needed before
  // reading.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return BmpReadResult::IoError;
  const std::streamoff size = in.tellg();
  if (size < 0) return BmpReadResult::IoError;
  if (static_cast<std::uint64_t>(size) > kMaxReadSize) return BmpReadResult::Unsupported;
  std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file.data()), size)) return BmpReadResult::IoError;
  // An empty file gets this far and is reported as Malformed by the minimum size check.
  return decode_bmp(file, picture);
}

}  // namespace psx::platform
