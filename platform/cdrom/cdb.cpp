/*
 * Each builder fills a zeroed command block, so the bytes it does not set are sent as zero.
 */
#include "platform/cdrom/cdb.h"

#include "formats/byte_order.h"

namespace psx::platform::cdrom {

namespace {

Cdb with(std::uint8_t code, std::uint8_t length) {
  Cdb c;
  c.bytes[0] = code;
  c.length = length;
  return c;
}

}  // namespace

Cdb test_unit_ready() { return with(opcode::kTestUnitReady, 6); }

Cdb inquiry(std::uint8_t allocation_length) {
  Cdb c = with(opcode::kInquiry, 6);
  c.bytes[4] = allocation_length;
  return c;
}

Cdb read10(std::uint32_t lba, std::uint16_t blocks) {
  Cdb c = with(opcode::kRead10, 10);
  // Big-endian in bytes 2 to 5: address 16 becomes 00 00 00 10.
  write_be32(&c.bytes[2], lba);
  write_be16(&c.bytes[7], blocks);
  return c;
}

Cdb read_cd(std::uint32_t lba, std::uint32_t sectors, std::uint8_t fields) {
  Cdb c = with(opcode::kReadCd, 12);
  write_be32(&c.bytes[2], lba);
  // Bytes 6 to 8 hold the count, so it must stay below 2^24.
  write_be24(&c.bytes[6], sectors);
  c.bytes[9] = fields;
  return c;
}

Cdb mode_select6(std::uint8_t parameter_list_length) {
  Cdb c = with(opcode::kModeSelect6, 6);
  c.bytes[1] = kModeSelectPageFormat;
  c.bytes[4] = parameter_list_length;
  return c;
}

ModeSelectList block_descriptor_list(std::uint8_t density, std::uint32_t block_length) {
  ModeSelectList l{};
  l[3] = 8;  // block descriptor length
  l[4] = density;
  // The last three bytes of the descriptor: 2048 is stored as 00 08 00.
  write_be24(&l[9], block_length);
  return l;
}

}  // namespace psx::platform::cdrom
