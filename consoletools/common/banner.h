// The first lines every console tool prints.
#pragma once

#include <string>
#include <string_view>

namespace psx::consoletools {

// Line feed, tool name in capitals, credit and version, two line feeds.
std::string banner_text(std::string_view tool_name);
void print_banner(std::string_view tool_name);

}  // namespace psx::consoletools
