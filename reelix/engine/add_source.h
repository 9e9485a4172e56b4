// Appending the movies of one file to the Playlist: the built-in tables of the four disc
// images and the two archives, the results a movie search stored for the file, or the
// whole file as one movie.
#pragma once

#include <string>

#include "platform/settings/ini_file.h"
#include "reelix/engine/playlist.h"

namespace psx::reelix {

// Appends nothing when the file cannot be opened (or is an archive of an unknown length).
// `file_data` may be null (no stored search results). `archive_tables` off treats an
// "ACE.SPB" like any other file (as a shell-open request does).
void add_source(Playlist& playlist, const std::string& path, const platform::IniFile* file_data,
                bool archive_tables = true);

}  // namespace psx::reelix
