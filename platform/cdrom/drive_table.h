// Which drive letter means which drive. An entry names a disc image (".cue", ".bin",
// ".iso"; it goes into an emulated drive) or a real drive's device node ("/dev/sr0").
// Letters map to drive indexes: A: = 0 ... Z: = 25.
//
// Where the table comes from, first match wins:
//   1. the environment variable PSXMEDIA_DRIVES, e.g. "D=/path/a.cue;E=/dev/sr0"
//      (an empty value means an empty table);
//   2. the user's settings file $XDG_CONFIG_HOME/psxmedia/drives.ini (~/.config when unset):
//        [drives]
//        D=/home/me/discs/game.cue
//        E=/dev/sr0
//
// SystemDrives puts the table to work: the real drives found by SG_IO as the first host
// adapters, then one adapter of emulated drives, one per image entry, in letter order
// (target 0, 1, ...; LUN 0).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdrom/emulated_drive.h"
#include "platform/cdrom/scsi_manager.h"
#include "platform/cdrom/sg_backend.h"

namespace psx::platform::cdrom {

inline constexpr std::size_t kDriveLetters = 26;
inline constexpr const char* kDrivesVariable = "PSXMEDIA_DRIVES";

// 'A'..'Z' or 'a'..'z' -> 0..25.
std::optional<std::uint8_t> drive_index_of_letter(char letter);
char drive_letter_of_index(std::uint8_t index);

class DriveTable {
 public:
  struct Entry {
    std::uint8_t index = 0;
    std::string source;  // image path or device node
  };
  struct ParseResult;

  // "D=/a.cue;E=/dev/sr0": blanks around names are trimmed, empty items skipped.
  static ParseResult parse(std::string_view text);
  // The INI form shown above (section "drives", keys A..Z); relative paths are taken
  // from `base` (the settings file's folder).
  static ParseResult parse_ini(std::string_view text, const std::filesystem::path& base = {});
  // The environment variable if set, else the settings file if present, else empty.
  static ParseResult load();
  static std::filesystem::path settings_path();

  void set(std::uint8_t index, std::string source);
  void remove(std::uint8_t index);
  const Entry* find(std::uint8_t index) const;
  const std::vector<Entry>& entries() const { return entries_; }  // by index
  // Entries naming a device node (under /dev) rather than an image.
  static bool names_device(std::string_view source);

 private:
  std::vector<Entry> entries_;
};

struct DriveTable::ParseResult {
  DriveTable table;
  std::vector<std::string> problems;  // lines or items that were skipped, and why
};

class SystemDrives {
 public:
  // Scans real drives through `system` (skipped when null) and opens every image entry.
  // Entries that fail stay out of the letter map, with the reason in problems().
  SystemDrives(const DriveTable& table, const SgSystem* system);
  // The real Linux system and DriveTable::load().
  static std::unique_ptr<SystemDrives> from_environment();

  ScsiManager& manager() { return manager_; }
  const ScsiManager& manager() const { return manager_; }
  std::uint8_t emulated_adapter_number() const { return emulated_number_; }
  EmulatedHostAdapter& emulated() { return *emulated_; }

  // The device that a drive index (A: = 0) means, if any.
  std::optional<ScsiAddress> address_of(std::uint8_t drive_index) const;
  // Puts an image into the emulated drive of that index, making the drive when the index
  // has none yet (tests). False, with the reason in *error, when it cannot. Making a drive
  // changes the layout: do it before other threads use the drives.
  // A new drive gets `config` (identity, densities, longest wait); an existing one keeps its own.
  bool insert_image(std::uint8_t drive_index, std::unique_ptr<DiscImage> image, std::string* error = nullptr,
                    const EmulatedDriveConfig& config = {});
  bool insert_image_file(std::uint8_t drive_index, const std::filesystem::path& path,
                         std::string* error = nullptr, const EmulatedDriveConfig& config = {});
  EmulatedDrive* emulated_drive(std::uint8_t drive_index) const;

  const std::vector<RealDrive>& real_drives() const { return real_drives_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  ScsiManager manager_;
  EmulatedHostAdapter* emulated_ = nullptr;  // owned by manager_
  std::uint8_t emulated_number_ = 0;
  std::array<std::optional<ScsiAddress>, kDriveLetters> letters_{};
  std::vector<RealDrive> real_drives_;
  std::vector<std::string> problems_;
};

// The process-wide drives, made from the environment on first use (thread-safe).
SystemDrives& system_drives();

}  // namespace psx::platform::cdrom
