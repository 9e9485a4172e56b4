// Where "zorvel.ini" lives: beside the program, or, when the program's folder cannot be
// written, under the suite's config folder. Read at start-up; written back at exit only when
// a setting was changed during the run.
#pragma once

#include <filesystem>
#include <string>

#include "platform/settings/ini_file.h"
#include "zorvel/core/settings.h"

namespace psx::zorvel::app {

struct SettingsLocation {
  std::filesystem::path file;    // empty: a file that cannot exist (defaults, nothing stored)
  std::string default_tmp_path;  // the folder the file sits in, without a trailing separator
};

// The program's path up to and including its last '/', '\' or ':'.
std::string program_folder(const std::string& program_path);

// The folder + "zorvel.ini", or nothing when that path would reach 240 characters; when the
// folder is not writable, "zorvel.ini" in `config_folder` (nothing when that is empty).
SettingsLocation locate_settings(const std::string& program_path, bool folder_writable,
                                 const std::filesystem::path& config_folder);
// The same, looking at the folder and the user's config folder; an installed tree's folder
// counts as not writable.
SettingsLocation locate_settings(const std::string& program_path);

ZorvelSettings load_settings(const SettingsLocation& where);
// Writes every setting when `changed`; otherwise leaves the file alone. A file that cannot be
// written is not reported to the user; the result says why for the caller.
platform::IniWriteResult save_settings(const SettingsLocation& where, const ZorvelSettings& settings,
                                       bool changed);

}  // namespace psx::zorvel::app
