// Reelix's command line: file paths, and the flags "play" and "close" with '-' or '/'
// before them, in any letter case. Other flags are ignored.
#pragma once

#include <string>
#include <vector>

namespace psx::reelix::app {

struct CommandLine {
  std::vector<std::string> files;  // in argument order
  bool play = false;
  bool close = false;
};

// `arguments` without the program name.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

}  // namespace psx::reelix::app
