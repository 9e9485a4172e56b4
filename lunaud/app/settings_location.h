// Where the window keeps "lunaud.ini": beside the program, as the command line's rule says,
// unless that folder cannot be written (an installed program), when the user's settings
// folder takes its place. An over-long path stays the file that cannot exist.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace psx::lunaud::app {

using FolderWritable = std::function<bool(const std::filesystem::path& folder)>;

// access(W_OK) on the folder; an installed tree's folder is never written.
bool folder_is_writable(const std::filesystem::path& folder);

// `program_path` is the executable's own path. Empty: defaults are read, nothing is stored.
std::filesystem::path settings_file_for(const std::string& program_path,
                                        const FolderWritable& writable = folder_is_writable);

}  // namespace psx::lunaud::app
