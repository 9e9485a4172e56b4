/*
 * Prints the one-line messages of the commands on stderr; fail and fail_file also return 1, so a
 * command can end with their result as its exit status.
 */
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace psx::cli {

int fail(const std::string& message) {
  std::fprintf(stderr, "psxmedia: %s\n", message.c_str());
  return 1;
}

int fail_file(const std::string& file, const std::string& reason) { return fail(file + ": " + reason); }

void warn_file(const std::string& file, const std::string& text) {
  std::fprintf(stderr, "psxmedia: %s: warning: %s\n", file.c_str(), text.c_str());
}

std::string system_error_text(int errnum) { return std::strerror(errnum); }

}  // namespace psx::cli
