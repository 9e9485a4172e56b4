#include "authoring/file_output.h"

#include <cstdio>
#include <filesystem>

namespace psx::authoring {

const char* write_error_text(WriteError e) {
  switch (e) {
    case WriteError::None: return "no error";
    case WriteError::CannotOpen: return "cannot create the file";
    case WriteError::WriteFailed: return "cannot write the file";
  }
  return "unknown error";
}

WriteError write_file_with(const std::string& path, const std::function<bool(std::FILE*)>& write_all) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A link is followed: the file it names is replaced, the link stays.
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(target, ec))) target = fs::weakly_canonical(target, ec);
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or pipe (/dev/null, a FIFO) is written to, never renamed over.
    std::FILE* f = std::fopen(target.c_str(), "wb");
    if (!f) return WriteError::CannotOpen;
    const bool written = write_all(f);
    const bool closed = std::fclose(f) == 0;
    return written && closed ? WriteError::None : WriteError::WriteFailed;
  }
  // Written beside the target and renamed, so a reader never sees half a file and a failed
  // write leaves the old file as it was.
  const std::string temporary = target.string() + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return WriteError::CannotOpen;
  const bool written = write_all(f);
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return WriteError::WriteFailed;
  }
  return WriteError::None;
}

WriteError write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  return write_file_with(path, [&](std::FILE* f) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  });
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::uint8_t chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace psx::authoring
