/*
 * Chooses the settings file's path from the executable's name and a test of its folder; nothing is
 * created or opened here, so the caller makes the folder.
 */
#include "reelix/app/profile_path.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/settings/user_folders.h"

namespace psx::reelix::app {

std::filesystem::path profile_beside(const std::filesystem::path& executable) {
  std::string name = executable.filename().string();
  // Needs a character before the dot: "a.bin" gives "a.ini", but ".bin" gives ".bin.ini".
  if (name.size() > 4 && name[name.size() - 4] == '.')
    name.replace(name.size() - 3, 3, "ini");
  else
    name += ".ini";
  return executable.parent_path() / name;
}

std::filesystem::path profile_path(const std::filesystem::path& executable,
                                   const std::filesystem::path& config_folder) {
  std::filesystem::path beside = profile_beside(executable);
  // A bare file name has an empty parent, which access() would reject.
  const std::filesystem::path folder = beside.has_parent_path() ? beside.parent_path() : ".";
  const bool writable = access(folder.c_str(), W_OK) == 0 && !platform::in_installed_tree(folder);
  // With no config folder, even an unwritable place is returned.
  if (writable || config_folder.empty()) return beside;
  return config_folder / beside.filename();
}

std::filesystem::path own_executable() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

}  // namespace psx::reelix::app
