/*
 * Works out folder paths from the environment, the password database and /proc; it creates
 * nothing, and a lookup that fails gives an empty path or false.
 */
#include "platform/settings/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace psx::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuiteFolder = "psxmedia";

fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // The entry's strings live in `buffer`, so one too long for it fails the call and leaves no home
  // folder.
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// The variable when it holds an absolute path, else the folder under home.
fs::path base_folder(const char* variable, const char* under_home) {
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return fs::path(v) / kSuiteFolder;
  const fs::path home = home_folder();
  // Joining onto an empty home would give the relative .config/psxmedia, which depends on the
  // current directory.
  if (home.empty()) return {};
  return home / under_home / kSuiteFolder;
}

}  // namespace

fs::path user_config_folder() { return base_folder("XDG_CONFIG_HOME", ".config"); }
fs::path user_cache_folder() { return base_folder("XDG_CACHE_HOME", ".cache"); }

fs::path program_folder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

bool in_installed_tree(const fs::path& program_folder) {
  if (program_folder.empty()) return false;
  std::error_code ec;
  // For /usr/bin this tests /usr/bin/../share/doc/psxmedia; an error, such as a denied search,
  // counts as not installed.
  return fs::is_directory(program_folder / kInstalledDocFolder, ec);
}

}  // namespace psx::platform
