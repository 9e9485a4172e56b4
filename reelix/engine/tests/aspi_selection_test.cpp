/*
 * Drives AspiSelection against an emulated host adapter and drive, and checks both ends of each
 * command: the request block it filled in and the command bytes the drive logged. Further tests
 * cover the adapter queries, a missing library, failing commands and commands that never finish.
 * Each test builds its own rig, so selection settings, injected faults and the drive's log do not
 * carry over from one to the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "reelix/engine/tests/cd_rig.h"

namespace psx::reelix {
namespace {

using testing::CdRig;
using B = AspiRequestBlock;

std::vector<std::vector<std::uint8_t>> small_disc() {
  authoring::DiscImageBuilder b;
  b.add_file("/A.TXT", std::vector<std::uint8_t>(100, 7));
  return testing::bin_sectors(b);
}

TEST(AspiSelection, EachCommandFillsTheRequestBlockAndCdb) {
  struct Case {
    const char* name;
    // The buffer is offered to every case, but MODE SELECT and TEST UNIT READY ignore it: one
    // sends its own 12-byte list and the other transfers no data.
    std::function<std::uint8_t(AspiSelection&, std::span<std::uint8_t>)> send;
    std::uint8_t flags;
    std::uint32_t buffer_length;
    std::vector<std::uint8_t> cdb;
  };
  const std::vector<Case> cases = {
      {"READ(10)",
       [](AspiSelection& a, auto buf) { return a.read10(buf, 2048, 0x10, 1); },
       0x48,
       2048,
       {0x28, 0, 0, 0, 0, 0x10, 0, 0, 1, 0}},
      {"read sectors, raw mode 0",
       [](AspiSelection& a, auto buf) {
         // Raw mode 0 must produce the same kind of command as a direct READ(10), opcode 0x28 with
         // 2048 bytes per sector.
         a.raw_mode = 0;
         return a.read_sectors(buf, 2048, 0x11, 1);
       },
       0x48,
       2048,
       {0x28, 0, 0, 0, 0, 0x11, 0, 0, 1, 0}},
      {"read sectors, raw mode 1",
       [](AspiSelection& a, auto buf) {
         // Raw mode 1 switches to READ CD, opcode 0xBE, with 0xF8 in byte 9 to ask for whole
         // sectors; two of them need 4704 bytes.
         a.raw_mode = 1;
         return a.read_sectors(buf, 2 * 2352, 0x12, 2);
       },
       0x48,
       2 * 2352,
       {0xBE, 0, 0, 0, 0, 0x12, 0, 0, 2, 0xF8, 0, 0}},
      {"READ CD user data",
       [](AspiSelection& a, auto buf) { return a.read_cd(buf, 2048, 0x10, 1, 0x10); },
       0x48,
       2048,
       {0xBE, 0, 0, 0, 0, 0x10, 0, 0, 1, 0x10, 0, 0}},
      {"INQUIRY",
       [](AspiSelection& a, auto buf) { return a.inquiry(buf); },
       0x48,
       32,
       {0x12, 0, 0, 0, 0x20, 0}},
      {"MODE SELECT",
       [](AspiSelection& a, auto) { return a.mode_select(block_size_list(true, false)); },
       0x50,
       12,
       {0x15, 0x10, 0, 0, 0x0C, 0}},
      {"TEST UNIT READY",
       [](AspiSelection& a, auto) { return a.test_unit_ready(); },
       0x00,
       0,
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A new rig for each case keeps raw_mode at its default and lets the log check below expect
    // exactly one command.
    CdRig rig;
    rig.insert(small_disc());
    std::vector<std::uint8_t> buffer(2 * 2352);
    EXPECT_EQ(c.send(rig.aspi, buffer), kStatusCompleted) << c.name;
    const auto block = rig.aspi.last_request();
    EXPECT_EQ(block[B::kCommand], 2) << c.name;
    EXPECT_EQ(block[B::kStatus], 1) << c.name;
    EXPECT_EQ(block[B::kHostAdapter], rig.host) << c.name;
    EXPECT_EQ(block[B::kFlags], c.flags) << c.name;
    // The block stores this length low byte first, while the command bytes carry sector address
    // and count high byte first.
    EXPECT_EQ(read_le32(block.data() + B::kBufferLength), c.buffer_length) << c.name;
    EXPECT_EQ(block[B::kSenseLength], 128) << c.name;
    EXPECT_EQ(block[B::kCdbLength], c.cdb.size()) << c.name;
    EXPECT_TRUE(std::equal(c.cdb.begin(), c.cdb.end(), block.begin() + B::kCdb)) << c.name;
    // Must be an ASSERT, since the next line indexes the first log entry.
    ASSERT_EQ(rig.drive->log().size(), 1u) << c.name;
    EXPECT_EQ(rig.drive->log()[0].cdb, c.cdb) << c.name;
  }
}

TEST(AspiSelection, TargetAndLunGoIntoTheBlockButTestUnitReadyLeavesLunZero) {
  CdRig rig;
  auto adapter = std::make_unique<platform::cdrom::EmulatedHostAdapter>();
  // The pointer is taken before the adapter moves into the manager, which keeps the drive alive
  // for the rest of the test.
  auto* drive = adapter->add_drive_at(2, 3);
  const std::uint8_t host = rig.manager.add_adapter(std::move(adapter));
  rig.aspi.host_adapter = host;
  rig.aspi.target = 2;
  rig.aspi.lun = 3;
  std::vector<std::uint8_t> buffer(32);
  EXPECT_EQ(rig.aspi.inquiry(buffer), kStatusCompleted);
  EXPECT_EQ(drive->log().size(), 1u);
  EXPECT_EQ(rig.aspi.last_request()[B::kTarget], 2);
  EXPECT_EQ(rig.aspi.last_request()[B::kLun], 3);
  // The selection still holds LUN 3 here, so the 0 in the block comes from the command itself. Its
  // result is not checked.
  rig.aspi.test_unit_ready();
  EXPECT_EQ(rig.aspi.last_request()[B::kLun], 0);
}

TEST(AspiSelection, ModeSelectListsForPlainAndVendorDrives) {
  using L = ModeSelectList;
  // Byte 3 is the length of the 8-byte block descriptor that follows the 4-byte header. The last
  // three bytes are the block length, high byte first: 0x0930 is 2352 and 0x0800 is 2048. The
  // second argument changes only byte 4.
  EXPECT_EQ(block_size_list(true, false), (L{0, 0, 0, 8, 0x00, 0, 0, 0, 0, 0, 0x09, 0x30}));
  EXPECT_EQ(block_size_list(false, false), (L{0, 0, 0, 8, 0x00, 0, 0, 0, 0, 0, 0x08, 0x00}));
  EXPECT_EQ(block_size_list(true, true), (L{0, 0, 0, 8, 0x81, 0, 0, 0, 0, 0, 0x09, 0x30}));
  EXPECT_EQ(block_size_list(false, true), (L{0, 0, 0, 8, 0x81, 0, 0, 0, 0, 0, 0x08, 0x00}));

  CdRig rig;
  rig.insert(small_disc());
  const ModeSelectList raw = block_size_list(true, false);
  EXPECT_EQ(rig.aspi.mode_select(raw), kStatusCompleted);
  // Shows that the drive acted on the list, not merely that it received it.
  EXPECT_EQ(rig.drive->block_length(), 2352u);
  EXPECT_EQ(rig.drive->log().back().data_out, std::vector<std::uint8_t>(raw.begin(), raw.end()));
}

TEST(AspiSelection, AdapterAndDeviceQueriesPackStatusWithTheirAnswer) {
  CdRig rig;
  // Here the status is the high byte and the adapter count the low one; the two queries below pack
  // them the other way round, with the status low.
  EXPECT_EQ(rig.aspi.get_support_info(), 0x0100u + 1);
  std::array<std::uint8_t, 48> info{};
  EXPECT_EQ(rig.aspi.host_adapter_inquiry(rig.host, info), 0x0701u);  // SCSI id 7, completed
  EXPECT_NE(info[16], 0) << "adapter identifier";
  // Only the status byte is compared on failure: 0x81 for an adapter that does not exist, 0x82
  // further down for a target with no device.
  EXPECT_EQ(rig.aspi.host_adapter_inquiry(9, info) & 0xFF, 0x81u);
  EXPECT_EQ(rig.aspi.device_type(rig.host, 0, 0), 0x0501u);
  EXPECT_EQ(rig.aspi.device_type(rig.host, 5, 0) & 0xFF, 0x82u);
}

TEST(AspiSelection, WithoutTheLibraryEverythingFails) {
  AspiSelection aspi(nullptr);
  EXPECT_FALSE(aspi.loaded());
  EXPECT_NE(aspi.get_support_info() & 0xFF00, 0x0100u);
  std::vector<std::uint8_t> buffer(2352);
  // The buffer is large enough for the sector, so the failure comes from the missing library and
  // not from the length check, which would give 0x80.
  EXPECT_EQ(aspi.read10(buffer, 2048, 16, 1), 0x81);
  EXPECT_EQ(aspi.test_unit_ready(), 0x81);
  std::array<std::uint8_t, 48> info{};
  EXPECT_EQ(aspi.host_adapter_inquiry(0, info) & 0xFF, 0x81u);
  EXPECT_EQ(aspi.device_type(0, 0, 0) & 0xFF, 0x81u);
}

TEST(AspiSelection, FailedCommandsReportErrorWithSense) {
  CdRig rig;
  rig.insert(small_disc());
  std::vector<std::uint8_t> buffer(2352);
  // The address lies far beyond the end of the small disc, so the drive itself rejects the command
  // and supplies the sense data read below.
  EXPECT_EQ(rig.aspi.read10(buffer, 2048, 1'000'000, 1), 0x04);
  const auto block = rig.aspi.last_request();
  EXPECT_EQ(block[B::kTargetStatus], 0x02) << "check condition";
  EXPECT_EQ(block[B::kSenseArea + 2] & 0x0F, 0x05) << "illegal request";
  // A buffer shorter than the byte count is refused before anything is sent.
  EXPECT_EQ(rig.aspi.read10(buffer, 4096, 16, 2), 0x80);
  // Still one entry, the failed read above; the refused call added none.
  EXPECT_EQ(rig.drive->log().size(), 1u);
}

TEST(AspiSelection, CommandThatNeverCompletesIsAbandonedAfterItsWait) {
  CdRig rig;
  rig.insert(small_disc());
  // The first wait applies to reads and the second to MODE SELECT. Only the read is short here.
  rig.aspi.waits = {std::chrono::milliseconds{20}, std::chrono::milliseconds{5000}};
  platform::cdrom::Faults hang;
  hang.hang_opcode = 0x28;
  rig.drive->set_faults(hang);
  // The 0xEE fill makes any late write by the abandoned command visible.
  std::vector<std::uint8_t> buffer(2048, 0xEE);
  EXPECT_EQ(rig.aspi.read10(buffer, 2048, 16, 1), kStatusPending);
  // The drive wakes up late: the abandoned command must not write into the buffer.
  rig.drive->set_faults({});
  rig.drive->release_hung();
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(2048, 0xEE));
  EXPECT_EQ(rig.aspi.read10(buffer, 2048, 16, 1), kStatusCompleted);
  // Sector 16 holds the ISO 9660 volume descriptor, whose bytes 1 to 5 are "CD001", so the same
  // buffer and selection work again after the timeout.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 1), 5), "CD001");

  // MODE SELECT has its own wait.
  rig.aspi.waits = {std::chrono::milliseconds{5000}, std::chrono::milliseconds{20}};
  // The waits are now swapped, so the hanging MODE SELECT runs into the short one.
  hang.hang_opcode = 0x15;
  rig.drive->set_faults(hang);
  EXPECT_EQ(rig.aspi.mode_select(block_size_list(true, false)), kStatusPending);
}

}  // namespace
}  // namespace psx::reelix
