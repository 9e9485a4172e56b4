/*
 * Converts bitmap and wave format headers to and from their little-endian byte layout and works
 * out the sizes that go in them. Fields are written and read one by one at fixed offsets, so
 * struct padding and the machine's byte order play no part. The parsers check only the length, not
 * whether the values make sense.
 */
#include "platform/avi/avi_format.h"

#include <cstdlib>
#include <limits>

#include "formats/byte_order.h"

namespace psx::platform {

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which round up to 4
// words, or 16 bytes. Widening before abs keeps the smallest 32-bit width defined, and a stride
// too large for 32 bits gives 0.
std::uint32_t BitmapInfoHeader::row_stride() const {
  const std::uint64_t bits =
      static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(width))) * bit_count;
  const std::uint64_t stride = (bits + 31) / 32 * 4;
  return stride > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(stride);
}

// The sign of the height is ignored. A 320 x 240 image of 24 bits has a stride of 960 and takes
// 230400 bytes; 0 means that the stride or the total did not fit.
std::uint32_t BitmapInfoHeader::frame_bytes() const {
  const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(height)));
  const std::uint64_t total = rows * row_stride();
  return total > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(total);
}

std::array<std::byte, BitmapInfoHeader::kSize> BitmapInfoHeader::to_bytes() const {
  std::array<std::byte, kSize> b{};
  write_le32(&b[0], kSize);
  write_le32(&b[4], static_cast<std::uint32_t>(width));
  write_le32(&b[8], static_cast<std::uint32_t>(height));
  write_le16(&b[12], planes);
  write_le16(&b[14], bit_count);
  write_le32(&b[16], compression);
  write_le32(&b[20], size_image);
  write_le32(&b[24], static_cast<std::uint32_t>(x_pels_per_meter));
  write_le32(&b[28], static_cast<std::uint32_t>(y_pels_per_meter));
  write_le32(&b[32], colors_used);
  write_le32(&b[36], colors_important);
  return b;
}

std::optional<BitmapInfoHeader> BitmapInfoHeader::parse(std::span<const std::byte> bytes) {
  // The first field holds the header's own size. A larger one is accepted, and what follows the
  // known fields is ignored.
  if (bytes.size() < kSize || read_le32(&bytes[0]) < kSize) return std::nullopt;
  BitmapInfoHeader h;
  h.width = static_cast<std::int32_t>(read_le32(&bytes[4]));
  h.height = static_cast<std::int32_t>(read_le32(&bytes[8]));
  h.planes = read_le16(&bytes[12]);
  h.bit_count = read_le16(&bytes[14]);
  h.compression = read_le32(&bytes[16]);
  h.size_image = read_le32(&bytes[20]);
  h.x_pels_per_meter = static_cast<std::int32_t>(read_le32(&bytes[24]));
  h.y_pels_per_meter = static_cast<std::int32_t>(read_le32(&bytes[28]));
  h.colors_used = read_le32(&bytes[32]);
  h.colors_important = read_le32(&bytes[36]);
  return h;
}

BitmapInfoHeader rgb24_header(std::int32_t width, std::int32_t height) {
  BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bit_count = 24;
  // Computed last, since frame_bytes reads the width, height and bit count set above.
  h.size_image = h.frame_bytes();
  return h;
}

std::array<std::byte, WaveFormatEx::kSize> WaveFormatEx::to_bytes() const {
  std::array<std::byte, kSize> b{};
  write_le16(&b[0], format_tag);
  write_le16(&b[2], channels);
  write_le32(&b[4], samples_per_second);
  write_le32(&b[8], average_bytes_per_second);
  write_le16(&b[12], block_align);
  write_le16(&b[14], bits_per_sample);
  write_le16(&b[16], extra_size);
  return b;
}

std::optional<WaveFormatEx> WaveFormatEx::parse(std::span<const std::byte> bytes) {
  if (bytes.size() < 16) return std::nullopt;  // the older 16-byte form has no extra size
  WaveFormatEx w;
  w.format_tag = read_le16(&bytes[0]);
  w.channels = read_le16(&bytes[2]);
  w.samples_per_second = read_le32(&bytes[4]);
  w.average_bytes_per_second = read_le32(&bytes[8]);
  w.block_align = read_le16(&bytes[12]);
  w.bits_per_sample = read_le16(&bytes[14]);
  // Input of 16 or 17 bytes is too short to hold this field, so it reads as 0.
  w.extra_size = bytes.size() >= kSize ? read_le16(&bytes[16]) : 0;
  return w;
}

WaveFormatEx pcm16_format(std::uint16_t channels, std::uint32_t samples_per_second) {
  WaveFormatEx w;
  w.format_tag = 1;
  w.channels = channels;
  w.samples_per_second = samples_per_second;
  w.bits_per_sample = 16;
  // Set before the byte rate, which uses it: two channels give 4 bytes per frame, and at 44100 Hz
  // that makes 176400 bytes per second.
  w.block_align = static_cast<std::uint16_t>(channels * 2);
  w.average_bytes_per_second = samples_per_second * w.block_align;
  return w;
}

}  // namespace psx::platform
