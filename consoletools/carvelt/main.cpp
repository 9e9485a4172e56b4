/*
 * Process entry point, which hands the arguments to `run_carvelt` and returns its exit code.
 */
#include "consoletools/carvelt/carvelt.h"

int main(int argc, char** argv) { return psx::consoletools::run_carvelt(argc, argv); }
