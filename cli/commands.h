// The commands of psxmedia. Each takes the arguments after its name and returns the exit
// status; errors are one line on stderr through `fail`.
#pragma once

#include <string>

namespace psx::cli {

struct Command {
  const char* name;
  const char* usage;    // arguments, shown by "psxmedia help"
  const char* summary;  // one line
  int (*run)(int argc, char** argv);
};

int fail(const std::string& message);  // prints "psxmedia: message", returns 1

int run_info(int argc, char** argv);
int run_frames(int argc, char** argv);
int run_audio(int argc, char** argv);
int run_author(int argc, char** argv);

}  // namespace psx::cli
