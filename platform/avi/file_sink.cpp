#include "platform/avi/file_sink.h"

#include <array>

#include "formats/byte_order.h"
#include "platform/avi/avi_format.h"

namespace psx::platform {

bool FileSink::open(const std::filesystem::path& path, std::size_t buffer_bytes) {
  // The buffer must be in place before the file opens for the library to use it.
  buffer_ = std::make_unique<char[]>(buffer_bytes);
  file_.rdbuf()->pubsetbuf(buffer_.get(), static_cast<std::streamsize>(buffer_bytes));
  file_.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
  position_ = 0;
  failed_ = !file_.is_open();
  return !failed_;
}

void FileSink::write(std::span<const std::byte> bytes) {
  if (failed_ || bytes.empty()) return;
  file_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file_) failed_ = true;
  position_ += bytes.size();
}

void FileSink::write_zeros(std::size_t count) {
  static constexpr std::array<std::byte, 4096> kZeros{};
  while (count > 0) {
    const std::size_t n = std::min(count, kZeros.size());
    write(std::span<const std::byte>(kZeros.data(), n));
    count -= n;
  }
}

void FileSink::patch(std::uint64_t position, std::span<const std::byte> bytes) {
  if (failed_) return;
  file_.seekp(static_cast<std::streamoff>(position));
  file_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file_.seekp(static_cast<std::streamoff>(position_));
  if (!file_) failed_ = true;
}

void FileSink::patch32(std::uint64_t position, std::uint32_t value) {
  std::array<std::byte, 4> b;
  write_le32(b.data(), value);
  patch(position, b);
}

bool FileSink::close() {
  if (!file_.is_open()) return !failed_;
  file_.flush();
  if (!file_) failed_ = true;
  file_.close();
  if (file_.fail()) failed_ = true;
  return !failed_;
}

}  // namespace psx::platform
