/*
 * Turns the compression options into their 44-byte stored record and back; parse() and bytes() go
 * through the same eleven fields in the same order, so a change to one needs the matching change
 * in the other.
 */
#include "vidmora/core/avi_options.h"

#include "formats/sector.h"

namespace psx::vidmora {

AviOptions AviOptions::defaults() {
  AviOptions o;
  o.fcc_type = fourcc("vids");
  o.fcc_handler = fourcc("DIB ");
  return o;
}

std::optional<AviOptions> AviOptions::parse(std::span<const std::uint8_t> stored) {
  if (stored.size() != kAviOptionsSize) return std::nullopt;
  std::uint32_t f[11];
  for (std::size_t i = 0; i < 11; ++i) f[i] = read_le32(stored.data() + 4 * i);
  // The flags are field 5, bytes 20 to 23. Without the valid bit the whole record is refused, not
  // repaired field by field.
  if (!(f[5] & kValid)) return std::nullopt;
  AviOptions o;
  o.fcc_type = f[0];
  o.fcc_handler = f[1];
  o.key_frame_every = f[2];
  o.quality = f[3];
  o.bytes_per_second = f[4];
  o.flags = f[5];
  o.format = f[6];
  o.format_size = f[7];
  o.parms = 0;
  o.parms_size = 0;
  o.interleave_every = f[10];
  return o;
}

std::array<std::uint8_t, kAviOptionsSize> AviOptions::bytes() const {
  const std::uint32_t f[11] = {fcc_type,        fcc_handler, key_frame_every, quality, bytes_per_second,
                               flags,           0,           format_size,     0,       parms_size,
                               interleave_every};
  std::array<std::uint8_t, kAviOptionsSize> b{};
  for (std::size_t i = 0; i < 11; ++i) write_le32(b.data() + 4 * i, f[i]);
  return b;
}

// The handler alone decides; flags, quality and data rate play no part.
bool AviOptions::compressing() const { return fcc_handler != fourcc("DIB "); }

}  // namespace psx::vidmora
