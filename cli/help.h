// The command table and the texts printed from it: `psxmedia help [COMMAND]`, `COMMAND
// --help` and the usage errors.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace psx::cli {

struct CommandHelp {
  const char* name;
  const char* usage;    // the arguments
  const char* summary;  // one line
  const char* options;  // one line per option, may be empty
  int (*run)(int argc, char** argv);
};

std::span<const CommandHelp> commands();
const CommandHelp* find_command(std::string_view name);
void print_overview(std::FILE* to);
void print_command_help(const CommandHelp& c, std::FILE* to);

// "psxmedia: COMMAND: message (usage: ...)" on stderr; returns 2, the status of usage errors.
int usage_error(std::string_view command, const std::string& message);

}  // namespace psx::cli
