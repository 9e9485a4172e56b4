// Walking the ISO 9660 directories of the disc in the selected drive, with the bounds a
// disc from outside needs: each record must lie inside its sector and hold its name, each
// extent must lie inside the volume, no directory is entered twice in one walk, and the
// number of directory sectors read is bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string_view>

#include "reelix/engine/aspi_selection.h"

namespace psx::reelix {

struct DiscExtent {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;  // data length / 2048, rounded down
};

struct DirectoryRecord {
  std::uint32_t lba = 0;          // little-endian copy of the extent
  std::uint32_t data_length = 0;  // little-endian copy of the length
  bool directory = false;
  std::string_view name;               // the identifier as stored ("\0" and "\1" for . and ..)
  std::span<const std::uint8_t> system_use;  // what follows the name and its pad byte
  DiscExtent extent() const { return {lba, data_length / 2048}; }
};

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
                         const std::function<bool(const DirectoryRecord&)>& visit);

 private:
  bool read_block(std::uint32_t lba);

  AspiSelection& aspi_;
  std::array<std::uint8_t, 2048> block_{};
  DiscExtent root_;
  std::uint32_t volume_sectors_ = 0;
  std::set<std::uint32_t> entered_;
  std::uint32_t sectors_read_ = 0;
};

}  // namespace psx::reelix
