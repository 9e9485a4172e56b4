/*
 * Gives a core a file name it can open, whatever form the stream has. CoreInput::open takes one of
 * three roads: the path itself, a link to the untouched file in the caller's folder, or a
 * converted copy in a memory file reached through a link. The last road depends on the open
 * descriptor, so the CoreInput must live as long as the core may open the name. The destructor
 * takes back what open made for itself.
 */
#include "cli/core_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "authoring/stream_writer.h"
#include "cli/commands.h"
#include "cli/stream_input.h"

namespace psx::cli {

// A colon ends the folder part too, so "D:A.STR" gives "A.STR". A path that ends in a separator
// leaves nothing, and "stream" stands in, since the title is also used as a file name.
std::string stream_title(const std::string& path) {
  std::string name =
      path.substr(path.find_last_of("/\\:") == std::string::npos ? 0 : path.find_last_of("/\\:") + 1);
  if (const auto semi = name.find(';'); semi != std::string::npos) name.resize(semi);
  return name.empty() ? "stream" : name;
}

namespace {

unsigned mask_of(SectorForm form) {
  switch (form) {
    case SectorForm::Riff: return kTakesRiff;
    case SectorForm::Raw2352: return kTakes2352;
    case SectorForm::Raw2336: return kTakes2336;
  }
  return 0;
}

// A write may take fewer bytes than asked, so the rest is sent again from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, or the loop might not end.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

CoreInput::~CoreInput() {
  std::error_code ec;
  // The link goes before its folder, because remove() takes only an empty one. A link in a
  // caller's folder is left there, and the next opening replaces it.
  if (!link_.empty() && !own_folder_.empty()) std::filesystem::remove(link_, ec);
  if (!own_folder_.empty()) std::filesystem::remove(own_folder_, ec);
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> CoreInput::open(const std::string& path, const std::optional<std::string>& disc,
                                           unsigned accepted, SectorForm target,
                                           const std::filesystem::path& link_folder) {
  std::unique_ptr<StreamReader> reader;
  if (auto err = open_input(path, disc, reader)) return err;
  const auto form = reader->form();
  // A reader that reports no form counts as not acceptable and is converted.
  const bool as_it_is =
      form && (accepted & mask_of(*form)) && (!reader->cut_inside_sector() || (accepted & kTakesCut));
  if (as_it_is && link_folder.empty()) {
    core_path_ = path;
    return std::nullopt;
  }
  const std::string title = stream_title(path);
  if (as_it_is) {
    // The file as it is, under a link in `link_folder` (for an index written beside it).
    std::error_code ec;
    std::filesystem::create_directories(link_folder, ec);
    link_ = link_folder / title;
    std::filesystem::remove(link_, ec);
    std::filesystem::create_symlink(std::filesystem::absolute(path), link_, ec);
    if (ec) return link_.string() + ": " + ec.message();
    core_path_ = link_.string();
    return std::nullopt;
  }

  fd_ = ::memfd_create(title.c_str(), MFD_CLOEXEC);
  if (fd_ < 0) return path + ": " + system_error_text(errno);
  RawSector sector;
  const std::uint64_t count = reader->sector_count();
  // A 2336-byte sector is the raw one without its first 16 bytes, the sync and header: 2352 -
  // 2336.
  const std::size_t skip = target == SectorForm::Raw2336 ? kRawSectorSize - kSectorSize2336 : 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!reader->read(i, sector)) return path + ": read error at sector " + std::to_string(i);
    // The header is built from the first sector alone, so both sizes are overwritten for the whole
    // stream, low byte first. Ten sectors are 23520 bytes, stored as E0 5B 00 00 at offset 40; the
    // size at offset 4 leaves out the first 8 bytes of the file, as RIFF defines it.
    if (i == 0 && target == SectorForm::Riff) {
      auto header = authoring::riff_cdxa_header(std::span<const RawSector>(&sector, 1));
      const auto data = static_cast<std::uint32_t>(count * kRawSectorSize);
      for (int b = 0; b < 4; ++b) {
        header[4 + b] = static_cast<std::uint8_t>((data + kRiffHeaderSize - 8) >> (8 * b));
        header[40 + b] = static_cast<std::uint8_t>(data >> (8 * b));
      }
      if (!write_all(fd_, header.data(), header.size())) return path + ": " + system_error_text(errno);
    }
    if (!write_all(fd_, sector.bytes.data() + skip, kRawSectorSize - skip))
      return path + ": " + system_error_text(errno);
  }
  std::error_code ec;
  std::filesystem::path folder = link_folder;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "psxmedia-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return pattern + ": " + system_error_text(errno);
    own_folder_ = folder = pattern;
  } else {
    std::filesystem::create_directories(folder, ec);
  }
  link_ = folder / title;
  std::filesystem::remove(link_, ec);
  // Opening this link opens the memory file anew and starts at its first byte, although fd_ itself
  // stands at the end after the writes.
  std::filesystem::create_symlink("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_), link_,
                                  ec);
  if (ec) return link_.string() + ": " + ec.message();
  core_path_ = link_.string();
  return std::nullopt;
}

}  // namespace psx::cli
