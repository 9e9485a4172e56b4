// Where Reelix keeps its settings: one INI file named after the executable, beside it, or
// in the user's config folder when the program's folder cannot be written (an installed
// program).
#pragma once

#include <filesystem>

namespace psx::reelix::app {

// The executable's path with its last three characters replaced by "ini" when its name
// ends in a dot and three characters ("reelix.bin" -> "reelix.ini"), else with ".ini"
// appended ("reelix" -> "reelix.ini").
std::filesystem::path profile_beside(const std::filesystem::path& executable);

// profile_beside() when its folder is writable and not an installed tree's, else the same file
// name in `config_folder`.
std::filesystem::path profile_path(const std::filesystem::path& executable,
                                   const std::filesystem::path& config_folder);

// The running program's own path (/proc/self/exe), empty when unknown.
std::filesystem::path own_executable();

}  // namespace psx::reelix::app
