/*
 * Works out where the settings file and the default temporary folder belong from the program's own
 * path, then loads and stores the settings there. Both lookups return one SettingsLocation, which
 * load_settings and save_settings take. Its empty file path means that nothing is stored.
 */
#include "zorvel/app/settings_file.h"

#include <unistd.h>

#include "platform/settings/user_folders.h"

namespace psx::zorvel::app {

namespace {
constexpr std::size_t kPathLimit = 240;

// Keeps the last character, so "/" stays "/", while "C:\" becomes "C:".
std::string without_trailing_separator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}
}  // namespace

std::string program_folder(const std::string& program_path) {
  const auto cut = program_path.find_last_of("\\/:");
  // With no separator the folder is empty, which makes the settings path relative to the current
  // directory.
  return cut == std::string::npos ? std::string() : program_path.substr(0, cut + 1);
}

SettingsLocation locate_settings(const std::string& program_path, bool folder_writable,
                                 const std::filesystem::path& config_folder) {
  const std::string folder = program_folder(program_path);
  const std::string path = folder + kSettingsFile;
  // Checked before writability, so a path of 240 characters or more gives no file even when the
  // config folder could hold one.
  if (path.size() >= kPathLimit) return {{}, without_trailing_separator(folder)};
  if (folder_writable) return {path, without_trailing_separator(folder)};
  if (config_folder.empty()) return {{}, without_trailing_separator(folder)};
  const std::filesystem::path fallback = config_folder / kSettingsFile;
  if (fallback.string().size() >= kPathLimit) return {{}, config_folder.string()};
  return {fallback, config_folder.string()};
}

SettingsLocation locate_settings(const std::string& program_path) {
  const std::string folder = program_folder(program_path);
  // access() fails on an empty path, hence "." for the current directory.
  const bool writable =
      ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 && !platform::in_installed_tree(folder);
  return locate_settings(program_path, writable,
                         writable ? std::filesystem::path() : platform::user_config_folder());
}

ZorvelSettings load_settings(const SettingsLocation& where) {
  return read_settings(platform::IniFile(where.file), where.default_tmp_path);
}

platform::IniWriteResult save_settings(const SettingsLocation& where, const ZorvelSettings& settings,
                                       bool changed) {
  if (!changed || where.file.empty()) return platform::IniWriteResult::Ok;
  // Taking the error code keeps create_directories from throwing; the write's result is what the
  // caller gets.
  std::error_code ec;
  if (where.file.has_parent_path()) std::filesystem::create_directories(where.file.parent_path(), ec);
  platform::IniFile ini(where.file);
  return write_settings(ini, settings);
}

}  // namespace psx::zorvel::app
