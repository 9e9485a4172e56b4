// The checks at start-up that may show a box: the processor's instruction set, the raw CD
// layer, and the search for a CD-ROM drive that can read raw sectors. They return the boxes
// to show, in order, so they run (and are tested) without a window.
//
// Threads: UI thread; the drive commands block it until each completes or its wait ends.
#pragma once

#include <optional>
#include <vector>

#include "platform/settings/ini_file.h"
#include "platform/tasks/notice.h"
#include "reelix/engine/aspi_selection.h"

namespace psx::reelix::app {

inline constexpr const char* kNoMmxMessage = "Sorry, this program require MMX technology";
inline constexpr const char* kWarningCaption = "WARNING";
inline constexpr const char* kNoAspiMessage = "WINASPI32が使用出来ません";
inline constexpr const char* kAspiErrorMessage = "WINASPI32 ERROR";
inline constexpr const char* kNoHostAdapterMessage = "No Hostadapter";
inline constexpr const char* kPartlyWorkingMessage = "このCDドライブでは完全に動かないかも";
inline constexpr const char* kNoDriveMessage = "制御可能なCDドライブがありません";

// The box for a processor without the instruction set, else nothing.
std::optional<platform::Notice> processor_notice(bool mmx);
// The box for a missing raw CD layer, else nothing.
std::optional<platform::Notice> aspi_notice(const AspiSelection& aspi);

// Keeps the selected drive when it is still a CD-ROM drive; otherwise takes the first
// drive that reads raw sectors (READ CD) or accepts 2352-byte blocks (MODE SELECT with
// density 0, then 0x81), or none (100).
std::vector<platform::Notice> drive_check(AspiSelection& aspi);

// The checks of start-up in their order: the processor; the raw CD layer (when it is
// missing, nothing more); the drive selection read from `ini`; the drive check when
// `check_drives` is on (off: no drive command at all).
std::vector<platform::Notice> startup_checks(bool mmx, AspiSelection& aspi, const platform::IniFile& ini,
                                             bool check_drives);

// READ CD of logical block 16 as a whole 2352-byte sector; true when it completed.
bool read_block_16(AspiSelection& aspi, std::vector<std::uint8_t>& sector);
// Whether a raw sector starts like the sync pattern.
inline bool starts_with_sync(const std::vector<std::uint8_t>& sector) {
  return sector.size() >= 2 && sector[0] == 0x00 && sector[1] == 0xFF;
}

}  // namespace psx::reelix::app
