// Where a window finds its help page: beside the program (the build tree, a copied folder),
// else where an installed tree keeps the pages (<prefix>/share/doc/psxmedia beside
// <prefix>/bin). Pure file-system look-up; any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace psx::platform::ui {

// The page `file_name` beside `program_folder` when it is there, else the installed one when
// that is there; otherwise the place beside the program, so a message names where it belongs.
std::filesystem::path find_help_page(const std::filesystem::path& program_folder, std::string_view file_name);

}  // namespace psx::platform::ui
