/*
 * Turns pictures into TIM files. The builders lay pixels out in rows of whole 16-bit units, the
 * encoder checks that each block's data matches its dimensions and then appends id, flag, optional
 * colour table and image in that order, and the file writer stores the resulting bytes. Values are
 * written low byte first by shifting, so the result does not depend on the host's byte order. The
 * position of an image and its colour table are left to the caller to set between building and
 * encoding.
 */
#include "authoring/tim/tim_writer.h"

#include <cstddef>
#include <fstream>
#include <limits>

namespace psx::authoring {
namespace {

constexpr std::uint32_t kTimId = 0x10;
// Bit 3 of the flag word, just above the mode in bits 0-2, so the two can be combined with OR.
constexpr std::uint32_t kClutFlag = 0x08;
constexpr std::size_t kBlockHeaderSize = 12;  // length, x, y, width, height

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_block_header(std::vector<std::uint8_t>& out, std::size_t payload, std::uint16_t x, std::uint16_t y,
                      std::uint16_t w, std::uint16_t h) {
  // The stored length covers the header as well: two colours are 4 bytes of payload and give 16.
  put32(out, static_cast<std::uint32_t>(kBlockHeaderSize + payload));
  put16(out, x);
  put16(out, y);
  put16(out, w);
  put16(out, h);
}

// Takes the header off the limit instead of adding it to the payload, so the test itself cannot
// overflow.
bool fits_block(std::size_t payload) {
  return payload <= std::numeric_limits<std::uint32_t>::max() - kBlockHeaderSize;
}

std::size_t row_bytes(int bits_per_pixel, std::uint16_t width) {
  const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits_per_pixel);
  // Rounds up to whole 16-bit units, then converts to bytes. Three 4-bit pixels are 12 bits, (12 +
  // 15) / 16 = 1 unit or 2 bytes; three 24-bit ones are 72 bits, 5 units or 10 bytes.
  return (bits + 15) / 16 * 2;
}

TimImage empty_image(std::size_t row_size, std::uint16_t height) {
  TimImage image;
  image.width_units = static_cast<std::uint16_t>(row_size / 2);
  image.height = height;
  // The zeros matter: they are the row padding, and the 4-bit packing ORs its nibbles into them.
  image.data.assign(row_size * height, 0);
  return image;
}

}  // namespace

TimWriteError encode_tim(const TimPicture& picture, std::vector<std::uint8_t>& out) {
  // Cleared before the checks, and nothing is appended until they have passed, so a refused
  // picture leaves `out` empty.
  out.clear();
  const TimImage& image = picture.image;
  // Widened before multiplying, so the product is not computed in int.
  const std::size_t image_bytes = static_cast<std::size_t>(image.width_units) * 2 * image.height;
  if (image.data.size() != image_bytes) return TimWriteError::image_size_mismatch;
  if (!fits_block(image_bytes)) return TimWriteError::block_too_large;

  // The enum's values are the mode bits themselves; renumbering them would change the files.
  std::uint32_t flag = static_cast<std::uint32_t>(picture.mode);
  if (picture.clut) {
    const TimClut& clut = *picture.clut;
    if (clut.colours.size() != static_cast<std::size_t>(clut.width) * clut.height)
      return TimWriteError::clut_size_mismatch;
    flag |= kClutFlag;
  }

  put32(out, kTimId);
  put32(out, flag);
  if (picture.clut) {
    const TimClut& clut = *picture.clut;
    put_block_header(out, clut.colours.size() * 2, clut.x, clut.y, clut.width, clut.height);
    for (std::uint16_t colour : clut.colours) put16(out, colour);
  }
  put_block_header(out, image_bytes, image.x, image.y, image.width_units, image.height);
  out.insert(out.end(), image.data.begin(), image.data.end());
  return TimWriteError::none;
}

// Pixels past the end of `colours` become 0 and surplus colours are ignored, so a short span is
// not read beyond its end. At 16 bits a row is always whole units and needs no padding.
TimImage tim_image_from_colours(std::uint16_t width, std::uint16_t height,
                                std::span<const std::uint16_t> colours) {
  TimImage image = empty_image(row_bytes(16, width), height);
  const std::size_t row = static_cast<std::size_t>(width) * 2;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t i = y * width + x;
      const std::uint16_t c = i < colours.size() ? colours[i] : 0;
      image.data[y * row + 2 * x] = static_cast<std::uint8_t>(c);
      image.data[y * row + 2 * x + 1] = static_cast<std::uint8_t>(c >> 8);
    }
  return image;
}

TimImage tim_image_from_rgb(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgb) {
  const std::size_t stride = row_bytes(24, width);
  TimImage image = empty_image(stride, height);
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t i = 0; i < row; ++i) {
      // The source rows are packed tight while the stored ones are padded. At 3 pixels wide the
      // second row is read from byte 9 and written from byte 10.
      const std::size_t src = y * row + i;
      image.data[y * stride + i] = src < rgb.size() ? rgb[src] : 0;
    }
  return image;
}

TimImage tim_image_from_indices(TimMode mode, std::uint16_t width, std::uint16_t height,
                                std::span<const std::uint8_t> indices) {
  // Only bpp4 is packed; any other mode is laid out as one byte per index.
  const bool packed = mode == TimMode::bpp4;
  const std::size_t stride = row_bytes(packed ? 4 : 8, width);
  TimImage image = empty_image(stride, height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t src = y * width + x;
      const std::uint8_t index = src < indices.size() ? indices[src] : 0;
      // An even x fills the low nibble and an odd x the high one. The mask drops index bits above
      // 15, which would otherwise spill into the neighbouring pixel.
      if (packed)
        image.data[y * stride + x / 2] |= static_cast<std::uint8_t>((index & 0x0F) << (x % 2 * 4));
      else
        image.data[y * stride + x] = index;
    }
  return image;
}

bool write_tim_file(const std::string& path, const TimPicture& picture, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (encode_tim(picture, bytes) != TimWriteError::none) {
    if (error) *error = "picture blocks do not match their dimensions";
    return false;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the one test below catches a failed open, write or
  // flush.
  file.close();
  if (!file) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace psx::authoring
