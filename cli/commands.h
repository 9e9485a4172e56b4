// The commands of psxmedia. Each takes the arguments after its name and returns the exit
// status; errors are one line on stderr through `fail`.
#pragma once

#include <string>
#include <vector>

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
int run_channels(int argc, char** argv);
int run_xaplay(int argc, char** argv);
int run_ls(int argc, char** argv);
int run_extract(int argc, char** argv);
int run_convert(int argc, char** argv);
int run_play(int argc, char** argv);
int run_scan(int argc, char** argv);
int run_export(int argc, char** argv);
int run_still(int argc, char** argv);
int run_index(int argc, char** argv);  // cmd_zorvel.cpp
int run_author_disc(const std::string& out_path, const std::vector<std::string>& adds);

}  // namespace psx::cli
