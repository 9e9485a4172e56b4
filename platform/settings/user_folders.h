// The suite's per-user folders, by the XDG base directory rules: one place decides where
// settings and caches live, so every program and the command line agree.
#pragma once

#include <filesystem>

namespace psx::platform {

// $XDG_CONFIG_HOME/psxmedia, else ~/.config/psxmedia; empty when no home folder is known.
// A relative XDG_CONFIG_HOME is ignored, as the rules say.
std::filesystem::path user_config_folder();

// $XDG_CACHE_HOME/psxmedia, else ~/.cache/psxmedia; empty when no home folder is known.
std::filesystem::path user_cache_folder();

// The folder of the running program (/proc/self/exe); empty when unknown.
std::filesystem::path program_folder();

// An installed tree keeps the programs in <prefix>/bin and their pages in this folder,
// relative to the programs' folder.
inline constexpr const char* kInstalledDocFolder = "../share/doc/psxmedia";

// True when `program_folder` is the bin folder of an installed tree (the pages' folder is
// there). Such a tree is never written, whoever runs it: root passes every write check.
bool in_installed_tree(const std::filesystem::path& program_folder);

}  // namespace psx::platform
