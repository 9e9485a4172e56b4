/*
 * Reads the volume size and the root, then hands the records of a directory to a visitor, failing
 * at the first bad extent, sector or record. read_volume() must succeed first, as extents are
 * checked against the size it stores. Entered directories and the sector count pile up for the
 * object's life, so a new walk needs a new object.
 */
#include "reelix/engine/iso9660_walk.h"

#include "formats/byte_order.h"

namespace psx::reelix {

namespace {
constexpr std::uint32_t kBlock = iso9660::kSectorSize;
constexpr std::size_t kMinRecordLength = iso9660::kRecordFixedSize + 1;  // and a name of at least one
}  // namespace

bool DiscDirectoryWalk::read_block(std::uint32_t lba) {
  // The drive is at 2048-byte blocks between bursts, so READ(10) gives user data too.
  const std::uint8_t status =
      aspi_.raw_mode ? aspi_.read_cd(block_, kBlock, lba, 1, platform::cdrom::read_cd_fields::kUserData)
                     : aspi_.read10(block_, kBlock, lba, 1);
  return status == kStatusCompleted;
}

bool DiscDirectoryWalk::read_volume() {
  if (!read_block(iso9660::kPrimaryVolumeDescriptorLba)) return false;
  volume_sectors_ = read_le32(block_.data() + iso9660::pvd::kVolumeSpaceSize);
  root_ = extent_of(iso9660::root_directory_record(block_));
  return true;
}

DiscDirectoryWalk::Result DiscDirectoryWalk::for_each_record(
    const DiscExtent& directory, const std::function<bool(const iso9660::DirectoryRecord&)>& visit) {
  // The directory is noted before it is read, so one that leads back to itself fails at the second
  // entry instead of looping.
  if (!inside_volume(directory) || !entered_.insert(directory.lba).second) return Result::failed;
  const auto read = [&](std::uint32_t lba, std::span<std::uint8_t, iso9660::kSectorSize> out) {
    // Counted before the read: request 4097 fails without reaching the drive.
    if (++sectors_read_ > kMaxDirectorySectorsRead || !read_block(lba)) return false;
    std::copy(block_.begin(), block_.end(), out.begin());
    return true;
  };
  // Any broken record fails the walk: nothing after it can be trusted.
  const auto end =
      iso9660::walk_directory(directory.lba, directory.sectors, read, [&](const iso9660::ParsedRecord& p) {
        if (p.status != iso9660::RecordStatus::ok || p.record.length < kMinRecordLength)
          return iso9660::Step::fail;
        return visit(p.record) ? iso9660::Step::next : iso9660::Step::stop;
      });
  switch (end) {
    case iso9660::WalkEnd::finished: return Result::finished;
    case iso9660::WalkEnd::stopped: return Result::stopped;
    default: return Result::failed;
  }
}

}  // namespace psx::reelix
