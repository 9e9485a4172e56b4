/*
 * Converts between the INI file's keys and the structures the window works with. Each reader
 * supplies a default for an absent key, and each writer sets its whole group of keys within one
 * update() call. The readers and writers share key names only as literals, so a renamed key must
 * change in both or the saved value is lost.
 */
#include "reelix/app/shell_settings.h"

#include <algorithm>

namespace psx::reelix::app {
namespace {

// An absent key (or one that is not a number) leaves the place to the window manager.
std::optional<int> read_optional(const platform::IniFile& ini, const char* key) {
  // Reads the key with two different defaults: a stored 120 comes back as 120 both times, while an
  // absent key gives 0 and then 1, and the mismatch reveals it. This way a stored 0 still counts
  // as a position.
  const int a = ini.read_int(kSection, key, 0);
  if (a != ini.read_int(kSection, key, 1)) return std::nullopt;
  return a;
}

// Keeps the lowest eight bits: 300 becomes 44 and -1 becomes 255.
std::uint8_t low_byte(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

std::string recent_key(int i) { return "File" + std::to_string(i); }

}  // namespace

FramePosition read_frame_position(const platform::IniFile& ini) {
  return {read_optional(ini, "x_position"), read_optional(ini, "y_position")};
}

void write_frame_position(platform::IniFile& ini, int x, int y) {
  ini.update([&](platform::IniDocument& doc) {
    doc.set(kSection, "x_position", std::to_string(x));
    doc.set(kSection, "y_position", std::to_string(y));
    return true;
  });
}

DocumentSettings read_document_settings(const platform::IniFile& ini) {
  DocumentSettings s;
  s.loop = ini.read_int(kSection, "loop", 0) != 0;
  s.fine_mode = ini.read_int(kSection, "FineMode", 0) != 0;
  // The cast keeps 16 bits, so a hand-edited 40000 arrives as -25536.
  s.picture.contrast = static_cast<std::int16_t>(ini.read_int(kSection, "contrast", 0));
  s.picture.color = static_cast<std::int16_t>(ini.read_int(kSection, "color", 0));
  s.picture.bright = static_cast<std::int16_t>(ini.read_int(kSection, "bright", 0));
  return s;
}

void write_document_settings(platform::IniFile& ini, const DocumentSettings& s) {
  ini.update([&](platform::IniDocument& doc) {
    doc.set(kSection, "loop", s.loop ? "1" : "0");
    doc.set(kSection, "contrast", std::to_string(s.picture.contrast));
    doc.set(kSection, "color", std::to_string(s.picture.color));
    doc.set(kSection, "bright", std::to_string(s.picture.bright));
    doc.set(kSection, "FineMode", s.fine_mode ? "1" : "0");
    return true;
  });
}

DisplayOptions read_display_options(const platform::IniFile& ini) {
  DisplayOptions o;
  o.direct_draw = ini.read_int(kSection, "DirectDraw", 0) != 0;
  o.full_screen = ini.read_int(kSection, "FullScreen", 0) != 0;
  o.aspect_correct = ini.read_int(kSection, "AspectCorrect", 0) != 0;
  o.stay_on_top = ini.read_int(kSection, "StayOnTop", 0) != 0;
  // Not always a positive factor: the window's Maximum command uses -1.
  o.window_size = ini.read_int(kSection, "WindowSize", 1);
  return o;
}

void write_display_options(platform::IniFile& ini, const DisplayOptions& o) {
  ini.update([&](platform::IniDocument& doc) {
    doc.set(kSection, "DirectDraw", o.direct_draw ? "1" : "0");
    doc.set(kSection, "WindowSize", std::to_string(o.window_size));
    doc.set(kSection, "FullScreen", o.full_screen ? "1" : "0");
    doc.set(kSection, "AspectCorrect", o.aspect_correct ? "1" : "0");
    doc.set(kSection, "StayOnTop", o.stay_on_top ? "1" : "0");
    return true;
  });
}

// Unlike the other switches, this one is on when its key is absent.
bool read_drive_check(const platform::IniFile& ini) { return ini.read_int(kSection, "Drive_Check", 1) != 0; }

void read_drive_selection(const platform::IniFile& ini, AspiSelection& aspi) {
  aspi.target = low_byte(ini.read_int(kSection, "SCSI_ID", AspiSelection::kNone));
  aspi.host_adapter = low_byte(ini.read_int(kSection, "HOST", AspiSelection::kNone));
  aspi.lun = low_byte(ini.read_int(kSection, "SCSI_LUN", AspiSelection::kNone));
  // Any nonzero number counts as on and is stored as 1.
  aspi.raw_mode = ini.read_int(kSection, "SCSI3", 0) != 0 ? 1 : 0;
}

void write_drive_keys(platform::IniFile& ini, const AspiSelection& aspi, bool drive_check) {
  ini.update([&](platform::IniDocument& doc) {
    doc.set(kSection, "SCSI_ID", std::to_string(aspi.target));
    doc.set(kSection, "SCSI_LUN", std::to_string(aspi.lun));
    doc.set(kSection, "HOST", std::to_string(aspi.host_adapter));
    doc.set(kSection, "SCSI3", aspi.raw_mode ? "1" : "0");
    doc.set(kSection, "Drive_Check", drive_check ? "1" : "0");
    return true;
  });
}

std::vector<std::string> read_recent_files(const platform::IniFile& ini) {
  std::vector<std::string> files;
  for (int i = 1; i <= kRecentFiles; ++i) {
    std::string path = ini.read_string(kRecentSection, recent_key(i), "");
    // Empty slots are skipped: with only File1 and File3 filled, the list has two entries, and the
    // next save moves the second to File2.
    if (!path.empty()) files.push_back(std::move(path));
  }
  return files;
}

void write_recent_files(platform::IniFile& ini, const std::vector<std::string>& files) {
  ini.update([&](platform::IniDocument& doc) {
    for (int i = 1; i <= kRecentFiles; ++i) {
      const auto n = static_cast<std::size_t>(i - 1);
      // Slots past the end of the list are blanked, or entries from an earlier, longer list would
      // come back.
      doc.set(kRecentSection, recent_key(i), n < files.size() ? files[n] : std::string());
    }
    return true;
  });
}

// Moves the path to the front without duplicates: a, b, c with c opened becomes c, a, b. Paths are
// compared as exact text, so two spellings of one file both stay. `path` must not refer to an
// element of `files`, because the erase shifts the elements before the insert reads it.
void remember_file(std::vector<std::string>& files, const std::string& path) {
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  if (files.size() > static_cast<std::size_t>(kRecentFiles)) files.resize(kRecentFiles);
}

}  // namespace psx::reelix::app
