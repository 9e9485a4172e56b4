/*
 * Gives random access to a local file through one stdio stream, whose length is measured once at
 * opening and then bounds the start of each read.
 */
#include "reelix/engine/plain_file.h"

#include <utility>

#include "formats/sector_file.h"

namespace psx::reelix {

// The source is left closed and empty, so its destructor does not close the stream a second time.
PlainFile::PlainFile(PlainFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PlainFile& PlainFile::operator=(PlainFile&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool PlainFile::open(const std::string& path) {
  close();
  file_ = open_stream_file(path);
  if (!file_) return false;
  if (fseeko(file_, 0, SEEK_END) != 0) {
    close();
    return false;
  }
  const off_t end = ftello(file_);
  if (end < 0) {
    close();
    return false;
  }
  size_ = static_cast<std::uint64_t>(end);
  return true;
}

void PlainFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
}

// Each read seeks first, so calls do not depend on where the previous one ended.
std::size_t PlainFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!file_ || offset >= size_) return 0;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(out.data(), 1, out.size(), file_);
}

// A path without a separator comes back whole, and one ending in a separator gives an empty name.
std::string_view file_name_part(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<std::uint64_t> local_file_size(const std::string& path) {
  PlainFile f;
  if (!f.open(path)) return std::nullopt;
  return f.size();
}

}  // namespace psx::reelix
