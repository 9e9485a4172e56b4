/*
 * Builds the banner as a string in `banner_text`, which `print_banner` writes to standard output
 * unchanged.
 */
#include "consoletools/common/banner.h"

#include <cstdio>

namespace psx::consoletools {

std::string banner_text(std::string_view tool_name) {
  constexpr double kVersion = 1.0;
  char version[32];
  // Two decimals are forced, so 1.0 appears as "Version 1.00".
  std::snprintf(version, sizeof version, "Version %1.2f", kVersion);
  std::string text = "\n";
  text.append(tool_name).append(" - psxmedia console tools - ").append(version).append("\n\n");
  return text;
}

void print_banner(std::string_view tool_name) { std::fputs(banner_text(tool_name).c_str(), stdout); }

}  // namespace psx::consoletools
