/*
 * Converts a movie sector's header between packed bytes and a struct, and counts the sectors
 * behind a RIFF header. Parsing and storing share the offsets 0 to 19, so the caller must supply
 * at least 20 bytes.
 */
#include "formats/sector.h"

#include <cstring>

namespace psx {

StrSectorHeader StrSectorHeader::parse(const std::uint8_t* user_data) {
  StrSectorHeader h;
  h.status = read_le16(user_data + 0);
  h.type = read_le16(user_data + 2);
  h.sector_index = read_le16(user_data + 4);
  h.sector_count = read_le16(user_data + 6);
  h.frame_number = read_le32(user_data + 8);
  h.frame_size = read_le32(user_data + 12);
  h.width = read_le16(user_data + 16);
  h.height = read_le16(user_data + 18);
  return h;
}

void StrSectorHeader::store(std::uint8_t* user_data) const {
  write_le16(user_data + 0, status);
  write_le16(user_data + 2, type);
  write_le16(user_data + 4, sector_index);
  write_le16(user_data + 6, sector_count);
  write_le32(user_data + 8, frame_number);
  write_le32(user_data + 12, frame_size);
  write_le16(user_data + 16, width);
  write_le16(user_data + 18, height);
}

bool is_riff_header(std::span<const std::uint8_t> first_bytes) {
  return first_bytes.size() >= 4 && std::memcmp(first_bytes.data(), "RIFF", 4) == 0;
}

std::uint64_t riff_sector_count(std::uint64_t file_length) {
  // The subtraction below is unsigned, so a length of 43 would wrap to a huge count. A 2496-byte
  // file gives 2452 / 2352 = 1.
  if (file_length < kRiffHeaderSize) return 0;
  return (file_length - kRiffHeaderSize) / kRawSectorSize;
}

}  // namespace psx
