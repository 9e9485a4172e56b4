/*
 * Decides whether a named output may be written and builds the paths of the settings file and the
 * caches. Each folder lookup has a fallback for an empty answer, and nothing here creates a file
 * or folder.
 */
#include "cli/output_files.h"

#include <unistd.h>

#include "platform/settings/user_folders.h"

namespace psx::cli {

std::optional<std::string> refuse_existing(const std::string& path, bool overwrite) {
  if (path == "-") return std::nullopt;
  std::error_code ec;
  // Looks at the link itself, so a link whose target is gone still counts as existing and needs
  // -y.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!std::filesystem::exists(status)) return std::nullopt;
  // Comes before the overwrite test, so -y does not get past a directory.
  if (std::filesystem::is_directory(status)) return path + ": " + "Is a directory";
  if (!overwrite) return path + ": exists (-y or --overwrite replaces it)";
  return std::nullopt;
}

std::filesystem::path program_folder() {
  std::error_code ec;
  const auto folder = platform::program_folder();
  return folder.empty() ? std::filesystem::current_path(ec) : folder;
}

bool folder_writable(const std::filesystem::path& folder) {
  // An empty path stands for the current folder, since access() fails on an empty string.
  return ::access((folder.empty() ? std::filesystem::path(".") : folder).c_str(), W_OK) == 0;
}

std::filesystem::path reelix_settings_path() {
  const std::filesystem::path beside = program_folder();
  // The Reelix program's own rule: an installed tree is never written.
  if (folder_writable(beside) && !platform::in_installed_tree(beside)) return beside / "reelix.ini";
  const std::filesystem::path user = platform::user_config_folder();
  return (user.empty() ? std::filesystem::path(".") : user) / "reelix.ini";
}

std::filesystem::path cache_folder(const std::string& sub) {
  std::filesystem::path base = platform::user_cache_folder();
  if (base.empty()) {
    std::error_code ec;
    // Only this fallback adds "psxmedia", keeping the caches apart from other programs' temporary
    // files.
    base = std::filesystem::temp_directory_path(ec) / "psxmedia";
  }
  return base / sub;
}

}  // namespace psx::cli
