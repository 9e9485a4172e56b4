/*
 * Builds two candidate paths for a help page and returns the first that is a regular file, or the
 * first candidate when neither is.
 */
#include "platform/ui/help_page.h"

#include "platform/settings/user_folders.h"

namespace psx::platform::ui {

std::filesystem::path find_help_page(const std::filesystem::path& program_folder,
                                     std::string_view file_name) {
  namespace fs = std::filesystem;
  const fs::path beside = program_folder / file_name;
  std::error_code ec;
  // With an error_code the test returns false on failure instead of throwing.
  if (fs::is_regular_file(beside, ec)) return beside;
  const fs::path installed = (program_folder / kInstalledDocFolder / file_name).lexically_normal();
  if (fs::is_regular_file(installed, ec)) return installed;
  return beside;
}

}  // namespace psx::platform::ui
