/*
 * Forwards the command line unchanged and ends the process with the status that comes back.
 */
#include "consoletools/glimvex/glimvex.h"

int main(int argc, char** argv) { return psx::consoletools::run_glimvex(argc, argv); }
