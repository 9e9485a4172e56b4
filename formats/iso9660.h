// ISO 9660 directory records, parsed from 2048-byte data sectors with one set of bounds,
// and the walk over a directory extent's records, sector by sector. The layout of the
// primary volume descriptor and of a record is here too, for readers and for the disc
// builder alike.
//
// What stays with each program: how it reads a sector, which copy of a both-endian field
// it trusts, how it cuts and compares names, and what a broken record means to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace psx::iso9660 {

inline constexpr std::size_t kSectorSize = 2048;
inline constexpr std::uint32_t kPrimaryVolumeDescriptorLba = 16;

// Byte offsets in the primary volume descriptor.
namespace pvd {
inline constexpr std::size_t kVolumeSpaceSize = 80;  // both-endian 32-bit sector count
inline constexpr std::size_t kRootRecord = 156;      // the root directory's 34-byte record
}  // namespace pvd

// Byte offsets in a directory record.
namespace field {
inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kExtentLe = 2;
inline constexpr std::size_t kExtentBe = 6;
inline constexpr std::size_t kDataLengthLe = 10;
inline constexpr std::size_t kDataLengthBe = 14;
inline constexpr std::size_t kRecordedAt = 18;  // seven bytes: years since 1900, month, day, h, m, s, zone
inline constexpr std::size_t kFlags = 25;
inline constexpr std::size_t kVolumeSequence = 28;  // both-endian 16-bit
inline constexpr std::size_t kNameLength = 32;
inline constexpr std::size_t kName = 33;
}  // namespace field

inline constexpr std::size_t kRecordFixedSize = field::kName;  // everything before the name
inline constexpr std::size_t kRootRecordSize = 34;
inline constexpr std::uint8_t kFlagDirectory = 0x02;

// Length of a record with a name of `name_length` bytes and `system_use` bytes after it:
// the name is padded to an even length of record.
constexpr std::size_t record_length(std::size_t name_length, std::size_t system_use = 0) {
  return kRecordFixedSize + name_length + (name_length % 2 == 0 ? 1 : 0) + system_use;
}

// The fields of one record; the views point into the caller's sector.
struct DirectoryRecord {
  std::uint8_t length = 0;
  std::uint32_t extent_le = 0;  // both copies as stored: programs differ in which they read
  std::uint32_t extent_be = 0;
  std::uint32_t data_length_le = 0;
  std::uint32_t data_length_be = 0;
  std::uint8_t flags = 0;
  std::string_view name;                     // as stored ("\0" and "\1" for . and ..)
  std::span<const std::uint8_t> system_use;  // what follows the name and its pad byte

  bool directory() const { return (flags & kFlagDirectory) != 0; }
};

enum class RecordStatus {
  ok,
  end_of_sector,     // a zero length byte, or the end of the sector: padding to the next one
  too_short,         // shorter than its own fixed fields
  past_sector_end,   // runs past the end of its sector
  name_past_record,  // the name length reaches past the record (its fixed fields are filled)
};

struct ParsedRecord {
  RecordStatus status = RecordStatus::end_of_sector;
  DirectoryRecord record;
};

// The record at `offset` of a directory sector. Only an ok record has a name and a
// system-use view.
ParsedRecord parse_directory_record(std::span<const std::uint8_t> sector, std::size_t offset);

// The root directory's record in a primary volume descriptor. Its length byte is taken as
// it stands: the descriptor always has room for the fixed fields.
DirectoryRecord root_directory_record(std::span<const std::uint8_t, kSectorSize> descriptor);

// --- walking a directory extent --------------------------------------------------------

// Reads one 2048-byte data sector; false ends the walk.
using SectorReader = std::function<bool(std::uint32_t lba, std::span<std::uint8_t, kSectorSize> out)>;

// What the walk does after a record.
enum class Step { next, next_sector, stop, fail };
using RecordVisitor = std::function<Step(const ParsedRecord&)>;

enum class WalkEnd { finished, stopped, failed, read_failed };

// Reads the `sectors` sectors from `lba` on, one at a time, and hands every record to
// `visit` in disc order, broken ones included; zero bytes end a sector's records. After a
// record too short or past the sector end the walk goes on with the next sector whatever
// `visit` says, as where the next record would start cannot be trusted.
WalkEnd walk_directory(std::uint32_t lba, std::uint32_t sectors, const SectorReader& read,
                       const RecordVisitor& visit);

}  // namespace psx::iso9660
