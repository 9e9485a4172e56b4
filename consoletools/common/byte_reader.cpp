/*
 * Wraps C streams for reading and writing files, with each object owning its stream and closing it
 * when destroyed. Input goes through `get_byte`, on which the little-endian readers and `skip` are
 * built, so they share one position and one end marker. Output remembers its first failure until
 * `close` reports it, and `discard` then uses the identity recorded by `create` to decide whether
 * the file may be removed.
 */
#include "consoletools/common/byte_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace psx::consoletools {
namespace {

// Leaves the position at the start, so the first read after opening gets byte 0. A failed seek or
// tell counts as size 0.
std::uint64_t measure(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  std::rewind(file);
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

// A missing byte counts as all bits set, as the end-of-file marker would.
std::uint32_t folded_byte(InputStream& in) { return static_cast<std::uint32_t>(in.get_byte()) & 0xFFu; }

}  // namespace

// `why` holds cannot_open until everything has succeeded, so early returns need no assignment of
// their own. The type is checked on the open descriptor, not the path, so the file tested is the
// file read.
std::optional<InputStream> InputStream::open(const std::string& path, OpenError* error) {
  OpenError ignored;
  OpenError& why = error ? *error : ignored;
  why = OpenError::cannot_open;
  // Without O_NONBLOCK opening a FIFO would wait for a writer before the type is known.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!S_ISDIR(st.st_mode)) why = OpenError::not_regular;
    ::close(fd);
    return std::nullopt;
  }
  // The flag was only needed for opening; it is cleared so that the stream reads through an
  // ordinary blocking descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* file = nullptr;
  // Once `fdopen` succeeds the stream owns the descriptor, so `close` is called on it only in the
  // failure branch.
  if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return std::nullopt;
  }
  why = OpenError::none;
  return InputStream(file, measure(file));
}

int InputStream::get_byte() {
  if (!file_) return kEndOfInput;
  const int c = std::fgetc(file_.get());
  return c == EOF ? kEndOfInput : c;
}

bool InputStream::read(std::span<std::uint8_t> out) {
  if (out.empty()) return true;  // an empty span may hold no buffer at all
  if (!file_) return false;
  return std::fread(out.data(), 1, out.size(), file_.get()) == out.size();
}

bool InputStream::seek(std::uint64_t position) {
  // `fseek` takes a long, and a larger position would change value in the cast. A position past
  // the end is not refused here; the next read fails instead.
  if (!file_ || position > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
  return std::fseek(file_.get(), static_cast<long>(position), SEEK_SET) == 0;
}

// Two statements fix the reading order, which the operands of a single `|` would not. Bytes 0x20
// 0x4E give 0x4E20.
std::uint16_t getlei(InputStream& in) {
  const std::uint32_t low = folded_byte(in);
  const std::uint32_t high = folded_byte(in);
  return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint32_t getleiw(InputStream& in) {
  std::uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) value |= folded_byte(in) << shift;
  return value;
}

void skip(InputStream& in, std::uint64_t numbytes) {
  for (std::uint64_t i = 0; i < numbytes; ++i)
    if (in.get_byte() == kEndOfInput) return;
}

std::optional<OutputFile> OutputFile::create(const std::string& path) {
  constexpr mode_t kMode = 0666;  // narrowed by the umask, as "wb" would be
  std::optional<Identity> created;
  // O_EXCL makes the open succeed only for a new path, which is how ownership is known. An
  // existing file is reopened and truncated with `created` left empty, so `discard` keeps it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0)
      created = Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  } else if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kMode);
  }
  if (fd < 0) return std::nullopt;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return std::nullopt;
  }
  return OutputFile(file, path, created);
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return !failed_;
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) failed_ = true;
  return !failed_;
}

bool OutputFile::close() {
  if (!file_) return !failed_;
  // `release` comes first so that the deleter cannot close the stream a second time. `fclose` also
  // flushes, so a full disk may show up only here.
  if (std::fclose(file_.release()) != 0) failed_ = true;
  return !failed_;
}

void OutputFile::discard() {
  file_.reset();
  if (!created_) return;
  struct stat st {};
  // `lstat` does not follow links, so a link put at the path is seen as a link and left alone.
  if (::lstat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (static_cast<std::uint64_t>(st.st_dev) != created_->device ||
      static_cast<std::uint64_t>(st.st_ino) != created_->inode)
    return;
  ::unlink(path_.c_str());
}

}  // namespace psx::consoletools
