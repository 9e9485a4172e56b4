/*
 * Sends SCSI commands to an emulated CD-ROM drive and checks the data, the status and the sense it
 * answers with. The fixture writes a ten-sector disc with a Mode 2, a Mode 1 and an audio track,
 * puts a drive with that disc on an adapter and hands the adapter to a manager. Commands then pass
 * from the manager to the drive, and small helpers build the command bytes and gather the answer.
 * Block length, injected faults, kept sense and the command log are state of the drive, so the
 * order of commands within a test matters. Two tests at the level of a bare drive and a bare
 * adapter do without the fixture.
 */
#include "platform/cdrom/emulated_drive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/byte_order.h"
#include "platform/cdrom/tests/test_images.h"
#include "testsupport/temp_dir.h"

namespace psx::platform::cdrom {
namespace {

using testing::Kind;
using testing::raw_sector;
using testing::slice;

// Track 1 Mode 2 (LBA 0-3 Form 1, 4-5 Form 2), track 2 Mode 1 (6-7), track 3 audio (8-9).
const std::vector<Kind> kLayout = {Kind::form1, Kind::form1, Kind::form1, Kind::form1, Kind::form2,
                                   Kind::form2, Kind::mode1, Kind::mode1, Kind::audio, Kind::audio};
// Must equal the number of entries in kLayout, as tests use it as the first LBA past the end.
constexpr std::uint32_t kSectors = 10;

// Holds copies of what came back, so it stays valid after the buffers used for the command are
// gone.
struct Answer {
  ScsiResult result;
  std::vector<std::uint8_t> data;  // the bytes transferred
  // Stays at its default value when the command returned no sense bytes.
  SenseCode sense;
};

class EmulatedDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("disc.bin", testing::raw_bin(0, kLayout));
    dir_.write_text("disc.cue",
                    "FILE \"disc.bin\" BINARY\n"
                    "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                    "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:06\n"
                    "  TRACK 03 AUDIO\n    INDEX 01 00:00:08\n");
    // The drive pointer is taken while the adapter is still held here; afterwards the manager owns
    // the adapter and, through it, the drive.
    auto adapter = std::make_unique<EmulatedHostAdapter>();
    EmulatedDriveConfig config = config_;
    // Caps waits at 1 ms, so a test that asks for ten seconds on a hung command still ends at
    // once.
    config.longest_wait = std::chrono::milliseconds(1);
    drive_ = adapter->add_drive(config);
    manager_.add_adapter(std::move(adapter));
    ASSERT_TRUE(drive_->insert_file(dir_ / "disc.cue").error.empty());
  }

  // Leaves the address at its default, which is where the fixture's first drive sits. Data and
  // sense buffers are for the caller to attach.
  ScsiRequest request(std::initializer_list<std::uint8_t> cdb, DataDirection direction) {
    ScsiRequest r;
    r.set_cdb(cdb);
    r.direction = direction;
    return r;
  }

  // Runs one command to its end and collects the answer. The direction follows from the arguments:
  // bytes in data_out mean out, otherwise a length above zero means in, and neither means no data.
  Answer run(std::initializer_list<std::uint8_t> cdb, std::size_t length,
             std::vector<std::uint8_t> data_out = {}, std::size_t sense_length = 18) {
    const DataDirection direction = !data_out.empty() ? DataDirection::out
                                    : length          ? DataDirection::in
                                                      : DataDirection::none;
    ScsiRequest r = request(cdb, direction);
    // The 0xEE filling makes bytes that the drive never wrote differ from zeros it did write.
    std::vector<std::uint8_t> buffer = data_out.empty() ? std::vector<std::uint8_t>(length, 0xEE) : data_out;
    std::vector<std::uint8_t> sense(sense_length, 0);
    r.data = buffer;
    r.sense = sense;
    Answer a;
    a.result = manager_.execute(r, std::chrono::milliseconds(1000));
    // Cut to the transferred count, so the size of data tells how many bytes arrived.
    a.data.assign(buffer.begin(), buffer.begin() + a.result.transferred);
    a.sense =
        a.result.sense_length ? sense::parse(std::span(sense).first(a.result.sense_length)) : SenseCode{};
    return a;
  }

  // Builds a READ CD. The sector type sits from bit 2 of byte 1, so type 5 becomes 0x14, and the
  // count is limited to 16 bits by the two bytes filled in here.
  Answer read_cd(std::uint32_t lba, std::uint32_t count, std::uint8_t flags, std::uint8_t type = 0,
                 std::size_t length = 0) {
    // A length of 0 stands for 2352 bytes a sector, the largest a sector can yield, so shorter
    // selections fit too.
    if (!length) length = count * 2352;
    return run({0xBE, static_cast<std::uint8_t>(type << 2), static_cast<std::uint8_t>(lba >> 24),
                static_cast<std::uint8_t>(lba >> 16), static_cast<std::uint8_t>(lba >> 8),
                static_cast<std::uint8_t>(lba), 0, static_cast<std::uint8_t>(count >> 8),
                static_cast<std::uint8_t>(count), flags, 0, 0},
               length);
  }
  // Only the low 16 bits of the LBA are sent, plenty for a ten-sector disc.
  Answer read10(std::uint32_t lba, std::uint16_t count, std::size_t length) {
    return run({0x28, 0, 0, 0, static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), 0,
                static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), 0},
               length);
  }
  // Sends a 4-byte header, whose last byte announces 8 more, and then the block descriptor:
  // density first and the block length in its last three bytes. 2352 is sent as 0x00, 0x09, 0x30.
  Answer mode_select(std::uint8_t density, std::uint32_t block_length) {
    return run({0x15, 0x10, 0, 0, 12, 0}, 0,
               {0, 0, 0, 8, density, 0, 0, 0, 0, static_cast<std::uint8_t>(block_length >> 16),
                static_cast<std::uint8_t>(block_length >> 8), static_cast<std::uint8_t>(block_length)});
  }

  EmulatedDriveConfig config_;
  testsupport::TempDir dir_;
  // Declared after dir_, so it is destroyed before the temporary folder that holds the disc files.
  ScsiManager manager_;
  // Owned by the adapter inside manager_; not to be deleted here.
  EmulatedDrive* drive_ = nullptr;
};

TEST_F(EmulatedDriveTest, InquiryReportsCdRomWithConfiguredIdentity) {
  const Answer full = run({0x12, 0, 0, 0, 0x80, 0}, 128);
  ASSERT_TRUE(full.result.good());
  // 128 bytes were allowed but the drive has 36 to give, so the transfer ends early and still
  // counts as good.
  ASSERT_EQ(full.data.size(), 36u);
  EXPECT_EQ(full.data[0], kPeripheralCdRom);
  // Vendor and product are fixed-width fields of 8 and 16 characters padded with spaces, which
  // together fill bytes 8 to 31.
  EXPECT_EQ(std::string(full.data.begin() + 8, full.data.begin() + 32),
            "PSXMEDIA"
            "EMULATED CDROM  ");
  // The allocation length limits the answer.
  EXPECT_EQ(run({0x12, 0, 0, 0, 0x20, 0}, 32).data.size(), 32u);
}

TEST_F(EmulatedDriveTest, TestUnitReadyNeedsADisc) {
  EXPECT_TRUE(run({0, 0, 0, 0, 0, 0}, 0).result.good());
  drive_->eject();
  const Answer a = run({0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(a.result.status, RequestStatus::error);
  EXPECT_EQ(a.result.target_status, target_status::kCheckCondition);
  EXPECT_EQ(a.sense, sense::kNoMedium);
  EXPECT_EQ(read_cd(0, 1, 0xF8).sense, sense::kNoMedium);
}

TEST_F(EmulatedDriveTest, ReadCdReturnsTheFieldsEachSectorHas) {
  struct Case {
    std::uint32_t lba;
    std::uint8_t flags;
    std::size_t from, length;  // expected slice of the raw sector
  };
  // The flags add up parts that lie side by side in the raw sector. 0x78 on Form 1 gives 4 of
  // header, 8 of subheader, 2048 of data and 280 of EDC/ECC, 2340 bytes from offset 12. 0x58 on
  // Form 2 gives 8 + 2324 + 4 = 2336. Mode 1 has no subheader, so 0x50 there gives the 2048 data
  // bytes alone. Flags of 0 transfer nothing and still succeed.
  const Case cases[] = {
      {0, 0xF8, 0, 2352},  {6, 0xF8, 0, 2352},  {8, 0xF8, 0, 2352},   // whole sectors
      {0, 0x10, 24, 2048}, {4, 0x10, 24, 2324}, {6, 0x10, 16, 2048},  // user data
      {8, 0x10, 0, 2352},                                             // audio
      {0, 0x50, 16, 2056}, {4, 0x50, 16, 2332}, {6, 0x50, 16, 2048},  // subheader + data
      {4, 0x58, 16, 2336}, {0, 0x78, 12, 2340}, {6, 0x18, 16, 2336},  // with EDC/ECC
      {0, 0xA0, 0, 16},    {0, 0x00, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lba " << c.lba << " flags 0x" << std::hex << int(c.flags));
    const Answer a = read_cd(c.lba, 1, c.flags);
    ASSERT_TRUE(a.result.good());
    EXPECT_EQ(a.data, slice(raw_sector(c.lba, kLayout[c.lba]), c.from, c.length));
  }
}

TEST_F(EmulatedDriveTest, ReadCdOfSeveralSectorsConcatenatesTheirOwnLengths) {
  // LBA 3 is the last Form 1 sector and LBA 4 the first Form 2 one. Their data follow without
  // padding: 2048 + 2324 = 4372 bytes, although the buffer has room for 4704.
  const Answer a = read_cd(3, 2, 0x10);
  ASSERT_TRUE(a.result.good());
  auto expected = slice(raw_sector(3, Kind::form1), 24, 2048);
  const auto second = slice(raw_sector(4, Kind::form2), 24, 2324);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(a.data, expected);
}

TEST_F(EmulatedDriveTest, ReadCdErrors) {
  struct Case {
    const char* what;
    std::uint32_t lba, count;
    std::uint8_t flags, type;
    SenseCode sense;
  };
  // The flag cases select parts with a hole between them: 0x90 takes sync and data but skips the
  // header, 0x28 takes header and EDC but skips the data. The last case starts on a valid LBA, 9,
  // and runs to 10, so the end of the run must be checked as well as its start.
  const Case cases[] = {
      {"sync and data without header", 0, 1, 0x90, 0, sense::kInvalidFieldInCdb},
      {"header and EDC without data", 0, 1, 0x28, 0, sense::kInvalidFieldInCdb},
      {"Mode 1 asked of a Form 1 sector", 0, 1, 0x10, 2, sense::kIllegalModeForTrack},
      {"Form 2 asked of a Form 1 sector", 3, 1, 0x10, 5, sense::kIllegalModeForTrack},
      {"reserved sector type", 0, 1, 0x10, 6, sense::kInvalidFieldInCdb},
      {"first LBA past the end", kSectors, 1, 0xF8, 0, sense::kLbaOutOfRange},
      {"run past the end", kSectors - 1, 2, 0xF8, 0, sense::kLbaOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = read_cd(c.lba, c.count, c.flags, c.type);
    EXPECT_EQ(a.result.status, RequestStatus::error);
    EXPECT_EQ(a.result.target_status, target_status::kCheckCondition);
    EXPECT_EQ(a.sense, c.sense);
  }
  // The same types 5 and 2 are accepted on sectors that match them, so the refusals above come
  // from the mismatch and not from the type values.
  EXPECT_TRUE(read_cd(4, 1, 0x10, 5).result.good());
  EXPECT_TRUE(read_cd(6, 1, 0x10, 2).result.good());
}

TEST_F(EmulatedDriveTest, ReadCdIntoTooSmallABufferIsAnOverrun) {
  // Two whole sectors need 4704 bytes. The buffer is still filled to its end, with sector 0 and
  // the first 648 bytes of sector 1, before the overrun is reported.
  const Answer a = read_cd(0, 2, 0xF8, 0, 3000);
  EXPECT_EQ(a.result.status, RequestStatus::error);
  EXPECT_EQ(a.result.host_status, host_status::kDataOverrun);
  EXPECT_EQ(a.result.transferred, 3000u);
}

TEST_F(EmulatedDriveTest, Read10FollowsTheBlockLengthChosenByModeSelect) {
  // Power-on length 2048: user data of Mode 1 and Form 1 sectors; Form 2 and audio refused.
  EXPECT_EQ(read10(0, 1, 2048).data, slice(raw_sector(0, Kind::form1), 24, 2048));
  // Mode 1 data begin at byte 16, while Form 1 data begin at 24, after the 8-byte subheader; the
  // drive picks the offset by the kind of sector.
  EXPECT_EQ(read10(6, 1, 2048).data, slice(raw_sector(6, Kind::mode1), 16, 2048));
  EXPECT_EQ(read10(4, 1, 2048).sense, sense::kIllegalModeForTrack);
  EXPECT_EQ(read10(8, 1, 2048).sense, sense::kIllegalModeForTrack);

  ASSERT_TRUE(mode_select(0x02, 2336).result.good());
  EXPECT_EQ(drive_->block_length(), 2336u);
  // At 2336 the block is everything after sync and header, so a Form 2 sector refused at 2048 can
  // now be read.
  EXPECT_EQ(read10(4, 1, 2336).data, slice(raw_sector(4, Kind::form2), 16, 2336));

  ASSERT_TRUE(mode_select(0x00, 2352).result.good());
  const Answer two = read10(4, 2, 2 * 2352);
  // At 2352 the blocks are whole raw sectors, and the length set here stays in force for the reads
  // that follow.
  ASSERT_TRUE(two.result.good());
  auto expected = slice(raw_sector(4, Kind::form2), 0, 2352);
  const auto next = slice(raw_sector(5, Kind::form2), 0, 2352);
  expected.insert(expected.end(), next.begin(), next.end());
  EXPECT_EQ(two.data, expected);

  EXPECT_EQ(read10(kSectors, 1, 2352).sense, sense::kLbaOutOfRange);
}

TEST(EmulatedDriveDensity, DrivesTakeTheDensitiesOfTheirKind) {
  struct Case {
    bool vendor;
    std::uint8_t density;
    std::uint32_t length;
    bool accepted;
  };
  // The plain drive takes 2352 under density 0x00 and refuses 0x81; the vendor drive does the
  // reverse. Both take 2048 under 0x00 and 2336 under 0x02, so the accepted pairs have to be
  // checked together and not density and length apart.
  const Case cases[] = {
      {false, 0x00, 2352, true},  {false, 0x00, 2048, true},  {false, 0x02, 2336, true},
      {false, 0x81, 2352, false}, {false, 0x01, 2352, false}, {false, 0x00, 512, false},
      {true, 0x00, 2352, false},  {true, 0x81, 2352, true},   {true, 0x81, 2048, true},
      {true, 0x00, 2048, true},   {true, 0x02, 2336, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.vendor ? "vendor" : "plain") << " density " << int(c.density)
                                      << " length " << c.length);
    // A new drive for each case, so a block length accepted earlier can't hide a refusal.
    EmulatedDrive drive(c.vendor ? vendor_drive_config() : EmulatedDriveConfig{});
    ScsiRequest r;
    r.set_cdb({0x15, 0x10, 0, 0, 12, 0});
    r.direction = DataDirection::out;
    std::vector<std::uint8_t> list = {0, 0, 0, 8, c.density, 0, 0, 0, 0, 0, 0, 0};
    // The length goes into bytes 9 to 11, the last three of the 12-byte list.
    write_be24(&list[9], c.length);
    r.data = list;
    auto command = std::make_shared<Command>(r);
    // The command goes to the drive directly, with no manager to wait on it. Its result is read on
    // the next line, so MODE SELECT has to finish inside start.
    drive.start(command);
    EXPECT_EQ(command->result().good(), c.accepted);
    // A refused list must leave the power-on length of 2048 in place.
    EXPECT_EQ(drive.block_length(), c.accepted ? c.length : 2048u);
    if (!c.accepted) {
      EXPECT_EQ(command->result().target_status, target_status::kCheckCondition);
    }
  }
}

TEST_F(EmulatedDriveTest, ModeSelectRejectsMalformedLists) {
  // The block descriptor promised by the header is cut short.
  EXPECT_EQ(run({0x15, 0x10, 0, 0, 8, 0}, 0, {0, 0, 0, 8, 0, 0, 0, 0}).sense,
            sense::kParameterListLengthError);
  // The header announces a descriptor of 4 bytes, which is not the 8 of a full one. The list
  // itself is long enough, so the error concerns its content and not its length.
  EXPECT_EQ(run({0x15, 0x10, 0, 0, 12, 0}, 0, {0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 9, 0x30}).sense,
            sense::kInvalidFieldInParameterList);
  // Neither broken list may have changed the setting, even in part.
  EXPECT_EQ(drive_->block_length(), 2048u);
  // A list with no block descriptor changes nothing.
  EXPECT_TRUE(run({0x15, 0x10, 0, 0, 4, 0}, 0, {0, 0, 0, 0}).result.good());
}

TEST_F(EmulatedDriveTest, FaultsRefuseReadCdDensitiesAndFailAtAnLba) {
  Faults refusing;
  refusing.refuse_read_cd = true;
  refusing.refused_densities = {0x00};
  drive_->set_faults(refusing);
  EXPECT_EQ(read_cd(0, 1, 0xF8).sense, sense::kInvalidOpcode);
  EXPECT_EQ(mode_select(0x00, 2352).sense, sense::kInvalidFieldInParameterList);
  // Density 0x04 is not in the refused set, so 2352 is still reachable another way. This setting
  // remains in force for the READ(10) further down.
  EXPECT_TRUE(mode_select(0x04, 2352).result.good());

  Faults failing;
  failing.failing_lbas = {2};
  // Replaces the former faults as a whole, so READ CD works again.
  drive_->set_faults(failing);
  const Answer a = read_cd(0, 4, 0xF8);
  EXPECT_EQ(a.sense, sense::kUnrecoveredReadError);
  EXPECT_EQ(a.result.transferred, 2u * 2352);  // the sectors before the bad one arrived
  // READ(10) hits the same bad LBA. It asks for 2352 bytes because the block length chosen above
  // is still set.
  EXPECT_EQ(read10(2, 1, 2352).sense, sense::kUnrecoveredReadError);
  EXPECT_TRUE(read_cd(3, 1, 0xF8).result.good());
}

TEST_F(EmulatedDriveTest, AHungCommandStaysPendingUntilAbortedAndNeverWritesAfterwards) {
  Faults hanging;
  // The fault holds back commands with this opcode alone, so others can still finish meanwhile.
  hanging.hang_opcode = 0xBE;
  drive_->set_faults(hanging);
  std::vector<std::uint8_t> buffer(2352, 0xEE);
  std::vector<std::uint8_t> sense(14, 0xEE);
  ScsiRequest r = request({0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0xF8, 0, 0}, DataDirection::in);
  // The request points at this test's own vectors, so a late write by the drive would show in the
  // 0xEE bytes.
  r.data = buffer;
  r.sense = sense;

  CommandHandle handle = manager_.send(r);
  EXPECT_EQ(handle.status(), RequestStatus::pending);
  EXPECT_EQ(handle.wait(std::chrono::milliseconds(10000)), RequestStatus::pending);  // cut to 1 ms
  EXPECT_TRUE(handle.abort());
  EXPECT_EQ(handle.status(), RequestStatus::aborted);
  // A command can be aborted once; the second call finds it already ended and returns false.
  EXPECT_FALSE(handle.abort());
  // After an abort the caller may have freed the buffer, so letting the held command go must
  // neither write to it nor change the status.
  drive_->release_hung();
  EXPECT_EQ(handle.status(), RequestStatus::aborted);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(2352, 0xEE));

  // The synchronous form gives up the same way: pending, buffer untouched.
  EXPECT_EQ(manager_.execute(r, std::chrono::milliseconds(10000)).status, RequestStatus::pending);
  // Once execute has given up, its caller holds no handle to abort with. The command must
  // therefore already be cut off from the buffer when the call returns pending.
  drive_->release_hung();
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(2352, 0xEE));

  // Other commands go on; a hung command let go while still wanted completes.
  EXPECT_TRUE(run({0, 0, 0, 0, 0, 0}, 0).result.good());
  CommandHandle late = manager_.send(r);
  drive_->release_hung();
  // A wait of zero is enough, since release_hung finishes the held command before it returns.
  EXPECT_EQ(late.wait(std::chrono::milliseconds(0)), RequestStatus::completed);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.end()),
            slice(raw_sector(0, Kind::form1), 0, 2352));
}

TEST_F(EmulatedDriveTest, SenseIsCutToTheCallersSenseLength) {
  // LBA 10 is one past the end. The buffer takes 14 sense bytes instead of the helper's usual 18,
  // and these still hold what is needed to read the code back.
  const Answer a = run({0xBE, 0, 0, 0, 0, kSectors, 0, 0, 1, 0xF8, 0, 0}, 2352, {}, 14);
  EXPECT_EQ(a.result.sense_length, 14u);
  EXPECT_EQ(a.sense, sense::kLbaOutOfRange);
  // REQUEST SENSE gives the same sense once.
  const Answer again = run({0x03, 0, 0, 0, 18, 0}, 18);
  // Here the sense arrives as ordinary data of a command that succeeds, so it is parsed from data
  // and not from the sense buffer.
  EXPECT_EQ(sense::parse(again.data), sense::kLbaOutOfRange);
}

TEST_F(EmulatedDriveTest, UnknownOrShortCommandsAreIllegalRequests) {
  EXPECT_EQ(run({0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0).sense, sense::kInvalidOpcode);
  // The opcode is known, but READ CD needs 12 bytes and 6 were sent, so the error names the
  // command's fields and not its opcode.
  EXPECT_EQ(run({0xBE, 0, 0, 0, 0, 0}, 2352).sense, sense::kInvalidFieldInCdb);
}

TEST_F(EmulatedDriveTest, ReadCapacityGivesTheLastLba) {
  const Answer a = run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  ASSERT_TRUE(a.result.good());
  // The answer is the last valid LBA, 9, and not the count of 10; the block length follows in the
  // next four bytes.
  EXPECT_EQ(read_be32(&a.data[0]), kSectors - 1);
  EXPECT_EQ(read_be32(&a.data[4]), 2048u);
}

TEST_F(EmulatedDriveTest, TheLogRecordsCommandsWithTheirParameterLists) {
  drive_->clear_log();
  // This drive has the plain configuration, which refuses density 0x81, yet the command and its
  // list are logged: the log shows what was sent, not what succeeded.
  mode_select(0x81, 2352);
  read_cd(0, 1, 0xF8);
  const auto log = drive_->log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].cdb, (std::vector<std::uint8_t>{0x15, 0x10, 0, 0, 12, 0}));
  EXPECT_EQ(log[0].data_out, (std::vector<std::uint8_t>{0, 0, 0, 8, 0x81, 0, 0, 0, 0, 0, 0x09, 0x30}));
  EXPECT_EQ(log[1].cdb[0], 0xBE);

  // A long read keeps only the newest commands.
  for (std::size_t i = 0; i < EmulatedDrive::kLogLimit + 10; ++i)
    read_cd(static_cast<std::uint32_t>(i % 4), 1, 0xF8);
  const auto last = drive_->log();
  ASSERT_EQ(last.size(), EmulatedDrive::kLogLimit);
  EXPECT_EQ(last.front().cdb[0], 0xBE);
  // The loop counter ends at kLogLimit + 9, so the newest entry carries that number modulo 4. This
  // shows that the oldest entries are dropped and the latest kept.
  EXPECT_EQ(last.back().cdb[5], (EmulatedDrive::kLogLimit + 9) % 4);  // the LBA's low byte
}

TEST_F(EmulatedDriveTest, ManagerAnswersForAdaptersAndDevices) {
  EXPECT_EQ(manager_.support_info().packed(), 0x0101u);
  const HostAdapterInquiry inquiry = manager_.host_adapter_inquiry(0);
  EXPECT_EQ(inquiry.status, RequestStatus::completed);
  EXPECT_EQ(inquiry.info.scsi_id, EmulatedHostAdapter::kAdapterScsiId);
  // One adapter was added, so 0 is the sole valid number; an unknown adapter gets a different
  // status from an empty place on a known one.
  EXPECT_EQ(manager_.host_adapter_inquiry(1).status, RequestStatus::invalid_host_adapter);

  const DeviceTypeAnswer cd = manager_.device_type({0, 0, 0});
  EXPECT_EQ(cd.status, RequestStatus::completed);
  EXPECT_EQ(cd.device_type, kPeripheralCdRom);
  EXPECT_EQ(manager_.device_type({0, 3, 0}).status, RequestStatus::no_device);
  EXPECT_EQ(manager_.device_type({0, 0, 3}).status, RequestStatus::no_device);
  EXPECT_EQ(manager_.device_type({1, 0, 0}).status, RequestStatus::invalid_host_adapter);

  ScsiRequest r = request({0, 0, 0, 0, 0, 0}, DataDirection::none);
  // The address is valid here, so the refusal comes from the odd length of 7. The length is then
  // set back to 6 before the target changes, leaving one thing wrong at a time.
  r.cdb_length = 7;
  EXPECT_EQ(manager_.send(r).status(), RequestStatus::invalid_command);
  r.address.target = 5;
  r.cdb_length = 6;
  EXPECT_EQ(manager_.send(r).status(), RequestStatus::no_device);
  // One byte above the transfer limit. The request is turned down for its buffer size although its
  // command bytes are well formed.
  std::vector<std::uint8_t> huge(kMaxTransferLength + 1);
  ScsiRequest big = request({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, DataDirection::in);
  big.data = huge;
  EXPECT_EQ(manager_.send(big).status(), RequestStatus::buffer_too_big);
}

TEST(EmulatedHostAdapterPlaces, DrivesTakeFreeTargetsAndGivenPlaces) {
  EmulatedHostAdapter adapter;
  // The arguments are target and LUN. LUN 3 of target 0 is now taken, and a second drive in that
  // place is refused with a null pointer.
  EXPECT_NE(adapter.add_drive_at(0, 3), nullptr);
  EXPECT_EQ(adapter.add_drive_at(0, 3), nullptr);
  EXPECT_EQ(adapter.add_drive_at(7, 0), nullptr);  // the adapter's own id
  EmulatedDrive* first = adapter.add_drive();
  // A drive at LUN 3 doesn't use up its target: the first automatic place is still target 0, LUN
  // 0.
  EXPECT_EQ(adapter.drive(0, 0), first);
  // With the drive just added, this makes kTargets drives at automatic places, after which
  // add_drive has none left and returns null.
  for (int i = 1; i < EmulatedHostAdapter::kTargets; ++i) EXPECT_NE(adapter.add_drive(), nullptr);
  EXPECT_EQ(adapter.add_drive(), nullptr);
}

}  // namespace
}  // namespace psx::platform::cdrom
