// The console tools' input: a file read front to back through the C stream's buffer,
// with the little-endian readers `getlei`, `getleiw` and `skip`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace psx::consoletools {

inline constexpr int kEndOfInput = -1;  // the end-of-file marker, all bits set

enum class OpenError {
  none,
  cannot_open,  // missing, unreadable, or a folder
  not_regular,  // a pipe, device or socket: it may block or never end
};

class InputStream {
 public:
  // Only regular files are opened; `error` (when given) says why nothing was.
  static std::optional<InputStream> open(const std::string& path, OpenError* error = nullptr);

  // The next byte (0-255), or kEndOfInput once the input is used up.
  int get_byte();
  // Exactly out.size() bytes from the current position; false when fewer are left.
  bool read(std::span<std::uint8_t> out);
  bool seek(std::uint64_t position);
  // Size of the file when it was opened (0 when it cannot be measured).
  std::uint64_t size() const { return size_; }
  void close() { file_.reset(); }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  InputStream(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}

  std::unique_ptr<std::FILE, Closer> file_;
  std::uint64_t size_ = 0;
};

// Past the end every byte reads as all bits set and is folded into the value like any
// other, so a short file gives 0xFFFF / 0xFFFFFFFF fields rather than a failure.
std::uint16_t getlei(InputStream& in);
std::uint32_t getleiw(InputStream& in);
// Reads and drops `numbytes` bytes; stops early at the end, where nothing more can change.
void skip(InputStream& in, std::uint64_t numbytes);

// A file written front to back; on failure the caller discards it so no half picture is left.
class OutputFile {
 public:
  static std::optional<OutputFile> create(const std::string& path);

  bool write(std::span<const std::uint8_t> bytes);
  // Flushes and closes; false when any write failed.
  bool close();
  // Closes, and removes the file only when this object created it and the path still names
  // that same regular file: a device, a link target or a user's existing file stays.
  void discard();

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  OutputFile(std::FILE* file, std::string path, std::optional<Identity> created)
      : file_(file), path_(std::move(path)), created_(created) {}

  std::unique_ptr<std::FILE, Closer> file_;
  std::string path_;
  std::optional<Identity> created_;  // set when the path did not exist before
  bool failed_ = false;
};

}  // namespace psx::consoletools
