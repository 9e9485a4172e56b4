/*
 * Checks the disc reader against emulated drives holding small authored movies, comparing what it
 * returns with the sectors that went onto the disc. The tests cover finding a file across several
 * drives, the exact command bytes sent, sequential reading and seeking, the fallback when READ CD
 * is refused, and a drive that stops answering. Faults are switched on after a successful open, so
 * they strike the reads and not the search.
 */
#include "zorvel/core/aspi_cd_reader.h"

#include <gtest/gtest.h>

#include "zorvel/core/tests/fixtures.h"

namespace psx::zorvel {
namespace {

namespace cdrom = platform::cdrom;
using testing::CdRig;
using testing::TempDir;

constexpr std::chrono::milliseconds kShortWait{50};

// Just READ CD is refused; READ(10) still works, which is what lets the fallback succeed.
cdrom::Faults refusing_read_cd() {
  cdrom::Faults f;
  f.refuse_read_cd = true;
  return f;
}

std::vector<RawSector> small_movie() {
  return testing::author_sectors({.width = 32, .height = 32, .frames = 3});
}

// Records what every request looked like on its way to an emulated drive.
class RecordingAdapter final : public cdrom::HostAdapter {
 public:
  // Sense length and transfer direction are taken from the request itself; the checks on command
  // bytes use the drive's own log instead.
  struct Seen {
    std::size_t sense_length;
    cdrom::DataDirection direction;
    std::uint8_t opcode;
  };
  class Device final : public cdrom::ScsiDevice {
   public:
    explicit Device(RecordingAdapter& owner) : owner_(owner) {}
    std::uint8_t peripheral_type() const override { return cdrom::kPeripheralCdRom; }
    void start(const std::shared_ptr<cdrom::Command>& c) override {
      // Recorded before the command is passed on, so a request the drive then fails is noted too
      // and the order matches the drive's log.
      owner_.seen.push_back({c->request().sense.size(), c->request().direction, c->cdb()[0]});
      owner_.drive.start(c);
    }

   private:
    RecordingAdapter& owner_;
  };

  cdrom::HostAdapterInfo info() const override { return cdrom::make_host_adapter_info("REC", "REC", 7, 8); }
  cdrom::ScsiDevice* device(std::uint8_t target, std::uint8_t lun) override {
    // A single address answers, so a scan of this adapter finds exactly one drive.
    return target == 3 && lun == 0 ? &device_ : nullptr;
  }

  cdrom::EmulatedDrive drive;
  std::vector<Seen> seen;

 private:
  Device device_{*this};
};

TEST(ZorvelAspi, FindsThePathOnTheFirstDiscThatHoldsItWhateverTheDriveLetter) {
  TempDir dir;
  CdRig rig;
  rig.add_drive();                 // target 0: no disc
  auto* other = rig.add_drive();   // target 1: a disc without the file
  auto* holder = rig.add_drive();  // target 2: the disc
  rig.insert(other, dir, {{"/MOVIE/OTHER.STR", small_movie()}});
  const auto movie = small_movie();
  rig.insert(holder, dir, {{"/MOVIE/OPEN.STR", movie}, {"/MOVIE/ABCDEFGHIJKLM.STR", movie}});

  for (const char* path :
       {"E:\\MOVIE\\OPEN.STR", "e:/movie/open.str", "Q:/MOVIE/OPEN.STR", "/movie\\OPEN.STR"}) {
    // A fresh reader for each path repeats the whole search, so each spelling has to get past the
    // empty drive and the disc without the file.
    AspiCdReader reader(rig.binder(), {kShortWait});
    ASSERT_EQ(reader.open(path), 0) << path;
    EXPECT_EQ(reader.host_adapter_count(), 2);
    // The empty drive and the disc without the file are listed as devices too; being listed does
    // not mean being chosen.
    EXPECT_EQ(reader.devices().size(), 3u);
    ASSERT_TRUE(reader.chosen());
    EXPECT_EQ(reader.chosen()->host_adapter, 1);
    EXPECT_EQ(reader.chosen()->target, 2);
    EXPECT_EQ(reader.total_sectors(), movie.size()) << path;
  }

  struct Miss {
    const char* path;
    // The long name was put on the disc above, so its miss comes from the reader's limit on names
    // and not from an absent file.
    const char* why;
  } misses[] = {{"E:\\MOVIE\\MISSING.STR", "not on any disc"},
                {"E:\\MOVIE\\ABCDEFGHIJKLM.STR", "a component of 13 characters"},
                {"E:\\MOVIE\\OPEN.STR\\", "a trailing separator names no file"},
                {"E:\\OPEN.STR", "the file lies in a folder"}};
  for (const Miss& m : misses) {
    AspiCdReader reader(rig.binder(), {kShortWait});
    EXPECT_EQ(reader.open(m.path), -1) << m.why;
    // A failed open must also let go of the manager, not merely report -1.
    EXPECT_FALSE(reader.bound()) << m.why;
  }
}

TEST(ZorvelAspi, NoManagerOrNoDeviceFailsTheOpen) {
  // Two different failures: here the binder yields no manager at all, while the empty rig below
  // has one but no drive to search.
  AspiCdReader unbound([] { return nullptr; });
  EXPECT_EQ(unbound.open("E:\\A.STR"), -1);
  EXPECT_FALSE(unbound.bound());
  CdRig empty;
  AspiCdReader reader(empty.binder());
  EXPECT_EQ(reader.open("E:\\A.STR"), -1);
  EXPECT_FALSE(reader.bound());
}

TEST(ZorvelAspi, RequestsCarryTheirOwnCommandBlocksAndFourteenBytesOfSense) {
  TempDir dir;
  cdrom::ScsiManager manager;
  auto adapter = std::make_unique<RecordingAdapter>();
  // Taken before the pointer is moved; the adapter object itself stays where it is, so the
  // reference remains good while the manager owns it.
  RecordingAdapter& rec = *adapter;
  manager.add_adapter(std::move(adapter));
  const auto movie = small_movie();
  authoring::DiscImageBuilder builder;
  ASSERT_EQ(builder.add_xa_file("/OPEN.STR", movie), authoring::DiscBuildError::None);
  ASSERT_EQ(builder.write_bin_cue(dir.file("d.bin"), dir.file("d.cue")), authoring::DiscBuildError::None);
  ASSERT_TRUE(rec.drive.insert_file(dir.file("d.cue")).error.empty());

  AspiCdReader reader([&] { return &manager; }, {kShortWait});
  ASSERT_EQ(reader.open("D:\\OPEN.STR"), 0);
  std::array<std::uint8_t, 8> head{};
  ASSERT_EQ(reader.read_next_sector(head), 1);
  EXPECT_EQ(XaSubheader::parse(head.data()), movie[0].subheader());

  const std::vector<cdrom::CommandRecord> log = rec.drive.log();
  // A lower bound, because the directory reads between the volume descriptor and the first movie
  // sector are not pinned down. The checks below use the first four entries and the last.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0].cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 0x80, 0}));  // INQUIRY
  EXPECT_EQ(log[1].cdb, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));        // TEST UNIT READY
  EXPECT_EQ(log[2].cdb, (std::vector<std::uint8_t>{0x15, 0x10, 0, 0, 0x0C, 0}));
  // A 4-byte header announcing an 8-byte block descriptor, whose last three bytes, 0x000800, set
  // 2048-byte blocks. Together they make the 0x0C bytes named in the command.
  EXPECT_EQ(log[2].data_out, (std::vector<std::uint8_t>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x08, 0x00}));
  EXPECT_EQ(log[3].cdb, (std::vector<std::uint8_t>{0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0x10, 0, 0}));  // the PVD
  const std::uint32_t lba = reader.start_sector();
  // READ CD takes the sector address high byte first, so 300 would be 0, 0, 1, 0x2C, followed by a
  // length of one sector. The flags 0x50 ask for subheader and user data, which is why a body
  // starts at offset 8.
  EXPECT_EQ(log.back().cdb, (std::vector<std::uint8_t>{0xBE, 0, static_cast<std::uint8_t>(lba >> 24),
                                                       static_cast<std::uint8_t>(lba >> 16),
                                                       static_cast<std::uint8_t>(lba >> 8),
                                                       static_cast<std::uint8_t>(lba), 0, 0, 1, 0x50, 0, 0}));
  // Equal sizes show that every logged command passed through the recorder, so the sense check
  // below misses none.
  ASSERT_EQ(rec.seen.size(), log.size());
  for (const auto& s : rec.seen) EXPECT_EQ(s.sense_length, 14u) << int(s.opcode);
  // INQUIRY brings data in, TEST UNIT READY moves none and the mode select sends its parameters
  // out.
  EXPECT_EQ(rec.seen[0].direction, cdrom::DataDirection::in);
  EXPECT_EQ(rec.seen[1].direction, cdrom::DataDirection::none);
  EXPECT_EQ(rec.seen[2].direction, cdrom::DataDirection::out);
}

TEST(ZorvelAspi, ReadsTheFileInOrderSeeksAndEnds) {
  TempDir dir;
  CdRig rig;
  const auto movie = small_movie();
  rig.insert(rig.add_drive(), dir, {{"/MOVIE/OPEN.STR", movie}});
  AspiCdReader reader(rig.binder(), {kShortWait});
  ASSERT_EQ(reader.open("E:\\MOVIE\\OPEN.STR"), 0);
  std::array<std::uint8_t, 8> head{};
  for (std::size_t i = 0; i < movie.size(); ++i) {
    ASSERT_EQ(reader.read_next_sector(head), 1) << i;
    ASSERT_EQ(XaSubheader::parse(head.data()), movie[i].subheader()) << i;
    std::array<std::uint8_t, 2328> body{};
    // Offset 8 skips the subheader, leaving the 2328 bytes that stream readers treat as the body.
    reader.copy(body, 8);
    // Form 2 sectors carry more user data than Form 1, so the comparison length follows each
    // sector's submode; the bytes after it are not compared.
    const std::size_t user = movie[i].subheader().submode & submode::kForm2 ? kForm2DataSize : kForm1DataSize;
    ASSERT_TRUE(std::equal(body.begin(), body.begin() + static_cast<long>(user), movie[i].user_data())) << i;
  }
  EXPECT_EQ(reader.read_next_sector(head), 0);
  // One past the end position is refused. The seek to 2 that follows shows that neither this
  // failure nor the end of the file leaves the reader stuck.
  EXPECT_EQ(reader.seek(static_cast<std::uint32_t>(movie.size()) + 1), -1);
  ASSERT_EQ(reader.seek(2), 0);
  ASSERT_EQ(reader.read_next_sector(head), 1);
  EXPECT_EQ(XaSubheader::parse(head.data()), movie[2].subheader());
}

TEST(ZorvelAspi, FallsBackToBlockModeWhenReadCdIsRefusedAndRestoresItLater) {
  TempDir dir;
  CdRig rig;
  const auto movie = small_movie();
  auto* drive = rig.add_drive();
  rig.insert(drive, dir, {{"/OPEN.STR", movie}});
  {
    AspiCdReader reader(rig.binder(), {kShortWait});
    ASSERT_EQ(reader.open("E:\\OPEN.STR"), 0);
    drive->set_faults(refusing_read_cd());
    // Clearing drops the commands of the open, so the exact count below covers one sector read.
    drive->clear_log();
    std::array<std::uint8_t, 8> head{};
    ASSERT_EQ(reader.read_next_sector(head), 1);
    EXPECT_EQ(XaSubheader::parse(head.data()), movie[0].subheader());
    EXPECT_TRUE(reader.block_mode());
    EXPECT_EQ(drive->block_length(), 2336u);
    auto log = drive->log();
    ASSERT_EQ(log.size(), 7u);  // five READ CD attempts, the mode select, one READ(10)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(log[static_cast<std::size_t>(i)].cdb[0], 0xBE);
    // Same layout as the 2048-byte select, but the block length is 0x000920 = 2336: the 8-byte
    // subheader plus a 2328-byte body.
    EXPECT_EQ(log[5].data_out, (std::vector<std::uint8_t>{0, 0, 0, 8, 2, 0, 0, 0, 0, 0, 0x09, 0x20}));
    EXPECT_EQ(log[6].cdb[0], 0x28);
    // Byte 9 is 0 here, unlike the 0x10 in the volume descriptor read of the request test.
    EXPECT_EQ(log[6].cdb[9], 0x00);
    ASSERT_EQ(reader.read_next_sector(head), 1);  // straight to READ(10) now
    EXPECT_EQ(drive->log().back().cdb[0], 0x28);
    reader.restore_block_size();
    EXPECT_FALSE(reader.block_mode());
    EXPECT_EQ(drive->block_length(), 2048u);
    drive->set_faults({});
    // With the fault gone and 2048-byte blocks restored, reading has to work again.
    ASSERT_EQ(reader.read_next_sector(head), 1);
    // Leaving block mode by hand here, so that the destructor's own reset shows below.
    drive->set_faults(refusing_read_cd());
    // The refusal drives the reader back into 2336-byte blocks, and it leaves the scope in that
    // state.
    ASSERT_EQ(reader.read_next_sector(head), 1);
    EXPECT_EQ(drive->block_length(), 2336u);
  }
  EXPECT_EQ(drive->block_length(), 2048u);  // the destructor switched the chosen drive back
}

TEST(ZorvelAspi, AHungReadIsAbortedAndEndsTheFile) {
  TempDir dir;
  CdRig rig;
  auto* drive = rig.add_drive();
  rig.insert(drive, dir, {{"/OPEN.STR", small_movie()}});
  AspiCdReader reader(rig.binder(), {kShortWait});
  ASSERT_EQ(reader.open("E:\\OPEN.STR"), 0);
  cdrom::Faults hang;
  hang.hang_all = true;
  drive->set_faults(hang);
  std::array<std::uint8_t, 8> head{};
  // A timed-out read gives the same 0 as the end of the file, so a caller sees the stream end and
  // does not hang.
  EXPECT_EQ(reader.read_next_sector(head), 0);
  // The fault is lifted before the hung commands are released, so their late completions reach a
  // reader that must still be able to read.
  drive->set_faults({});
  drive->release_hung();  // late completions of aborted commands change nothing
  EXPECT_EQ(reader.read_next_sector(head), 1);
}

}  // namespace
}  // namespace psx::zorvel
