// GLIMVEX as a function: the program's whole run, so that other callers (a fuzzer) can drive it.
#pragma once

namespace psx::consoletools {

// argv[0] is the program name; prints to standard output and returns the exit status.
int run_glimvex(int argc, const char* const* argv);

}  // namespace psx::consoletools
