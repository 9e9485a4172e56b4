// The command line and the checks of start-up against emulated drives.
#include <gtest/gtest.h>

#include <fstream>

#include "reelix/app/command_line.h"
#include "reelix/app/drive_check.h"
#include "reelix/engine/tests/cd_rig.h"
#include "testsupport/temp_dir.h"

namespace psx::reelix::app {
namespace {

namespace cdrom = platform::cdrom;
using testsupport::TempDir;

// A leading slash alone does not decide: /PLAY is a flag, /tmp/m.str is a file, and /other is
// dropped like the unknown flag -x. Flags may stand before, between or after the files.
TEST(CommandLine, FlagsInAnyCaseWithEitherPrefixAndFilesInOrder) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> files;
    bool play, close;
  } cases[] = {
      {{"a.str", "-play"}, {"a.str"}, true, false},
      {{"/PLAY", "b.str", "c.str"}, {"b.str", "c.str"}, true, false},
      {{"-Close", "/tmp/m.str"}, {"/tmp/m.str"}, false, true},  // an absolute path is a file
      {{"-x", "/other", "d.str", "/close", "-PlAy"}, {"d.str"}, true, true},
      {{}, {}, false, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse_command_line(c.args);
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.play, c.play);
    EXPECT_EQ(line.close, c.close);
  }
}

std::vector<std::vector<std::uint8_t>> small_disc() {
  authoring::DiscImageBuilder b;
  b.add_file("/A.TXT", std::vector<std::uint8_t>(100, 7));
  return testing::bin_sectors(b);
}

// Two adapters: an empty one, then one with drives added by each test.
struct Drives {
  // The selection is built from the manager's address, so manager must be declared before aspi.
  cdrom::ScsiManager manager;
  cdrom::EmulatedHostAdapter* adapter = nullptr;
  AspiSelection aspi{&manager};
  Drives() {
    // The empty adapter takes host number 0, so a drive found by the search is on host 1, which
    // shows that the search goes on past an adapter without drives.
    manager.add_adapter(std::make_unique<cdrom::EmulatedHostAdapter>());
    auto a = std::make_unique<cdrom::EmulatedHostAdapter>();
    // The pointer is taken before the move: afterwards the manager owns the adapter and the local
    // a is null.
    adapter = a.get();
    manager.add_adapter(std::move(a));
    aspi.waits = {std::chrono::milliseconds{50}, std::chrono::milliseconds{50}};
    // A new selection holds zeros, which would be a real address, so it is set to no drive here to
    // make drive_check search.
    aspi.host_adapter = aspi.target = aspi.lun = AspiSelection::kNone;
  }
  cdrom::EmulatedDrive* add(std::uint8_t target, std::uint8_t lun, cdrom::EmulatedDriveConfig config = {}) {
    cdrom::EmulatedDrive* d = adapter->add_drive_at(target, lun, std::move(config));
    d->insert(std::make_unique<testing::MemoryDisc>(small_disc()));
    return d;
  }
};

// Joins caption and text with a bar, so that a whole list can be compared at once; a notice
// without a caption starts with the bar.
std::vector<std::string> texts(const std::vector<platform::Notice>& notices) {
  std::vector<std::string> out;
  for (const auto& n : notices) out.push_back(n.caption + "|" + n.text);
  return out;
}

TEST(DriveCheck, TakesTheFirstDriveThatReadsRawSectors) {
  Drives d;
  cdrom::Faults refuse;
  refuse.refuse_read_cd = true;
  // Refusing READ CD alone would still leave the switch by MODE SELECT. Both densities, the plain
  // 0x00 and the vendor 0x81, are refused as well, so that target 1 is unusable and the search
  // must reach target 3.
  refuse.refused_densities = {0x00, 0x81};
  d.add(1, 0)->set_faults(refuse);  // fails both ways: passed over
  d.add(3, 0);
  EXPECT_TRUE(drive_check(d.aspi).empty());
  EXPECT_EQ(d.aspi.host_adapter, 1);
  EXPECT_EQ(d.aspi.target, 3);
  EXPECT_EQ(d.aspi.lun, 0);
  EXPECT_EQ(d.aspi.raw_mode, 1);
}

// raw_mode 0 records that raw sectors are read with READ(10) after a switch of the block length.
// The check must put the length back to 2048 when it is done, while the density left behind shows
// which of the two mode lists the drive was given.
TEST(DriveCheck, ADriveWithoutReadCdIsSwitchedByModeSelectAndLeftAt2048) {
  for (const bool vendor : {false, true}) {
    Drives d;
    cdrom::Faults f;
    f.refuse_read_cd = true;
    cdrom::EmulatedDrive* drive =
        d.add(0, 0, vendor ? cdrom::vendor_drive_config() : cdrom::EmulatedDriveConfig{});
    drive->set_faults(f);
    EXPECT_TRUE(drive_check(d.aspi).empty()) << vendor;
    EXPECT_EQ(d.aspi.target, 0) << vendor;
    EXPECT_EQ(d.aspi.raw_mode, 0) << vendor;
    EXPECT_EQ(drive->block_length(), 2048u) << vendor;
    EXPECT_EQ(drive->density(), vendor ? 0x81 : 0x00) << vendor;
  }
}

TEST(DriveCheck, KeepsASelectedCdRomWithoutAnyCommand) {
  Drives d;
  cdrom::EmulatedDrive* drive = d.add(2, 1);
  d.aspi.host_adapter = 1;
  d.aspi.target = 2;
  d.aspi.lun = 1;
  EXPECT_TRUE(drive_check(d.aspi).empty());
  // The log would hold any command the drive received, so confirming a selected drive must not
  // send it even an inquiry.
  EXPECT_TRUE(drive->log().empty());
  EXPECT_EQ(d.aspi.target, 2);
}

TEST(DriveCheck, MessagesWhenNothingCanBeUsed) {
  Drives none;
  // The text says that there is no CD drive that can be controlled. Three failures are kept apart
  // here: adapters without drives, a manager without adapters, and no manager at all.
  EXPECT_EQ(texts(drive_check(none.aspi)),
            std::vector<std::string>{"WARNING|制御可能なCDドライブがありません"});
  EXPECT_EQ(none.aspi.host_adapter, 100);
  EXPECT_EQ(none.aspi.target, 100);
  EXPECT_EQ(none.aspi.lun, 100);

  cdrom::ScsiManager empty;
  AspiSelection no_adapter(&empty);
  EXPECT_EQ(texts(drive_check(no_adapter)), std::vector<std::string>{"|No Hostadapter"});
  AspiSelection missing(nullptr);
  EXPECT_EQ(texts(drive_check(missing)), std::vector<std::string>{"|WINASPI32 ERROR"});
}

TEST(StartupChecks, ReadTheSelectionAndCheckOnlyWhenAsked) {
  TempDir dir("reelix-start");
  std::ofstream(dir / "reelix.ini") << "[Reelix]\nHOST=1\nSCSI_ID=4\nSCSI_LUN=0\nSCSI3=1\n";
  const platform::IniFile ini(dir / "reelix.ini");
  {
    Drives d;
    cdrom::EmulatedDrive* drive = d.add(0, 0);
    // The saved target 4 is taken over although no drive answers there, since the last argument
    // turns the check off. The same call with true then searches and replaces 4 by 0.
    EXPECT_TRUE(startup_checks(true, d.aspi, ini, false).empty());
    EXPECT_TRUE(drive->log().empty());  // "Drive_Check" 0: not even the saved drive is asked
    EXPECT_EQ(d.aspi.target, 4);
    EXPECT_TRUE(startup_checks(true, d.aspi, ini, true).empty());
    EXPECT_EQ(d.aspi.target, 0);  // 4 is no drive: the search found the one at 0
  }
  Drives d;
  EXPECT_EQ(texts(startup_checks(false, d.aspi, ini, false)),
            std::vector<std::string>{"WARNING|Sorry, this program require MMX technology"});
  // Without the raw CD layer the selection keeps its construction values.
  AspiSelection missing(nullptr);
  // The text says that WINASPI32 cannot be used. It differs from drive_check's own message for a
  // null manager, and the file's HOST=1 and SCSI_ID=4 are not taken over, as the zeros below show.
  EXPECT_EQ(texts(startup_checks(true, missing, ini, true)),
            std::vector<std::string>{"|WINASPI32が使用出来ません"});
  EXPECT_EQ(missing.host_adapter, 0);
  EXPECT_EQ(missing.target, 0);
}

}  // namespace
}  // namespace psx::reelix::app
