// Walking the ISO 9660 directories of the disc in the selected drive (formats/iso9660.h),
// with the bounds a disc from outside needs: each record must lie inside its sector, hold
// its name and have a name of at least one byte, each extent must lie inside the volume,
// no directory is entered twice in one walk, and the number of directory sectors read is
// bounded. Reelix trusts the little-endian copies of the both-endian fields.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "formats/iso9660.h"
#include "reelix/engine/aspi_selection.h"

namespace psx::reelix {

struct DiscExtent {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;  // data length / 2048, rounded down
};

inline DiscExtent extent_of(const iso9660::DirectoryRecord& r) {
  return {r.extent_le, r.data_length_le / static_cast<std::uint32_t>(iso9660::kSectorSize)};
}

class DiscDirectoryWalk {
 public:
  // More directory sectors than any real disc has.
  static constexpr std::uint32_t kMaxDirectorySectorsRead = 4096;

  enum class Result { finished, stopped, failed };

  explicit DiscDirectoryWalk(AspiSelection& aspi) : aspi_(aspi) {}

  // Reads the primary volume descriptor (LBA 16): the root and the volume size.
  bool read_volume();
  DiscExtent root() const { return root_; }
  bool inside_volume(const DiscExtent& e) const {
    return e.lba <= volume_sectors_ && e.sectors <= volume_sectors_ - e.lba;
  }

  // Hands every record of the directory to `visit` in disc order until it returns false
  // (stopped). failed: the directory lies outside the volume, was entered before, cannot
  // be read, holds a broken record, or the walk has read too many sectors.
  Result for_each_record(const DiscExtent& directory,
                         const std::function<bool(const iso9660::DirectoryRecord&)>& visit);

 private:
  bool read_block(std::uint32_t lba);

  AspiSelection& aspi_;
  std::array<std::uint8_t, iso9660::kSectorSize> block_{};
  DiscExtent root_;
  std::uint32_t volume_sectors_ = 0;
  std::set<std::uint32_t> entered_;
  std::uint32_t sectors_read_ = 0;
};

}  // namespace psx::reelix
