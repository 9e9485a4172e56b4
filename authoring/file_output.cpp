#include "authoring/file_output.h"

#include <cstdio>

namespace psx::authoring {

const char* write_error_text(WriteError e) {
  switch (e) {
    case WriteError::None: return "no error";
    case WriteError::CannotOpen: return "cannot create the file";
    case WriteError::WriteFailed: return "cannot write the file";
  }
  return "unknown error";
}

WriteError write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Written beside the target and renamed, so a reader never sees half a file.
  const std::string temporary = path + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return WriteError::CannotOpen;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return WriteError::WriteFailed;
  }
  return WriteError::None;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::uint8_t chunk[65536];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace psx::authoring
