// The SCSI command descriptor blocks the programs send, built in one place: opcodes by
// name, multi-byte fields big-endian. The emulated drive parses what these build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace psx::platform::cdrom {

namespace opcode {
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kRequestSense = 0x03;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kModeSelect6 = 0x15;
inline constexpr std::uint8_t kReadCapacity = 0x25;
inline constexpr std::uint8_t kRead10 = 0x28;
inline constexpr std::uint8_t kReadCd = 0xBE;
}  // namespace opcode

// READ CD byte 9: which fields of each sector come back.
namespace read_cd_fields {
inline constexpr std::uint8_t kWholeSector = 0xF8;           // sync, headers, user data, EDC/ECC: 2352
inline constexpr std::uint8_t kUserData = 0x10;              // Form 1: 2048
inline constexpr std::uint8_t kSubheaderAndUserData = 0x50;  // 8-byte subheader, then the user data
}  // namespace read_cd_fields

// MODE SELECT(6) byte 1: the parameter list is in page format.
inline constexpr std::uint8_t kModeSelectPageFormat = 0x10;

struct Cdb {
  std::array<std::uint8_t, 16> bytes{};
  std::uint8_t length = 0;  // 6, 10, 12 or 16

  std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
  bool operator==(const Cdb&) const = default;
};

Cdb test_unit_ready();
Cdb inquiry(std::uint8_t allocation_length);
Cdb read10(std::uint32_t lba, std::uint16_t blocks);
// `sectors` is a 24-bit field; `fields` is one of read_cd_fields (any sector type).
Cdb read_cd(std::uint32_t lba, std::uint32_t sectors, std::uint8_t fields);
Cdb mode_select6(std::uint8_t parameter_list_length);

// A MODE SELECT(6) parameter list with no mode page: the 4-byte header (block descriptor
// length 8) and one block descriptor with a density code and a 24-bit block length.
using ModeSelectList = std::array<std::uint8_t, 12>;
ModeSelectList block_descriptor_list(std::uint8_t density, std::uint32_t block_length);

}  // namespace psx::platform::cdrom
