/*
 * Sequential bytes collect in a buffer that covers the span from buffer_start_ to position_, and
 * leave it when they no longer fit, a big payload arrives, or a skip, patch or close forces them
 * out. Every write names its own file offset, so patches and write_at never move a shared file
 * pointer. A failed sequential write or patch sets failed_, after which write and patch do nothing
 * and close returns false.
 */
#include "platform/avi/file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "formats/byte_order.h"

namespace psx::platform {

namespace {

// Payloads from this size on are written from where they are rather than copied first.
constexpr std::size_t kDirectWriteBytes = 64 * 1024;

// pwrite may take only part of the bytes, so the loop advances by what it took and retries after a
// signal. A return of zero counts as failure, since retrying could spin forever.
bool write_all_at(int fd, std::uint64_t position, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    position += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSink::open(const std::filesystem::path& path, std::size_t buffer_bytes) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  buffer_.clear();
  buffer_.reserve(buffer_bytes);
  buffer_bytes_ = buffer_bytes;
  buffer_start_ = position_ = 0;
  reserved_ = false;
  failed_ = fd_ < 0;
  return !failed_;
}

// The buffer is emptied even after a failure, so its start and the end position agree again.
void FileSink::flush() {
  if (!failed_ && !buffer_.empty() && !write_all_at(fd_, buffer_start_, buffer_)) failed_ = true;
  buffer_.clear();
  buffer_start_ = position_;
}

void FileSink::write(std::span<const std::byte> bytes) {
  if (failed_ || bytes.empty()) return;
  // Flushing first keeps the earlier bytes in place. With a 100-byte buffer holding 80, a write of
  // 30 flushes and is then buffered, while one of 100 goes straight to the file.
  if (buffer_.size() + bytes.size() > buffer_bytes_ || bytes.size() >= kDirectWriteBytes) flush();
  if (bytes.size() >= std::min(buffer_bytes_, kDirectWriteBytes)) {
    if (!write_all_at(fd_, position_, bytes)) failed_ = true;
    position_ += bytes.size();
    buffer_start_ = position_;
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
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

void FileSink::skip(std::size_t count) {
  flush();
  position_ += count;
  buffer_start_ = position_;
}

void FileSink::patch(std::uint64_t position, std::span<const std::byte> bytes) {
  if (failed_) return;
  flush();
  if (!write_all_at(fd_, position, bytes)) failed_ = true;
}

void FileSink::patch32(std::uint64_t position, std::uint32_t value) {
  std::array<std::byte, 4> b;
  write_le32(b.data(), value);
  patch(position, b);
}

bool FileSink::write_at(std::uint64_t position, std::span<const std::byte> bytes) const {
  return fd_ >= 0 && write_all_at(fd_, position, bytes);
}

void FileSink::reserve(std::uint64_t end) {
  if (fd_ < 0 || failed_) return;
#if defined(__linux__)
  // Beyond the free space the reservation would fill the disk before the writes do.
  struct statvfs disk {};
  if (end <= position_ || ::fstatvfs(fd_, &disk) != 0 ||
      std::uint64_t{disk.f_bavail} * disk.f_frsize < end - position_)
    return;
  reserved_ = true;  // a failed attempt may still have taken blocks, which close gives back
  (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(end));
#endif
}

bool FileSink::close() {
  if (fd_ < 0) return !failed_;
  flush();
  struct stat st {};
  // Only a regular file can be cut to length, so a pipe or device skips this.
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
      (reserved_ || static_cast<std::uint64_t>(st.st_size) > position_) &&
      ::ftruncate(fd_, static_cast<off_t>(position_)) != 0)
    failed_ = true;
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace psx::platform
