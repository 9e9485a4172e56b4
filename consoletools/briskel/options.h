// BRISKEL's command line: "-w=", "-h=", "-d=" and "-o=" options and two file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace psx::consoletools {

// The number after the first three characters, digits taken from the last one backwards;
// characters are not validated, so each adds (code - '0') * 10^k. Clamped to int's range.
std::int64_t getnum(std::string_view argument);

struct BriskelOptions {
  std::int64_t width = 0;  // 0 everywhere means "detect"
  std::int64_t height = 0;
  std::int64_t depth = 0;
  std::int64_t offset = 0;
  std::string source;
  std::string destination;
};

enum class ArgumentStatus { ok, bad_argument, missing_file_name };

struct ParsedArguments {
  ArgumentStatus status = ArgumentStatus::ok;
  BriskelOptions options;
  int bad_position = 0;  // argv index of the argument refused
};

// argv[1] .. argv[argc - 1]. Refuses a third file name and an option whose number is
// negative or too large for a Targa picture's side.
ParsedArguments parse_briskel_arguments(int argc, const char* const* argv);

}  // namespace psx::consoletools
