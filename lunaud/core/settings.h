// "lunaud.ini" beside the program: the forced sample rate and the view, written back at
// exit only when one of them was changed.
#pragma once

#include <filesystem>
#include <string>

#include "platform/settings/ini_file.h"

namespace psx::lunaud {

enum class Sampling : int { Auto = 0, Rate37800 = 1, Rate18900 = 2 };

struct Settings {
  Sampling sampling = Sampling::Auto;
  int display = 0;  // a View number, 0..3
  bool changed = false;
};

// The program's folder (its path up to the last '\', '/' or ':') followed by "lunaud.ini";
// empty, a file that cannot exist, when that path would reach 240 characters.
std::filesystem::path settings_path(const std::string& program_path);

// Values outside their range read as 0; `changed` starts clear.
Settings load_settings(const platform::IniFile& ini);
// Writes both keys ("%d") when `changed` is set; otherwise leaves the file alone.
platform::IniWriteResult save_settings(platform::IniFile& ini, const Settings& settings);

// The wave device's rate: the forced one, or the file's own (18900 Hz when the coding byte
// has bit 2).
unsigned sampling_rate(Sampling sampling, bool file_half_rate);

}  // namespace psx::lunaud
