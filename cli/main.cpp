// psxmedia: the suite's command-line front end.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "cli/commands.h"

namespace psx::cli {

int fail(const std::string& message) {
  std::fprintf(stderr, "psxmedia: %s\n", message.c_str());
  return 1;
}

namespace {

const Command kCommands[] = {
    {"info", "[--disc IMAGE] FILE", "sector form, movies, picture size, MDEC versions and sound channels",
     run_info},
    {"frames", "[--decoder reelix|vidmora|zorvel] [--fast] [--vzoom] [--disc IMAGE] FILE DIR",
     "decode every frame with that program's decoder into DIR/frame_NNNN.bmp", run_frames},
    {"audio", "[--decoder reelix|zorvel] [--disc IMAGE] FILE OUT.wav [--channel N]", "decode the XA sound of one channel to a WAV file",
     run_audio},
    {"author", "movie|xa|disc OUT [options]",
     "make a movie, an XA sound file or a disc image (psxmedia author --help)", run_author},
    {"channels", "[--disc IMAGE] FILE", "the XA channels of a file in the order found, and the interleave",
     run_channels},
    {"xaplay", "[--disc IMAGE] FILE [--channel N] [--rate auto|37800|18900]",
     "play one XA channel through the wave output, printing the elapsed time", run_xaplay},
    {"ls", "IMAGE", "list a disc's files with their sizes, marking XA (STR/XA) files", run_ls},
    {"extract", "--disc IMAGE PATH OUT [--raw]", "copy a disc file's raw sectors to a RIFF/CDXA file",
     run_extract},
    {"convert", "IN [OUT.avi] [options]", "convert a movie to AVI: 24-bit pictures, 44.1 kHz sound (psxmedia convert --help)", run_convert},
    {"play", "[--engine reelix|zorvel] [--disc IMAGE] [--ini FILE] [--mute] [--fine] [--quiet] FILE...",
     "play movies one after another with their sound, printing the elapsed and total time", run_play},
    {"scan", "[--disc IMAGE] [--ini FILE] FILE", "find the movies in a file and store where each begins and ends",
     run_scan},
    {"export", "[--disc IMAGE] [--movie N] [--fine] FILE OUT.avi", "a movie as an AVI file of full frames and PCM sound",
     run_export},
    {"still", "[--disc IMAGE] [--movie N] [--frame N] [--fine] FILE OUT.bmp", "one frame of a movie as a 24-bit BMP",
     run_still},
    {"index", "[--disc IMAGE] [--tmp DIR] FILE",
     "load or build (by a pre-scan) a movie's .SIF frame index and print it", run_index},
};

void print_usage(std::FILE* to) {
  std::fprintf(to, "usage: psxmedia COMMAND [ARGS]\n\ncommands:\n");
  for (const auto& c : kCommands)
    std::fprintf(to, "  %-8s %s\n  %-8s   %s\n", c.name, c.usage, "", c.summary);
}

}  // namespace
}  // namespace psx::cli

int main(int argc, char** argv) {
  using namespace psx::cli;
  if (argc < 2 || !std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help")) {
    print_usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : kCommands) {
    if (std::strcmp(argv[1], c.name)) continue;
    // The last guard: a command's failure is one line and status 1, never an abort.
    try {
      return c.run(argc - 2, argv + 2);
    } catch (const std::exception& e) {
      fail(std::string(c.name) + ": " + e.what());
    } catch (...) {
      fail(std::string(c.name) + ": unexpected failure");
    }
    return 1;
  }
  fail(std::string("unknown command '") + argv[1] + "' (psxmedia help lists them)");
  return 2;
}
