/*
 * Turns a text setting, either a semicolon list or an INI section, into a table sorted by drive
 * index, then ties its entries to SCSI addresses. load() picks one source and hands it to the
 * matching parser; both parsers store through set(), which keeps one entry per index. SystemDrives
 * registers the real adapters before the emulated one, then fills letters_ from the table, and
 * address lookups and image insertions go by that map. A bad entry becomes a problem string and
 * the remaining ones are still processed.
 */
#include "platform/cdrom/drive_table.h"

#include "platform/settings/user_folders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/settings/ini_document.h"

namespace psx::platform::cdrom {

namespace {

constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
constexpr std::string_view kSection = "drives";

// The result points into the caller's text, so it must not outlive it. All-blank input gives an
// empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// "D" or "D:" -> 3.
std::optional<std::uint8_t> letter_name(std::string_view name) {
  // "D:" loses its colon and passes the one-character test below. A lone ":" also passes it, but
  // drive_index_of_letter() then rejects it.
  if (name.size() == 2 && name[1] == ':') name.remove_suffix(1);
  if (name.size() != 1) return std::nullopt;
  return drive_index_of_letter(name[0]);
}

}  // namespace

std::optional<std::uint8_t> drive_index_of_letter(char letter) {
  if (letter >= 'A' && letter <= 'Z') return static_cast<std::uint8_t>(letter - 'A');
  if (letter >= 'a' && letter <= 'z') return static_cast<std::uint8_t>(letter - 'a');
  return std::nullopt;
}

char drive_letter_of_index(std::uint8_t index) {
  return index < kDriveLetters ? static_cast<char>('A' + index) : '?';
}

DriveTable::ParseResult DriveTable::parse(std::string_view text) {
  ParseResult result;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view item = trim(text.substr(0, end));
    // The last item has no semicolon after it. Without the separate npos case, end + 1 would wrap
    // to 0, nothing would be removed and the loop would never end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (item.empty()) continue;
    // The first '=' splits the item, so a path may itself contain '='. It cannot contain ';',
    // which has already ended the item.
    const std::size_t eq = item.find('=');
    const auto index = eq == std::string_view::npos ? std::nullopt : letter_name(trim(item.substr(0, eq)));
    const std::string_view source =
        eq == std::string_view::npos ? std::string_view{} : trim(item.substr(eq + 1));
    if (!index || source.empty()) {
      std::string problem(1, '"');
      problem.append(item).append("\" is not LETTER=PATH");
      result.problems.push_back(std::move(problem));
      continue;
    }
    // A repeated letter replaces the earlier entry: "D=/a.cue;d=/b.iso" leaves only /b.iso at
    // index 3.
    result.table.set(*index, std::string(source));
  }
  return result;
}

DriveTable::ParseResult DriveTable::parse_ini(std::string_view text, const std::filesystem::path& base) {
  ParseResult result;
  const IniDocument doc = IniDocument::parse(text);
  // Looking up the 26 letters by name means that other keys in the section are ignored without a
  // problem entry.
  for (std::uint8_t i = 0; i < kDriveLetters; ++i) {
    const auto value = doc.value(kSection, std::string(1, drive_letter_of_index(i)));
    if (!value || trim(*value).empty()) continue;
    std::filesystem::path source(std::string(trim(*value)));
    // With base /cfg, "game.cue" becomes /cfg/game.cue, while /dev/sr0 is absolute and stays as it
    // is.
    if (source.is_relative() && !base.empty()) source = base / source;
    result.table.set(i, source.string());
  }
  return result;
}

std::filesystem::path DriveTable::settings_path() {
  const std::filesystem::path folder = user_config_folder();
  // An empty folder is passed on as an empty path, which load() takes as no settings. Joining it
  // would give a plain "drives.ini" in the working directory.
  return folder.empty() ? folder : folder / "drives.ini";
}

DriveTable::ParseResult DriveTable::load() {
  // A variable that is set but empty still gives a non-null pointer, so it yields an empty table
  // and the settings file is not consulted.
  if (const char* env = std::getenv(kDrivesVariable)) return parse(env);
  const std::filesystem::path path = settings_path();
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxSettingsBytes) return {{}, {path.string() + ": too large to be a drive table"}};
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open leaves the stream failed but not at its end, which is caught here. An empty file
  // passes and gives an empty table.
  if (!in && !in.eof()) return {{}, {path.string() + ": cannot be read"}};
  return parse_ini(text, path.parent_path());
}

void DriveTable::set(std::uint8_t index, std::string source) {
  if (index >= kDriveLetters) return;
  // Finds the first entry whose index is not smaller: either the one to replace or the place to
  // insert. Index 3 added to {2, 4} goes in front of 4, so the order holds without sorting.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), index,
                             [](const Entry& e, std::uint8_t i) { return e.index < i; });
  if (it != entries_.end() && it->index == index) {
    it->source = std::move(source);
  } else {
    entries_.insert(it, Entry{index, std::move(source)});
  }
}

void DriveTable::remove(std::uint8_t index) {
  std::erase_if(entries_, [&](const Entry& e) { return e.index == index; });
}

// The pointer leads into the vector, so a later set() or remove() can invalidate it.
const DriveTable::Entry* DriveTable::find(std::uint8_t index) const {
  for (const Entry& e : entries_) {
    if (e.index == index) return &e;
  }
  return nullptr;
}

bool DriveTable::names_device(std::string_view source) { return source.starts_with("/dev/"); }

SystemDrives::SystemDrives(const DriveTable& table, const SgSystem* system) {
  RealDriveScan scan;
  if (system) scan = scan_real_drives(*system);
  for (auto& adapter : scan.adapters) manager_.add_adapter(std::move(adapter));
  auto emulated = std::make_unique<EmulatedHostAdapter>();
  // The plain pointer has to be taken before ownership moves to manager_ on the next line.
  emulated_ = emulated.get();
  emulated_number_ = manager_.add_adapter(std::move(emulated));
  real_drives_ = scan.drives;

  for (const DriveTable::Entry& entry : table.entries()) {
    const std::string where = std::string(1, drive_letter_of_index(entry.index)) + ": ";
    if (DriveTable::names_device(entry.source)) {
      const RealDrive* drive = system ? scan.find_node(*system, entry.source) : nullptr;
      if (drive) {
        letters_[entry.index] = drive->address;
      } else {
        problems_.push_back(where + "no drive at " + entry.source);
      }
      continue;
    }
    std::string error;
    if (!insert_image_file(entry.index, entry.source, &error)) problems_.push_back(where + error);
  }
}

std::unique_ptr<SystemDrives> SystemDrives::from_environment() {
  DriveTable::ParseResult loaded = DriveTable::load();
  const SgSystem system = SgSystem::linux_system();
  auto drives = std::make_unique<SystemDrives>(loaded.table, &system);
  for (auto& p : loaded.problems) drives->problems_.push_back(std::move(p));
  return drives;
}

std::optional<ScsiAddress> SystemDrives::address_of(std::uint8_t drive_index) const {
  if (drive_index >= kDriveLetters) return std::nullopt;
  return letters_[drive_index];
}

EmulatedDrive* SystemDrives::emulated_drive(std::uint8_t drive_index) const {
  const auto address = address_of(drive_index);
  if (!address || address->host_adapter != emulated_number_) return nullptr;
  return emulated_->drive(address->target, address->lun);
}

bool SystemDrives::insert_image(std::uint8_t drive_index, std::unique_ptr<DiscImage> image,
                                std::string* error, const EmulatedDriveConfig& config) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  if (drive_index >= kDriveLetters) return fail("no such drive letter");
  if (!image) return fail("no image");
  if (EmulatedDrive* drive = emulated_drive(drive_index)) {
    drive->insert(std::move(image));
    return true;
  }
  // emulated_drive() gave null, so an address that is nonetheless present belongs to another
  // adapter.
  if (letters_[drive_index]) return fail("the letter names a real drive");
  EmulatedDrive* drive = emulated_->add_drive(config);
  if (!drive) return fail("every emulated drive is taken");
  drive->insert(std::move(image));
  // add_drive() returns only the drive, so its target is found by comparing pointers. LUN 0 is
  // enough to search because add_drive() places drives nowhere else.
  for (std::uint8_t t = 0; t < EmulatedHostAdapter::kTargets; ++t) {
    if (emulated_->drive(t, 0) == drive) letters_[drive_index] = ScsiAddress{emulated_number_, t, 0};
  }
  return true;
}

bool SystemDrives::insert_image_file(std::uint8_t drive_index, const std::filesystem::path& path,
                                     std::string* error, const EmulatedDriveConfig& config) {
  // The image is opened before a drive is made, so an unreadable file takes up no target and the
  // letter stays unmapped.
  ImageResult opened = open_disc_image(path);
  if (!opened.image) {
    if (error) *error = opened.error;
    return false;
  }
  return insert_image(drive_index, std::move(opened.image), error, config);
}

SystemDrives& system_drives() {
  static const std::unique_ptr<SystemDrives> drives = SystemDrives::from_environment();
  return *drives;
}

}  // namespace psx::platform::cdrom
