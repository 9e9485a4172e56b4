#include "reelix/engine/iso9660_walk.h"

#include "formats/sector.h"

namespace psx::reelix {

namespace {
constexpr std::uint32_t kBlock = 2048;
constexpr std::uint32_t kPvdLba = 16;
constexpr std::size_t kMinRecordLength = 34;  // 33 fixed bytes and a name of at least one
}  // namespace

bool DiscDirectoryWalk::read_block(std::uint32_t lba) {
  // The drive is at 2048-byte blocks between bursts, so READ(10) gives user data too.
  const std::uint8_t status = aspi_.raw_mode ? aspi_.read_cd(block_, kBlock, lba, 1, kReadCdUserData)
                                             : aspi_.read10(block_, kBlock, lba, 1);
  return status == kStatusCompleted;
}

bool DiscDirectoryWalk::read_volume() {
  if (!read_block(kPvdLba)) return false;
  volume_sectors_ = read_le32(block_.data() + 80);
  root_ = {read_le32(block_.data() + 158), read_le32(block_.data() + 166) / kBlock};
  return true;
}

DiscDirectoryWalk::Result DiscDirectoryWalk::for_each_record(
    const DiscExtent& directory, const std::function<bool(const DirectoryRecord&)>& visit) {
  if (!inside_volume(directory) || !entered_.insert(directory.lba).second) return Result::failed;
  for (std::uint32_t k = 0; k < directory.sectors; ++k) {
    if (++sectors_read_ > kMaxDirectorySectorsRead || !read_block(directory.lba + k))
      return Result::failed;
    // A zero length byte ends the records of a sector.
    for (std::size_t pos = 0; pos < kBlock && block_[pos] != 0;) {
      const std::uint8_t* r = block_.data() + pos;
      const std::size_t length = r[0];
      const std::size_t name_length = r[32];
      if (length < kMinRecordLength || pos + length > kBlock || 33 + name_length > length)
        return Result::failed;
      const std::size_t system_use = 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
      DirectoryRecord rec;
      rec.lba = read_le32(r + 2);
      rec.data_length = read_le32(r + 10);
      rec.directory = (r[25] & 0x02) != 0;
      rec.name = std::string_view(reinterpret_cast<const char*>(r + 33), name_length);
      if (system_use < length) rec.system_use = std::span<const std::uint8_t>(r + system_use, length - system_use);
      if (!visit(rec)) return Result::stopped;
      pos += length;
    }
  }
  return Result::finished;
}

}  // namespace psx::reelix
