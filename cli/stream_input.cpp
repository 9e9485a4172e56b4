#include "cli/stream_input.h"

namespace psx::cli {

std::optional<std::string> open_stream(const std::string& path, SectorFile& file) {
  const SectorFileError e = file.open(path);
  if (e == SectorFileError::None) return std::nullopt;
  return path + ": " + sector_file_error_text(e);
}

FileSectorSource::FileSectorSource(SectorFile& file, std::uint64_t start)
    : file_(file), index_(start) {}

const RawSector* FileSectorSource::current() {
  if (!loaded_) {
    valid_ = file_.read(index_, sector_);
    loaded_ = true;
  }
  return valid_ ? &sector_ : nullptr;
}

void FileSectorSource::advance() {
  ++index_;
  loaded_ = false;
}

void FileSectorSource::seek(std::uint64_t index) {
  index_ = index;
  loaded_ = false;
}

}  // namespace psx::cli
