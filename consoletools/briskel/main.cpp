/*
 * Process entry point, which hands the arguments to `run_briskel` and returns its exit code.
 */
#include "consoletools/briskel/briskel.h"

int main(int argc, char** argv) { return psx::consoletools::run_briskel(argc, argv); }
