/*
 * Picks the settings path: beside the program if that path is empty or its folder is writable,
 * otherwise in the user's configuration folder when there is one.
 */
#include "lunaud/app/settings_location.h"

#include <unistd.h>

#include "lunaud/core/settings.h"
#include "lunaud/core/texts.h"
#include "platform/settings/user_folders.h"

namespace psx::lunaud::app {

bool folder_is_writable(const std::filesystem::path& folder) {
  // A bare file name has an empty parent, meaning the current directory.
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 && !platform::in_installed_tree(folder);
}

std::filesystem::path settings_file_for(const std::string& program_path, const FolderWritable& writable) {
  const std::filesystem::path beside = settings_path(program_path);
  if (beside.empty() || writable(beside.parent_path())) return beside;
  const std::filesystem::path user = platform::user_config_folder();
  return user.empty() ? beside : user / kSettingsFileName;
}

}  // namespace psx::lunaud::app
