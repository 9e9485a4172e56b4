// A local file read at byte offsets: the RIFF-wrapped movies, the disc images and the
// length that identifies a searched file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace psx::reelix {

class PlainFile {
 public:
  PlainFile() = default;
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;
  PlainFile(PlainFile&& other) noexcept;
  PlainFile& operator=(PlainFile&& other) noexcept;
  ~PlainFile() { close(); }

  bool open(const std::string& path);  // for reading; false when it cannot be opened
  void close();
  bool is_open() const { return file_ != nullptr; }
  std::uint64_t size() const { return size_; }

  // Reads up to out.size() bytes at `offset`; returns the bytes read (short at the end).
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out);

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

// The name part of a path, split at '/' or '\'.
std::string_view file_name_part(std::string_view path);

// The length of a local file, if it can be opened.
std::optional<std::uint64_t> local_file_size(const std::string& path);

}  // namespace psx::reelix
