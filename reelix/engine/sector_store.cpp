/*
 * Gives two kinds of movie file one sector-indexed interface. Opening settles the kind, and load()
 * follows it: the RIFF file is read sector by sector at computed offsets, the CD file in one
 * request through a staging buffer. SequentialSectors puts a read-ahead window on top for callers
 * that only move forward.
 */
#include "reelix/engine/sector_store.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace psx::reelix {

bool SectorStore::open(const std::string& path, const CdFileFactory& cd_files, bool require_local_file) {
  close();
  std::array<std::uint8_t, kRiffHeaderSize> header{};
  if (file_.open(path)) {
    if (file_.read_at(0, header) == header.size() && is_riff_header(header)) {
      kind_ = Kind::kRiffFile;
      return true;
    }
    // A local file without the RIFF header still leads to the disc lookup, even with
    // require_local_file set; that flag only stops paths that cannot be opened locally.
    file_.close();
  } else if (require_local_file) {
    return false;
  }
  return open_cd(path, cd_files);
}

bool SectorStore::open_cd(const std::string& path, const CdFileFactory& cd_files) {
  close();
  if (cd_files) cd_ = cd_files();
  if (!cd_ || !cd_->open(path)) {
    cd_.reset();
    return false;
  }
  kind_ = Kind::kCdFile;
  return true;
}

void SectorStore::close() {
  if (cd_) cd_->close();
  cd_.reset();
  file_.close();
  kind_ = Kind::kNone;
}

std::uint64_t SectorStore::sector_count() const {
  switch (kind_) {
    case Kind::kRiffFile: return riff_sector_count(file_.size());
    case Kind::kCdFile: return cd_->size();
    case Kind::kNone: break;
  }
  return 0;
}

std::size_t SectorStore::load(std::uint64_t first, std::size_t count, RawSector* out) {
  if (count == 0) return 0;
  if (kind_ == Kind::kRiffFile) {
    std::size_t loaded = 0;
    for (; loaded < count; ++loaded)
      if (file_.read_at(riff_sector_offset(first + loaded), out[loaded].bytes) != kRawSectorSize) break;
    return loaded;
  }
  // The range check comes before the cast, which would otherwise wrap a large index to a low
  // sector. The subtraction below relies on seek() refusing a position at or past the end.
  if (kind_ != Kind::kCdFile || first > 0xFFFFFFFFu || !cd_->seek(static_cast<std::uint32_t>(first)))
    return 0;
  // Never past the file's end: the drive would hand out whatever follows on the disc.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, cd_->size() - first));
  // Grows but never shrinks, so repeated loads of the same size reuse the memory.
  if (burst_.size() < count * kRawSectorSize) burst_.resize(count * kRawSectorSize);
  const std::span<std::uint8_t> bytes(burst_.data(), count * kRawSectorSize);
  // All or nothing, unlike the RIFF branch, which returns the sectors read before the failure.
  if (cd_->read(bytes, static_cast<std::uint32_t>(count)) != count) return 0;
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(out[i].bytes.data(), bytes.data() + i * kRawSectorSize, kRawSectorSize);
  return count;
}

void SectorStore::raw_block_size(bool on) {
  if (cd_) cd_->raw_block_size(on);
}

// The window covers first_ up to first_ + loaded_. After a full load at 0, index 26 is served from
// memory and index 27 loads 27 to 53. A reload overwrites the buffer, so an earlier pointer then
// shows other data.
const RawSector* SequentialSectors::at(std::uint64_t index) {
  if (index < first_ || index >= first_ + loaded_) {
    first_ = index;
    loaded_ = store_.load(index, kBurst, buffer_.data());
  }
  return index < first_ + loaded_ ? &buffer_[index - first_] : nullptr;
}

}  // namespace psx::reelix
