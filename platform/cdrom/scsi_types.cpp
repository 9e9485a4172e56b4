/*
 * Builds command blocks and converts sense data between a SenseCode and its byte layout.
 * fixed_sense() writes the fixed format, while parse() also reads the descriptor format.
 */
#include "platform/cdrom/scsi_types.h"

#include <algorithm>

namespace psx::platform::cdrom {

void ScsiRequest::set_cdb(std::initializer_list<std::uint8_t> bytes) {
  // Clears bytes left from a longer earlier command; a list of more than 16 bytes is cut.
  cdb.fill(0);
  const std::size_t n = std::min(bytes.size(), cdb.size());
  std::copy_n(bytes.begin(), n, cdb.begin());
  cdb_length = static_cast<std::uint8_t>(n);
}

void ScsiRequest::set_cdb(const Cdb& command) {
  cdb = command.bytes;
  cdb_length = command.length;
}

namespace sense {

std::array<std::uint8_t, kFixedSenseLength> fixed_sense(SenseCode code) {
  std::array<std::uint8_t, kFixedSenseLength> bytes{};
  bytes[0] = 0x70;  // current error, fixed format
  bytes[2] = static_cast<std::uint8_t>(code.key & 0x0F);
  // Counts the bytes after byte 7: 18 - 8 = 10.
  bytes[7] = kFixedSenseLength - 8;  // additional sense length
  bytes[12] = code.asc;
  bytes[13] = code.ascq;
  return bytes;
}

SenseCode parse(std::span<const std::uint8_t> s) {
  if (s.empty()) return {};
  // Bit 7 is not part of the response code, so 0xF0 is read as 0x70.
  const std::uint8_t response = s[0] & 0x7F;
  auto at = [&](std::size_t i) -> std::uint8_t { return i < s.size() ? s[i] : 0; };
  if (response == 0x72 || response == 0x73) {  // descriptor format
    return {static_cast<std::uint8_t>(at(1) & 0x0F), at(2), at(3)};
  }
  return {static_cast<std::uint8_t>(at(2) & 0x0F), at(12), at(13)};
}

}  // namespace sense
}  // namespace psx::platform::cdrom
