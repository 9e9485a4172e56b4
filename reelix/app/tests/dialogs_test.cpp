// Drive Select against emulated drives, the texts of Frame Rate, File Information and
// About, the two ways long work is shown, the compressor choice and the exports' flow.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/cdrom/drive_table.h"
#include "reelix/app/drive_select.h"
#include "reelix/app/export_commands.h"
#include "reelix/app/info_dialogs.h"
#include "reelix/app/task_hosts.h"
#include "reelix/engine/movie_export.h"
#include "reelix/engine/tests/engine_rig.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix::app {
namespace {

namespace cdrom = platform::cdrom;
using reelix::testing::TempDir;

// Drives D: and E: from PSXMEDIA_DRIVES (plain discs), and a vendor drive at F:.
struct TableDrives {
  TempDir dir{"reelix-drives"};
  // Declared before `aspi`, which holds a pointer to the manager inside it, so the selection is
  // destroyed first.
  std::unique_ptr<cdrom::SystemDrives> drives;
  std::unique_ptr<AspiSelection> aspi;
  TableDrives() {
    const auto iso = dir / "disc.iso";
    // Twenty blocks of 2048 zero bytes; D: and E: share this one file.
    std::ofstream(iso, std::ios::binary) << std::string(20 * 2048, '\0');
    const std::string table = "D=" + iso.string() + ";E=" + iso.string();
    // The variable is set only around the load, so that it does not leak into later tests in the
    // same process.
    setenv(cdrom::kDrivesVariable, table.c_str(), 1);
    drives = std::make_unique<cdrom::SystemDrives>(cdrom::DriveTable::load().table, nullptr);
    unsetenv(cdrom::kDrivesVariable);
    // Drives are numbered from A: as 0, so 5 is F:, and 3 and 4 are the D: and E: of the table.
    drives->insert_image_file(5, iso, nullptr, cdrom::vendor_drive_config());
    aspi = std::make_unique<AspiSelection>(&drives->manager());
    aspi->waits = {std::chrono::milliseconds{50}, std::chrono::milliseconds{50}};
  }
  cdrom::EmulatedDrive* drive(std::uint8_t letter) { return drives->emulated_drive(letter); }
};

// The density byte of every MODE SELECT a drive got.
std::vector<int> mode_select_densities(const cdrom::EmulatedDrive& d) {
  // 0x15 is the SCSI command MODE SELECT(6). Its data starts with a four-byte header followed by
  // the block descriptor, whose first byte is the density code: hence index 4, and at least five
  // bytes before it may be read.
  std::vector<int> out;
  for (const auto& r : d.log())
    if (r.cdb[0] == 0x15 && r.data_out.size() >= 5) out.push_back(r.data_out[4]);
  return out;
}

// Checks the two lists behind the dialog: one adapter, then one row per target even where a target
// has several CD-ROMs.
TEST(DriveSelect, ListsAdaptersAndOneCdRomPerTargetInRowsOf24) {
  TableDrives t;
  t.drives->emulated().add_drive_at(3, 0);  // a target with CD-ROMs at LUN 0 and LUN 3
  t.drives->emulated().add_drive_at(3, 3);
  DriveSelectModel model(*t.aspi);
  EXPECT_TRUE(model.open().empty());
  ASSERT_EQ(model.hosts().size(), 1u);
  EXPECT_LE(model.hosts()[0].name.size(), 15u);
  model.choose_host(0);
  ASSERT_EQ(model.drives().size(), 4u);  // D:, E:, F: at targets 0-2, then target 3 once
  // The name is the inquiry vendor field of 8 characters followed by the product field of 16,
  // padding kept: "PSXMEDIA" and "EMULATED CDROM  " make 24.
  EXPECT_EQ(model.drives()[0].name, "PSXMEDIAEMULATED CDROM  ");
  EXPECT_EQ(model.drives()[2].name.substr(0, 7), "TOSHIBA");
  // Target 3 has drives at LUN 0 and LUN 3; the single row it gets carries LUN 0.
  EXPECT_EQ(model.drives()[3].target, 3);
  EXPECT_EQ(model.drives()[3].lun, 0);
  for (const auto& d : model.drives()) EXPECT_EQ(d.name.size(), 24u);
}

// OK first tries raw sector reads, and only a drive that refuses them is tried through MODE
// SELECT, with a density that depends on its vendor.
TEST(DriveSelect, OkTestsTheDriveAndPicksTheDensityByVendor) {
  TableDrives t;
  DriveSelectModel model(*t.aspi);
  model.open();
  model.choose_host(0);
  std::vector<platform::Notice> notices;
  // Row 1 is E:, which still reads raw sectors, so raw_mode becomes 1 and no density is sent.
  EXPECT_EQ(model.ok(0, 1, notices), DriveSelectModel::Outcome::Close);  // reads raw sectors
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(t.aspi->target, 1);
  EXPECT_EQ(t.aspi->raw_mode, 1);

  cdrom::Faults no_read_cd;
  no_read_cd.refuse_read_cd = true;
  // 3 and 5 are D: and F:, one plain drive and one vendor drive, listed in rows 0 and 2 below.
  for (const std::uint8_t letter : {std::uint8_t{3}, std::uint8_t{5}})
    t.drive(letter)->set_faults(no_read_cd);
  EXPECT_EQ(model.ok(0, 0, notices), DriveSelectModel::Outcome::Close);
  EXPECT_EQ(model.ok(0, 2, notices), DriveSelectModel::Outcome::Close);
  EXPECT_TRUE(notices.empty());
  // Each OK sends two MODE SELECTs with the same density: 0x00 to the plain drive, 0x81 to the
  // TOSHIBA one.
  EXPECT_EQ(mode_select_densities(*t.drive(3)), (std::vector<int>{0x00, 0x00}));
  EXPECT_EQ(mode_select_densities(*t.drive(5)), (std::vector<int>{0x81, 0x81}));
  EXPECT_EQ(t.aspi->raw_mode, 0);
  // The test must not leave the drive in another block size: it ends at 2048 bytes, the size of an
  // ordinary data block.
  EXPECT_EQ(t.drive(5)->block_length(), 2048u);
}

// Follows a failed OK through to Cancel: the box stays open, the selection becomes "no drive", and
// Cancel brings back the earlier one.
TEST(DriveSelect, ADriveThatRefusesBothStaysOpenWithNoDriveAndCancelRestores) {
  TableDrives t;
  // A known selection, set before the model is made, so that Cancel has something definite to
  // return to.
  t.aspi->host_adapter = 0;
  t.aspi->target = 1;
  t.aspi->lun = 0;
  DriveSelectModel model(*t.aspi);
  model.open();
  model.choose_host(0);
  cdrom::Faults broken;
  // Both ways in are closed: READ CD is refused, and so is the density 0x00 that a plain drive is
  // given.
  broken.refuse_read_cd = true;
  broken.refused_densities = {0x00};
  t.drive(3)->set_faults(broken);
  std::vector<platform::Notice> notices;
  EXPECT_EQ(model.ok(0, 0, notices), DriveSelectModel::Outcome::StayOpen);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, kDriveUnusableBox);
  EXPECT_EQ(notices[0].icon, platform::NoticeIcon::Error);
  // 100 stands for no drive, the same value the settings fall back to when their keys are absent.
  EXPECT_EQ(t.aspi->host_adapter, 100);
  EXPECT_EQ(t.aspi->target, 100);
  model.cancel();
  EXPECT_EQ(t.aspi->host_adapter, 0);
  EXPECT_EQ(t.aspi->target, 1);
  EXPECT_EQ(t.aspi->raw_mode, 0);                                             // not restored
  // Row -1 is a combo box with nothing selected; OK then counts as a cancel and tests no drive.
  EXPECT_EQ(model.ok(0, -1, notices), DriveSelectModel::Outcome::Cancelled);  // nothing chosen
}

// The two failures of open() give different messages: no SCSI manager at all, and a manager
// without adapters. Each comes back as a single notice, and the adapter list stays empty.
TEST(DriveSelect, MessagesWithoutTheLayerOrAnAdapter) {
  AspiSelection missing(nullptr);
  DriveSelectModel a(missing);
  ASSERT_EQ(a.open().size(), 1u);
  EXPECT_EQ(DriveSelectModel(missing).open()[0].text, kAspiErrorBox);
  cdrom::ScsiManager empty;
  AspiSelection none(&empty);
  DriveSelectModel b(none);
  const auto boxes = b.open();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kNoAdapterBox);
  EXPECT_TRUE(b.hosts().empty());
}

// Drives the real dialog through its combo boxes, which are found by control ids used as object
// names.
TEST(DriveSelect, TheDialogFillsTheDriveListWhenAnAdapterIsChosen) {
  TableDrives t;
  DriveSelectModel model(*t.aspi);
  DriveSelectDialog dialog(model, nullptr);
  auto* hosts = dialog.findChild<QComboBox*>(QStringLiteral("1014"));
  auto* drives = dialog.findChild<QComboBox*>(QStringLiteral("1012"));
  ASSERT_TRUE(hosts && drives);
  // Starts at -1, a count no combo box can give, so the check below also proves that the timer's
  // code ran.
  int drive_rows = -1;
  // exec() blocks, so the steps are queued first and run once its event loop starts.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(hosts->currentIndex(), -1);
    hosts->setCurrentIndex(0);  // as a user's choice does, with the signal below
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex(), so the
    // test has to send it.
    emit hosts->activated(0);
    drive_rows = drives->count();
    EXPECT_EQ(drives->currentIndex(), 0);
    drives->setCurrentIndex(2);
    dialog.accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(drive_rows, 3);
  // Row 2 is F: at target 2; accepting the dialog must have carried that into the selection.
  EXPECT_EQ(t.aspi->target, 2);
}

// The periods are whole milliseconds per frame, rounded down. 89700 is shown as 29.90 fps in the
// File Information test, a ratio of 3000, so row 2's 44850 is 14.95 fps: 1000 / 14.95 = 66.9,
// listed as 66.
TEST(FrameRate, NumbersAndPeriodsOfTheFiveRows) {
  const int numerators[] = {29900, 35880, 44850, 59800, 89700};
  const int periods[] = {100, 83, 66, 50, 33};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(frame_rate_numerator(r), numerators[r]);
    EXPECT_EQ(frame_rate_period(r), periods[r]);
  }
  FrameRateDialog dialog(nullptr);
  // With no choice made the dialog stands on the middle row, the one for 14.95 fps.
  EXPECT_EQ(dialog.row(), 2);
  EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("1015"))->itemText(4), QStringLiteral("30 fps"));
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

// A movie written to a temporary folder and opened in an engine, ready for the tests that need one
// loaded.
struct OpenMovie {
  TempDir dir{"reelix-dialogs"};
  std::string path;
  reelix::testing::EngineRig rig;
  explicit OpenMovie(const reelix::testing::MovieShape& shape) {
    path = reelix::testing::write_movie(dir, "OPEN.STR", reelix::testing::author_sectors(shape));
    rig.add(path);
    // Adding only puts the path on the playlist; this idle step is what opens it.
    rig.engine->idle(false);
  }
};

TEST(FileInformation, SevenFieldsFromTheOpenMovie) {
  OpenMovie m({.width = 48, .height = 32, .frames = 150});
  ASSERT_TRUE(m.rig.engine->loaded());
  FileInformation info = file_information(*m.rig.engine);
  EXPECT_EQ(info.size, "48x32");
  // 150 frames at 14.95 fps last 10.03 seconds, shown as "0:10". At 29.90 fps they last 5.02,
  // shown as "0:5": the seconds are cut to whole ones and not padded.
  EXPECT_EQ(info.rate, "14.95fps");
  EXPECT_EQ(info.frames, "150");
  EXPECT_EQ(info.time, "0:10");
  EXPECT_EQ(info.audio_type, "16bit");
  EXPECT_EQ(info.audio_rate, "37800Hz");
  EXPECT_EQ(info.channels, "2");
  // A new rate changes the rate and the time derived from it, while the frame count stays.
  m.rig.engine->set_frame_rate(static_cast<float>(frame_rate_numerator(4)), kFrameRateDenominator);
  info = file_information(*m.rig.engine);
  EXPECT_EQ(info.rate, "29.90fps");
  EXPECT_EQ(info.time, "0:5");

  FileInformationDialog dialog(info, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File Information"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1004"))->text(), QStringLiteral("29.90fps"));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1008"))->text(), QStringLiteral("2"));
}

TEST(AboutBox, CaptionAndVersion) {
  AboutDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Reelix Information"));
  bool version = false;
  // The version may stand in any of the labels, so the check does not depend on the layout.
  for (QLabel* l : dialog.findChildren<QLabel*>()) version |= l->text() == QLatin1String(kVersionLine);
  EXPECT_TRUE(version);
}

// Waits on the worker until the UI thread has seen `shown`.
void wait_for(const std::atomic<bool>& shown) {
  // Gives up after 400 steps of 5 ms, about two seconds, so a text that never appears fails the
  // test's checks instead of hanging the worker.
  for (int i = 0; i < 400 && !shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Watches the box from a timer, which keeps firing because the box's exec() runs an event loop on
// the UI thread.
TEST(ShellTaskHost, DataCheckBoxShowsTheCountAndProgress) {
  QWidget window;
  ShellTaskHost host(&window, [](const std::string&) {});
  // Atomic because the UI thread sets it while the worker reads it; the two strings are touched on
  // the UI thread only.
  std::atomic<bool> shown{false};
  QString count, progress;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (DataCheckDialog* d = host.data_check_dialog()) {
      count = d->count()->text();
      progress = d->progress()->text();
      // Text and count arrive in separate posts, so the worker is let go only once both are
      // visible.
      if (progress == QStringLiteral("7/20") && count == QStringLiteral("2")) shown = true;
    }
  });
  poll.start(5);
  const platform::TaskEnd end =
      host.run({.title = kDataCheckTitle, .text = "", .cancellable = false}, [&](platform::TaskProgress& p) {
        p.report("7/20", 7);
        host.movie_number(2);
        // Without this wait the work could end, and the box close, before the timer had looked at
        // it.
        wait_for(shown);
      });
  EXPECT_EQ(end, platform::TaskEnd::Completed);
  EXPECT_TRUE(shown);
  EXPECT_EQ(host.data_check_dialog(), nullptr);
}

TEST(ShellTaskHost, OtherWorkWritesPaneZeroWithTheWindowDisabled) {
  QWidget window;
  std::vector<std::string> pane;
  // Runs on the UI thread, as the timer below does, so the vector needs no lock.
  ShellTaskHost host(&window, [&](const std::string& t) { pane.push_back(t); });
  std::atomic<bool> shown{false};
  bool disabled_meanwhile = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!pane.empty() && pane.back() == "変換中(操作不可) 3") {
      // Has to be read while the work is still going on; by the time run() returns the window is
      // enabled again.
      disabled_meanwhile = !window.isEnabled();
      shown = true;
    }
  });
  poll.start(5);
  // An empty spec has no Data Check title, so the work takes the status pane route.
  host.run({}, [&](platform::TaskProgress& p) {
    p.report("変換中(操作不可) 3", 4);
    wait_for(shown);
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(disabled_meanwhile);
  EXPECT_TRUE(window.isEnabled());
}

// Starts from the initial record, changes two fields in the dialog and expects choice() to return
// those two changed and the handler as it was.
TEST(CompressorDialog, ShowsTheRecordAndHandsBackWhatWasChanged) {
  const platform::CompressorChoice initial = initial_compressor_choice();
  EXPECT_EQ(initial.handler, platform::kDibHandler);
  EXPECT_EQ(initial.key_frame_every, 15u);
  EXPECT_EQ(initial.quality, 10000u);
  CompressorDialog dialog(initial, nullptr);
  auto* compressor = dialog.findChild<QComboBox*>(QStringLiteral("compressor"));
  ASSERT_TRUE(compressor);
  EXPECT_GE(compressor->count(), 1);
  EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("key_frames"))->value(), 15);
  dialog.findChild<QSpinBox*>(QStringLiteral("key_frames"))->setValue(30);
  dialog.findChild<QSpinBox*>(QStringLiteral("quality"))->setValue(7500);
  const platform::CompressorChoice c = dialog.choice();
  EXPECT_EQ(c.handler, platform::kDibHandler);
  EXPECT_EQ(c.key_frame_every, 30u);
  EXPECT_EQ(c.quality, 7500u);
  // The filter constant is turned into the form Qt's file dialogs take, with ";;" between the
  // entries.
  EXPECT_EQ(qt_filter(kBmpFilter), QStringLiteral("Files (*.bmp);;All Files (*.*)"));
}

// One prompt stub serves both runs: `cancel` makes the first return no name, so nothing may be
// written, and the second return the target.
TEST(ExportCommands, SaveBmpProposesTheNameAndCancelWritesNothing) {
  OpenMovie m({.width = 48, .height = 32, .frames = 20});
  std::string proposed;
  UserPrompts prompts;
  const auto target = (m.dir / "shot.bmp").string();
  bool cancel = true;
  prompts.save_name = [&](const std::string& p, const char* filter) -> std::optional<std::string> {
    proposed = p;
    EXPECT_STREQ(filter, kBmpFilter);
    if (cancel) return std::nullopt;
    return target;
  };
  save_bmp_command(*m.rig.engine, prompts);
  // The proposal is the movie's own folder and name with the extension changed: OPEN.STR gives
  // OPEN.bmp.
  EXPECT_EQ(proposed, (m.dir / "OPEN.bmp").string());
  EXPECT_FALSE(std::filesystem::exists(target));
  cancel = false;
  save_bmp_command(*m.rig.engine, prompts);
  // A BMP has 14 + 40 = 54 bytes of headers. At 24 bits a row of 48 pixels takes 144 bytes,
  // already a multiple of four and so without padding; 32 rows make 4608, and the file 4662.
  EXPECT_EQ(std::filesystem::file_size(target), 54u + 32u * 144u);
}

// A compressor that cannot be used brings up one message and the choice again, and the export then
// goes through with the second answer.
TEST(ExportCommands, ARefusedCodecSaysSoAndAsksAgain) {
  OpenMovie m({.width = 32, .height = 32, .frames = 12});
  UserPrompts prompts;
  const auto target = (m.dir / "movie.avi").string();
  prompts.save_name = [&](const std::string& p, const char*) -> std::optional<std::string> {
    EXPECT_EQ(p, (m.dir / "OPEN.avi").string());
    return target;
  };
  int asked = 0;
  prompts.compressor = [&](const platform::CompressorChoice& c) -> std::optional<platform::CompressorChoice> {
    EXPECT_EQ(c.handler, platform::kDibHandler);  // a fresh record each time
    platform::CompressorChoice pick = c;
    // Only the first answer names a handler that does not exist; the second keeps the uncompressed
    // one it was offered.
    if (++asked == 1) pick.handler = platform::FourCC{"XXXX"};
    return pick;
  };
  std::vector<std::string> boxes;
  prompts.notify = [&](const platform::Notice& n) { boxes.push_back(n.text); };
  avi_export_command(*m.rig.engine, prompts);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(boxes, std::vector<std::string>{kCodecRefusedMessage});
  // Twelve uncompressed frames of 32 rows, each row 32 x 3 = 96 bytes, are 36864 bytes; with the
  // AVI headers the file must be larger.
  EXPECT_GT(std::filesystem::file_size(target), 12u * 32u * 96u);
  EXPECT_EQ(m.rig.shell.status[0], kConvertedText);
}

}  // namespace
}  // namespace psx::reelix::app
