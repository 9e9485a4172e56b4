// psxmedia: the suite's command-line front end.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/commands.h"

namespace psx::cli {

int fail(const std::string& message) {
  std::fprintf(stderr, "psxmedia: %s\n", message.c_str());
  return 1;
}

namespace {

const Command kCommands[] = {
    {"info", "FILE", "sector form, movies, picture size, MDEC versions and sound channels",
     run_info},
    {"frames", "FILE DIR", "decode every frame into DIR/frame_NNNN.bmp", run_frames},
    {"audio", "FILE OUT.wav [--channel N]", "decode the XA sound of one channel to a WAV file",
     run_audio},
    {"author", "movie|xa OUT [options]", "make a movie or XA sound file (see psxmedia author --help)",
     run_author},
};

void print_usage(std::FILE* to) {
  std::fprintf(to, "usage: psxmedia COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : kCommands)
    std::fprintf(to, "  %-8s %-32s %s\n", c.name, c.usage, c.summary);
}

}  // namespace
}  // namespace psx::cli

int main(int argc, char** argv) {
  using namespace psx::cli;
  if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) {
    print_usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  fail(std::string("unknown command '") + argv[1] + "' (psxmedia help lists them)");
  return 2;
}
