// Where psxmedia writes: the overwrite rule for the outputs the user names, and the folders
// of the files the user does not name (settings beside the programs, caches in the user's
// cache folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace psx::cli {

// An existing output is kept unless `overwrite` (-y); "-" is standard output. The error text
// users see, or nothing when `path` may be written.
std::optional<std::string> refuse_existing(const std::string& path, bool overwrite);

// The folder of the running psxmedia program.
std::filesystem::path program_folder();

// Reelix's settings file, as the Reelix program finds it: "reelix.ini" in the programs'
// folder, or in the user's settings folder when the programs' folder is not writable.
std::filesystem::path reelix_settings_path();

// `sub` in the user's cache folder ($XDG_CACHE_HOME/psxmedia, ~/.cache/psxmedia), or in the
// temporary folder when no home folder is known.
std::filesystem::path cache_folder(const std::string& sub);

// True when files can be created in `folder`.
bool folder_writable(const std::filesystem::path& folder);

}  // namespace psx::cli
