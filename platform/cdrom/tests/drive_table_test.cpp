/*
 * Follows a drive letter from its setting to a SCSI address that can be read. The parsing tests
 * turn text into a table of letter index and source, the loading test decides between the
 * environment and the settings file, and the layout tests build a drive system from such a table.
 * Real drives come from a fake SG system, while image files become emulated drives on one extra
 * adapter numbered after the real ones. Environment changes are undone at the end of their scope,
 * so the tests don't affect one another.
 */
#include "platform/cdrom/drive_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cdrom/tests/fake_sg.h"
#include "platform/cdrom/tests/test_images.h"
#include "testsupport/temp_dir.h"

namespace psx::platform::cdrom {
namespace {

using testing::FakeSg;
using testsupport::TempDir;

// Flattens the table to pairs that gtest can compare. The table's own order is kept, so expected
// lists also check that entries come sorted by index.
std::vector<std::pair<int, std::string>> entries_of(const DriveTable& table) {
  std::vector<std::pair<int, std::string>> out;
  for (const auto& e : table.entries()) out.emplace_back(e.index, e.source);
  return out;
}

TEST(DriveTableParse, LettersMapToIndexesAndBadItemsAreReported) {
  // Letters count from A = 0, so D is 3 and E is 4. Case, spaces and a colon after the letter
  // don't matter, empty items between semicolons are skipped without a problem, and the later D
  // replaces the earlier one.
  const auto parsed = DriveTable::parse(" e = /dev/sr0 ; ;D:=/discs/a.cue;X;1=/y;=z;F=;D=/discs/b.cue");
  EXPECT_EQ(entries_of(parsed.table),
            (std::vector<std::pair<int, std::string>>{{3, "/discs/b.cue"}, {4, "/dev/sr0"}}));
  EXPECT_EQ(parsed.problems.size(), 4u);  // X, 1=, =z, F=
  // A device path has to begin with /dev/; a folder called dev further down is an ordinary path.
  EXPECT_TRUE(DriveTable::names_device("/dev/sr0"));
  EXPECT_FALSE(DriveTable::names_device("/home/me/dev/a.cue"));
}

TEST(DriveTableParse, SettingsFileSectionWithPathsFromItsFolder) {
  // The section name matches in any letter case. The relative game.cue is joined to the given
  // folder while /dev/sr0 stays as it is, G has a blank value and makes no entry, and F belongs to
  // another section.
  const auto parsed = DriveTable::parse_ini("[Drives]\nd=game.cue\nE=/dev/sr0\nG=  \n[other]\nF=/x.iso\n",
                                            "/home/me/.config/psxmedia");
  EXPECT_EQ(entries_of(parsed.table),
            (std::vector<std::pair<int, std::string>>{{3, "/home/me/.config/psxmedia/game.cue"},
                                                      {4, "/dev/sr0"}}));
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the change, as setenv and unsetenv may
    // invalidate the pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts the former state back, including "not set". Nested objects for one variable unwind
  // correctly because C++ destroys them in reverse order.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The pointer is kept without a copy, so the name must outlive the object.
  const char* name_;
  // Empty when the variable was not set, which differs from a variable set to an empty string.
  std::optional<std::string> old_;
};

TEST(DriveTableLoad, TheEnvironmentOverridesTheSettingsFile) {
  TempDir dir;
  dir.write_text("psxmedia/drives.ini", "[drives]\nD=/from/file.cue\n");
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  EXPECT_EQ(DriveTable::settings_path(), dir / "psxmedia/drives.ini");
  {
    // Clears any value from the surrounding shell, which would otherwise win over the file.
    ScopedEnv drives(kDrivesVariable, nullptr);
    EXPECT_EQ(entries_of(DriveTable::load().table),
              (std::vector<std::pair<int, std::string>>{{3, "/from/file.cue"}}));
  }
  {
    // The variable replaces the file as a whole: D from the file is gone, not merged with E.
    ScopedEnv drives(kDrivesVariable, "E=/from/env.iso");
    EXPECT_EQ(entries_of(DriveTable::load().table),
              (std::vector<std::pair<int, std::string>>{{4, "/from/env.iso"}}));
  }
  {
    ScopedEnv drives(kDrivesVariable, "");  // set but empty: no drives at all
    EXPECT_TRUE(DriveTable::load().table.entries().empty());
  }
  ScopedEnv drives(kDrivesVariable, nullptr);
  // A settings folder with no file in it gives an empty table.
  ScopedEnv elsewhere("XDG_CONFIG_HOME", (dir / "nothing").c_str());
  EXPECT_TRUE(DriveTable::load().table.entries().empty());
}

// Reads one 2048-byte block with READ(10). Only the low byte of the LBA goes into the command, so
// it must be below 256.
ScsiResult read_one(const ScsiManager& manager, ScsiAddress at, std::uint32_t lba,
                    std::vector<std::uint8_t>& out) {
  out.assign(2048, 0);
  ScsiRequest r;
  r.address = at;
  r.set_cdb({0x28, 0, 0, 0, 0, static_cast<std::uint8_t>(lba), 0, 0, 1, 0});
  r.direction = DataDirection::in;
  // The request refers to the caller's vector, which is why it was given its full size first.
  r.data = out;
  return manager.execute(r, std::chrono::seconds(10));
}

TEST(SystemDrivesLayout, ImagesBecomeEmulatedDrivesAfterTheRealOnes) {
  TempDir dir;
  const auto iso = dir.write("a.iso", testing::iso_bytes(20));
  auto fake = std::make_shared<FakeSg>();
  fake->add("/dev/sg0", testing::FakeNode{{0, 0, 0, 0}, true, 0x00, "ATA"});
  // sg1 and sr0 share the address 2,0,0,0: they are two nodes of one drive. This lets E=/dev/sr0
  // resolve through the generic node.
  fake->add("/dev/sg1", testing::FakeNode{{2, 0, 0, 0}, true, kPeripheralCdRom, "TOSHIBA"});
  fake->add("/dev/sr0", testing::FakeNode{{2, 0, 0, 0}, false, kPeripheralCdRom, "TOSHIBA"});
  const SgSystem system = fake->system(fake);

  DriveTable table =
      DriveTable::parse("D=" + iso.string() + ";E=/dev/sr0;F=" + (dir / "gone.cue").string() + ";G=/dev/sr7")
          .table;
  SystemDrives drives(table, &system);
  // Host numbers 0 and 2 become adapters 0 and 1 without a gap, and the emulated adapter follows
  // as 2. That is why E is found on adapter 1.
  EXPECT_EQ(drives.manager().support_info().host_adapter_count, 3);
  EXPECT_EQ(drives.emulated_adapter_number(), 2);
  EXPECT_EQ(drives.address_of(3), (ScsiAddress{2, 0, 0}));
  EXPECT_EQ(drives.address_of(4), (ScsiAddress{1, 0, 0}));
  // F's image is absent and G names no known drive, so both stay without an address and are
  // reported as problems; 200 is not in the table at all.
  EXPECT_FALSE(drives.address_of(5));
  EXPECT_FALSE(drives.address_of(6));
  EXPECT_FALSE(drives.address_of(200));
  ASSERT_EQ(drives.problems().size(), 2u);
  EXPECT_EQ(drives.problems()[0].substr(0, 3), "F: ");
  EXPECT_EQ(drives.problems()[1], "G: no drive at /dev/sr7");

  std::vector<std::uint8_t> data;
  ASSERT_TRUE(read_one(drives.manager(), *drives.address_of(3), 16, data).good());
  EXPECT_EQ(data, testing::slice(testing::raw_sector(16, testing::Kind::mode1), 16, 2048));
}

TEST(SystemDrivesLayout, ImagesCanBeInsertedByDriveIndex) {
  TempDir dir;
  const auto first = dir.write("a.iso", testing::iso_bytes(20));
  const auto second = dir.write("b.iso", testing::iso_bytes(40));
  // Without an SG system there are no real adapters, so the emulated one gets number 0.
  SystemDrives drives(DriveTable::parse("D=" + first.string()).table, nullptr);
  EXPECT_EQ(drives.emulated_adapter_number(), 0);

  std::string error;
  ASSERT_TRUE(drives.insert_image_file(6, second, &error)) << error;  // G: gets a new drive
  EXPECT_EQ(drives.address_of(6), (ScsiAddress{0, 1, 0}));
  ASSERT_TRUE(drives.insert_image_file(3, second, &error)) << error;  // D: changes disc
  // Changing the disc keeps the drive and its address; G took target 1 because D already held
  // target 0.
  EXPECT_EQ(drives.address_of(3), (ScsiAddress{0, 0, 0}));
  std::vector<std::uint8_t> data;
  // LBA 30 exists only on the 40-sector disc, as the first one ends at 19, so a good read proves
  // the change.
  EXPECT_TRUE(read_one(drives.manager(), *drives.address_of(3), 30, data).good());

  EXPECT_FALSE(drives.insert_image_file(7, dir / "none.iso", &error));
  EXPECT_FALSE(drives.address_of(7));
  // Indexes run from 0 for A to 25 for Z, so 26 is refused.
  EXPECT_FALSE(drives.insert_image(26, nullptr, &error));
  EXPECT_NE(drives.emulated_drive(6), nullptr);
  EXPECT_EQ(drives.emulated_drive(7), nullptr);
}

}  // namespace
}  // namespace psx::platform::cdrom
