// psxmedia: the suite's command-line front end.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/help.h"

#ifndef PSXMEDIA_VERSION
#define PSXMEDIA_VERSION "1.0"
#endif

int main(int argc, char** argv) {
  using namespace psx::cli;
  if (argc < 2) {
    print_overview(stderr);
    return 2;
  }
  const std::string first = argv[1];
  if (first == "--version") {
    std::printf("psxmedia %s\n", PSXMEDIA_VERSION);
    return 0;
  }
  if (first == "help" || first == "--help" || first == "-h") {
    if (argc < 3) {
      print_overview(stdout);
      return 0;
    }
    const CommandHelp* c = find_command(argv[2]);
    if (!c)
      return usage_error("", std::string("unknown command '") + argv[2] + "' (psxmedia help lists them)");
    print_command_help(*c, stdout);
    return 0;
  }
  const CommandHelp* c = find_command(first);
  if (!c) return usage_error("", "unknown command '" + first + "' (psxmedia help lists them)");
  // -h and --help before "--" ask for the command's help, whatever else is there.
  for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
      print_command_help(*c, stdout);
      return 0;
    }
  }
  // The last guard: a command's failure is one line and status 1, never an abort.
  try {
    return c->run(argc - 2, argv + 2);
  } catch (const std::exception& e) {
    fail(std::string(c->name) + ": " + e.what());
  } catch (...) {
    fail(std::string(c->name) + ": unexpected failure");
  }
  return 1;
}
