// Writes PlayStation TIM pictures (4, 8, 16 and 24 bits per pixel, with or without a
// colour table) for test fixtures and authoring. Pure functions over byte vectors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace psx::authoring {

// The pixel mode stored in bits 0-2 of the TIM flag word.
enum class TimMode : std::uint8_t { bpp4 = 0, bpp8 = 1, bpp16 = 2, bpp24 = 3 };

// Colour table block: `width` 16-bit colours per row, `height` rows, at (x, y) in frame memory.
struct TimClut {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint16_t> colours;  // width * height entries
};

// Image block as stored: rows of `width_units` 16-bit units, top row first.
struct TimImage {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width_units = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> data;  // width_units * 2 * height bytes
};

struct TimPicture {
  TimMode mode = TimMode::bpp16;
  std::optional<TimClut> clut;
  TimImage image;
};

enum class TimWriteError { none, clut_size_mismatch, image_size_mismatch, block_too_large };

// Serialises `picture` into `out` (replacing its contents). The block sizes must match
// the stated dimensions; nothing is padded or cut here.
TimWriteError encode_tim(const TimPicture& picture, std::vector<std::uint8_t>& out);

// Builders from pixels, rows top first; each row is padded to whole 16-bit units with zeros.
// 16-bit colours: red in bits 0-4, green 5-9, blue 10-14, bit 15 semi-transparency.
TimImage tim_image_from_colours(std::uint16_t width, std::uint16_t height,
                                std::span<const std::uint16_t> colours);
// 24-bit pixels as red, green, blue bytes.
TimImage tim_image_from_rgb(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgb);
// Colour-table indices; 4-bit pixels are packed two to a byte, the left pixel in the low nibble.
TimImage tim_image_from_indices(TimMode mode, std::uint16_t width, std::uint16_t height,
                                std::span<const std::uint8_t> indices);

// Writes the encoded picture to `path`; false with `error` set when encoding or writing fails.
bool write_tim_file(const std::string& path, const TimPicture& picture, std::string* error = nullptr);

}  // namespace psx::authoring
