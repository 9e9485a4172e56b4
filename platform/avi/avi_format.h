// The small records an AVI file is built from: four-character codes, the 40-byte bitmap
// information header (video format) and the 18-byte wave format (audio format), each
// with one function to lay it out in bytes and one to read it back with bounds checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/byte_order.h"

namespace psx::platform {

struct FourCC {
  std::array<char, 4> chars{};

  constexpr FourCC() = default;
  constexpr FourCC(const char (&text)[5]) : chars{text[0], text[1], text[2], text[3]} {}
  static constexpr FourCC from_u32(std::uint32_t v) {
    FourCC f;
    write_le32(f.chars.data(), v);
    return f;
  }
  static constexpr FourCC from_chars(char a, char b, char c, char d) {
    FourCC f;
    f.chars = {a, b, c, d};
    return f;
  }
  // The value as stored little-endian in a file: first character in the low byte.
  constexpr std::uint32_t value() const { return read_le32(chars.data()); }
  bool is_zero() const { return value() == 0; }
  std::string str() const { return std::string(chars.data(), 4); }
  friend constexpr bool operator==(const FourCC&, const FourCC&) = default;
};

inline constexpr FourCC kDibHandler{"DIB "};  // full frames, no compression

// BITMAPINFOHEADER. Positive height: bottom-up rows.
struct BitmapInfoHeader {
  static constexpr std::size_t kSize = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = 0;  // 0: uncompressed RGB; else a four-character code
  std::uint32_t size_image = 0;
  std::int32_t x_pels_per_meter = 0;
  std::int32_t y_pels_per_meter = 0;
  std::uint32_t colors_used = 0;
  std::uint32_t colors_important = 0;

  // Bytes of one uncompressed row: rows are padded to whole 32-bit words.
  std::uint32_t row_stride() const;
  // Bytes of one uncompressed frame; 0 when the size does not fit 32 bits.
  std::uint32_t frame_bytes() const;

  std::array<std::byte, kSize> to_bytes() const;
  static std::optional<BitmapInfoHeader> parse(std::span<const std::byte> bytes);
};

// The uncompressed 24-bit header the exports build for a W x H picture.
BitmapInfoHeader rgb24_header(std::int32_t width, std::int32_t height);

// WAVEFORMATEX with cbSize, as an AVI audio stream stores it.
struct WaveFormatEx {
  static constexpr std::size_t kSize = 18;
  std::uint16_t format_tag = 1;  // PCM
  std::uint16_t channels = 2;
  std::uint32_t samples_per_second = 44100;
  std::uint32_t average_bytes_per_second = 176400;
  std::uint16_t block_align = 4;
  std::uint16_t bits_per_sample = 16;
  std::uint16_t extra_size = 0;

  std::array<std::byte, kSize> to_bytes() const;
  static std::optional<WaveFormatEx> parse(std::span<const std::byte> bytes);
};

// 16-bit PCM with block align and byte rate derived from channels and rate.
WaveFormatEx pcm16_format(std::uint16_t channels, std::uint32_t samples_per_second);

}  // namespace psx::platform
