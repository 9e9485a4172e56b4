/*
 * Compares files by what stat reports instead of by path text, so links and different spellings of
 * one path match. is_input tries the named inputs first, then scans this process's open
 * descriptors, which finds files opened under names the caller was not given.
 */
#include "platform/settings/same_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

namespace psx::platform {
namespace {

bool same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool held_open(const struct stat& file) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool found = false;
  while (const dirent* e = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    struct stat s {};
    // "." and ".." fail the number parse. The descriptor that opendir made for this listing is
    // skipped as well.
    if (end == e->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
    if (::fstat(static_cast<int>(fd), &s) == 0 && same(s, file)) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

}  // namespace

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return same(sa, sb);
}

bool is_input(const std::filesystem::path& output, std::initializer_list<std::filesystem::path> inputs) {
  for (const auto& input : inputs)
    if (!input.empty() && same_file(output, input)) return true;
  struct stat s {};
  // Devices (a terminal, /dev/null) may be open for other reasons and are never inputs here.
  return ::stat(output.c_str(), &s) == 0 && S_ISREG(s.st_mode) && held_open(s);
}

}  // namespace psx::platform
