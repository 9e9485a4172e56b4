#include "platform/settings/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

namespace psx::platform {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes a descriptor on every path out of a function.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result; close can be the first to report a lost write on
  // some file systems.
  bool close_checked() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A name in the target's folder that no other writer (thread or process) picks.
std::string temporary_name_for(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  std::string name(1, '.');
  name.append(target.filename().string()).append(".tmp-").append(std::to_string(::getpid()));
  name.append(1, '-').append(std::to_string(counter.fetch_add(1)));
  name.append(1, '-').append(std::to_string(random() & 0xFFFFFu));
  return name;
}

// Makes the rename itself durable: without it a crash can bring back the old name.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the content is already safe; only durability of the name is at stake
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

FileReadResult read_whole_file(const fs::path& path, std::size_t max_size) {
  FileReadResult result;
  FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    result.status = (errno == ENOENT) ? FileReadStatus::Missing : FileReadStatus::Error;
    result.error = last_error();
    return result;
  }
  auto refuse = [&](std::error_code error) {
    result.status = FileReadStatus::Error;
    result.error = error;
    return result;
  };
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return refuse(last_error());
  if (!S_ISREG(info.st_mode)) return refuse(std::make_error_code(std::errc::is_a_directory));
  if (static_cast<std::size_t>(info.st_size) > max_size) {
    return refuse(std::make_error_code(std::errc::file_too_large));
  }
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(last_error());
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > max_size) {  // grew while we read
      return refuse(std::make_error_code(std::errc::file_too_large));
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  result.status = FileReadStatus::Ok;
  result.bytes = std::move(bytes);
  return result;
}

std::error_code replace_file_atomically(const fs::path& target_in, std::string_view bytes,
                                        const ReplaceOptions& options) {
  if (target_in.empty() || !target_in.has_filename())
    return std::make_error_code(std::errc::invalid_argument);
  std::error_code ec;
  fs::path target = target_in;
  if (fs::is_symlink(fs::symlink_status(target_in, ec))) {
    target = fs::weakly_canonical(target_in, ec);
    if (ec) return ec;
  }
  const fs::path folder = target.parent_path();

  struct stat old_info {};
  const bool target_exists = ::stat(target.c_str(), &old_info) == 0;
  if (target_exists && !S_ISREG(old_info.st_mode)) return std::make_error_code(std::errc::is_a_directory);

  fs::path temporary;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temporary = folder / temporary_name_for(target);
    raw_fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(options.new_file_mode));
    if (raw_fd < 0 && errno != EEXIST) return last_error();
  }
  if (raw_fd < 0) return std::make_error_code(std::errc::file_exists);
  FdGuard fd(raw_fd);

  auto fail = [&](std::error_code error) {
    ::unlink(temporary.c_str());
    return error;
  };

  if (target_exists) {
    // Keep who may read the file: a replaced settings file should not change its mode.
    if (::fchmod(fd.get(), old_info.st_mode & 07777) != 0) return fail(last_error());
    if (::fchown(fd.get(), old_info.st_uid, old_info.st_gid) != 0) {
      // Only root can give a file away; an ordinary user's file already has the right owner.
    }
  }
  errno = 0;
  const bool written = options.writer ? options.writer(fd.get(), bytes) : write_all(fd.get(), bytes);
  if (!written) return fail(errno != 0 ? last_error() : std::make_error_code(std::errc::io_error));
  if (::fsync(fd.get()) != 0) return fail(last_error());
  if (!fd.close_checked()) return fail(last_error());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(last_error());
  sync_folder(folder);
  return {};
}

}  // namespace psx::platform
