// A sequential binary file with a large buffer, plus in-place patches of bytes already
// written (header fields and list sizes known only later). Big payloads bypass the buffer
// inside the standard library, so frames of hundreds of kilobytes cost one write each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>

namespace psx::platform {

class FileSink {
 public:
  // False when the file cannot be created.
  bool open(const std::filesystem::path& path, std::size_t buffer_bytes);
  bool is_open() const { return file_.is_open(); }

  void write(std::span<const std::byte> bytes);
  void write_zeros(std::size_t count);
  // Overwrites bytes at an earlier position and returns to the end.
  void patch(std::uint64_t position, std::span<const std::byte> bytes);
  void patch32(std::uint64_t position, std::uint32_t value);

  std::uint64_t position() const { return position_; }
  bool failed() const { return failed_; }
  // Flushes and closes; false when anything since open failed.
  bool close();

 private:
  std::unique_ptr<char[]> buffer_;
  std::ofstream file_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
};

}  // namespace psx::platform
