/*
 * Decides at start-up which warnings to show and which CD-ROM drive the raw CD layer will use.
 * startup_checks() gathers the notices in order and reaches drive_check() once the layer is
 * present and the stored selection has been read. drive_check() writes each candidate address into
 * the shared AspiSelection before try_drive() sends its commands, so the selection doubles as the
 * search cursor. raw_mode records which way of reading was accepted: 1 for READ CD, 0 for raw
 * blocks set by MODE SELECT.
 */
#include "reelix/app/drive_check.h"

#include "platform/cdrom/cdb.h"
#include "reelix/app/shell_settings.h"

namespace psx::reelix::app {
namespace {

constexpr std::uint32_t kCdRomCompleted = 0x0501;  // device type 5, status completed
constexpr std::uint8_t kMaxTarget = 7;
constexpr std::uint8_t kMaxLun = 7;

platform::Notice warning(const char* text, const char* caption = "") {
  return {platform::NoticeIcon::Warning, caption, text};
}

// MODE SELECT to raw blocks with one density; on success back to 2048-byte blocks.
bool switch_block_size(AspiSelection& aspi, bool vendor) {
  if (aspi.mode_select(block_size_list(true, vendor)) != kStatusCompleted) return false;
  aspi.mode_select(block_size_list(false, vendor));
  return true;
}

bool try_drive(AspiSelection& aspi, std::vector<platform::Notice>& notices) {
  aspi.raw_mode = 1;
  std::vector<std::uint8_t> sector;
  // A completed read settles the drive even without the sync bytes, which merely adds a warning.
  // The notice is pushed on the path that returns true, so rejected drives leave no boxes behind.
  if (read_block_16(aspi, sector)) {
    if (!starts_with_sync(sector)) notices.push_back(warning(kPartlyWorkingMessage, kWarningCaption));
    return true;
  }
  aspi.raw_mode = 0;
  aspi.test_unit_ready();
  return switch_block_size(aspi, false) || switch_block_size(aspi, true);
}

}  // namespace

std::optional<platform::Notice> processor_notice(bool mmx) {
  if (mmx) return std::nullopt;
  return warning(kNoMmxMessage, kWarningCaption);
}

std::optional<platform::Notice> aspi_notice(const AspiSelection& aspi) {
  if (aspi.loaded()) return std::nullopt;
  return warning(kNoAspiMessage);
}

std::vector<platform::Notice> startup_checks(bool mmx, AspiSelection& aspi, const platform::IniFile& ini,
                                             bool check_drives) {
  std::vector<platform::Notice> notices;
  if (auto box = processor_notice(mmx)) notices.push_back(*box);
  if (auto box = aspi_notice(aspi)) {
    notices.push_back(*box);
    return notices;
  }
  read_drive_selection(ini, aspi);
  if (check_drives)
    for (platform::Notice& n : drive_check(aspi)) notices.push_back(std::move(n));
  return notices;
}

bool read_block_16(AspiSelection& aspi, std::vector<std::uint8_t>& sector) {
  // Zeroing drops the bytes of an earlier read. A buffer that stays unfilled has 0 in byte 1, so
  // starts_with_sync() rejects it.
  sector.assign(kRawBlockLength, 0);
  return aspi.read_cd(sector, kRawBlockLength, 16, 1, platform::cdrom::read_cd_fields::kWholeSector) ==
         kStatusCompleted;
}

std::vector<platform::Notice> drive_check(AspiSelection& aspi) {
  std::vector<platform::Notice> notices;
  const std::uint32_t info = aspi.get_support_info();
  // The second byte has to be 1 and everything above it 0; the low byte counts adapters. 0x0102
  // passes with two adapters, while 0x0100 passes here and stops at the zero count.
  if ((info & ~0xFFu) != 0x100) {
    notices.push_back(warning(kAspiErrorMessage));
    return notices;
  }
  const std::uint8_t adapters = static_cast<std::uint8_t>(info & 0xFF);
  if (adapters == 0) {
    notices.push_back(warning(kNoHostAdapterMessage));
    return notices;
  }
  // Returning here also leaves raw_mode as it was, since no read is tried.
  if (aspi.device_type(aspi.host_adapter, aspi.target, aspi.lun) == kCdRomCompleted) return notices;
  for (std::uint8_t host = 0; host < adapters; ++host) {
    for (std::uint8_t target = 0; target < kMaxTarget; ++target) {
      for (std::uint8_t lun = 0; lun < kMaxLun; ++lun) {
        if (aspi.device_type(host, target, lun) != kCdRomCompleted) continue;
        aspi.host_adapter = host;
        aspi.target = target;
        aspi.lun = lun;
        if (try_drive(aspi, notices)) return notices;
      }
    }
  }
  aspi.host_adapter = aspi.target = aspi.lun = AspiSelection::kNone;
  notices.push_back(warning(kNoDriveMessage, kWarningCaption));
  return notices;
}

}  // namespace psx::reelix::app
