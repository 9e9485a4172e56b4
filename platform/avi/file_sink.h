// A binary file written mostly in sequence through a large buffer, plus in-place patches of
// bytes already written (header fields and list sizes known only later), holes left for
// data that others put in place with write_at, and a reservation of the disk space a file
// of known size will take. Big payloads bypass the buffer, so frames of hundreds of
// kilobytes cost one write each.
//
// One thread writes in sequence; write_at may be called from any thread at the same time,
// for bytes no sequential write touches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace psx::platform {

class FileSink {
 public:
  FileSink() = default;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink();

  // False when the file cannot be created.
  bool open(const std::filesystem::path& path, std::size_t buffer_bytes);
  bool is_open() const { return fd_ >= 0; }

  void write(std::span<const std::byte> bytes);
  void write_zeros(std::size_t count);
  // Moves the end past `count` bytes that write_at fills.
  void skip(std::size_t count);
  // Overwrites bytes at an earlier position and returns to the end.
  void patch(std::uint64_t position, std::span<const std::byte> bytes);
  void patch32(std::uint64_t position, std::uint32_t value);
  // Puts bytes at a position; false when the write failed. Leaves the sequential state alone.
  bool write_at(std::uint64_t position, std::span<const std::byte> bytes) const;
  // Sets disk space aside up to `end`, without changing the file's size; a hint whose
  // failure (a full disk) shows later, when the writes themselves fail.
  void reserve(std::uint64_t end);

  std::uint64_t position() const { return position_; }
  bool failed() const { return failed_; }
  // Flushes, cuts the file at the end (bytes put beyond it and space reserved past it go)
  // and closes; false when anything since open failed.
  bool close();

 private:
  void flush();

  int fd_ = -1;
  std::vector<std::byte> buffer_;  // bytes from buffer_start_ not yet in the file
  std::size_t buffer_bytes_ = 0;
  std::uint64_t buffer_start_ = 0;
  std::uint64_t position_ = 0;
  bool reserved_ = false;
  bool failed_ = false;
};

}  // namespace psx::platform
