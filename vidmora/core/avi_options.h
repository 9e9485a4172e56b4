// "AVIOption": the compression options record kept between runs, 44 bytes of eleven
// 32-bit little-endian fields. Pointers of the original record have no meaning in a
// stored value; they are written as 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/byte_order.h"

namespace psx::vidmora {

inline constexpr std::size_t kAviOptionsSize = 44;

struct AviOptions {
  static constexpr std::uint32_t kDataRateSet = 2;
  static constexpr std::uint32_t kKeyFramesSet = 4;
  static constexpr std::uint32_t kValid = 8;

  std::uint32_t fcc_type = 0;
  std::uint32_t fcc_handler = 0;
  std::uint32_t key_frame_every = 4;
  std::uint32_t quality = 10000;
  std::uint32_t bytes_per_second = 307200;
  std::uint32_t flags = kDataRateSet | kKeyFramesSet | kValid;
  std::uint32_t format = 0;
  std::uint32_t format_size = 0;
  std::uint32_t parms = 0;
  std::uint32_t parms_size = 0;
  std::uint32_t interleave_every = 0;

  // "vids", "DIB ", 4, 10000, 307200, 0x0E, zeros.
  static AviOptions defaults();
  // A stored value is used when it is exactly 44 bytes with the valid flag; its
  // compressor state is then dropped.
  static std::optional<AviOptions> parse(std::span<const std::uint8_t> stored);
  std::array<std::uint8_t, kAviOptionsSize> bytes() const;

  // True when the compressor is not "DIB " (full frames).
  bool compressing() const;
};

inline constexpr std::uint32_t fourcc(const char (&t)[5]) { return read_le32(t); }

}  // namespace psx::vidmora
