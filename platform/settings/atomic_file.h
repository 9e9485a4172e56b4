// Whole-file reads and crash-safe whole-file replacement for small settings files.
//
// A replacement goes to a temporary file in the target's own folder, is flushed to the
// disk and then renamed over the target, so a reader sees either the old content or the
// new one, never a mix; a failure at any step leaves the old file as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace psx::platform {

// Writes all of `bytes` to the open descriptor `fd`; returns false with errno set on
// failure. Replaceable so tests can make a write fail part-way (a full disk, a crash).
using ContentWriter = std::function<bool(int fd, std::string_view bytes)>;

// The ordinary writer: loops over short writes, retries on EINTR.
bool write_all(int fd, std::string_view bytes);

enum class FileReadStatus { Ok, Missing, Error };

struct FileReadResult {
  FileReadStatus status = FileReadStatus::Missing;
  std::string bytes;
  std::error_code error;  // why, when status is Error
};

// Settings files are small; anything larger is refused rather than read into memory.
inline constexpr std::size_t kMaxSettingsFileSize = 16u << 20;

// Reads a regular file whole. A missing file is Missing; one that exists but cannot be read
// (a folder, no permission, too large) is Error, so that a caller never mistakes it for an
// empty file and overwrites it.
FileReadResult read_whole_file(const std::filesystem::path& path,
                               std::size_t max_size = kMaxSettingsFileSize);

struct ReplaceOptions {
  // Mode of a file that does not exist yet (the umask applies); an existing file keeps its own.
  std::filesystem::perms new_file_mode =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  ContentWriter writer;  // empty: write_all
};

// Replaces the content of `target` with `bytes` atomically (temporary file + fsync + rename
// + fsync of the folder). A symbolic link is followed, so the file it points to is replaced
// and the link stays. The folder must exist. Returns the first error met, or {} on success;
// on error the temporary file is removed and `target` is untouched.
std::error_code replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                        const ReplaceOptions& options = {});

}  // namespace psx::platform
