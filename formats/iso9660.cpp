/*
 * Reads directory records sector by sector and hands each one, well formed or not, to a visitor.
 * parse_directory_record checks the lengths in turn before it reads the bytes they cover.
 * walk_directory then uses the resulting status and the visitor's answer to choose between the
 * next record, the next sector and stopping.
 */
#include "formats/iso9660.h"

#include <array>

#include "formats/byte_order.h"

namespace psx::iso9660 {

namespace {

// The fixed fields of a record whose first kRecordFixedSize bytes are known to be there.
DirectoryRecord fixed_fields(const std::uint8_t* r) {
  DirectoryRecord d;
  d.length = r[field::kLength];
  d.extent_le = read_le32(r + field::kExtentLe);
  d.extent_be = read_be32(r + field::kExtentBe);
  d.data_length_le = read_le32(r + field::kDataLengthLe);
  d.data_length_be = read_be32(r + field::kDataLengthBe);
  d.flags = r[field::kFlags];
  return d;
}

}  // namespace

ParsedRecord parse_directory_record(std::span<const std::uint8_t> sector, std::size_t offset) {
  ParsedRecord p;
  if (offset >= sector.size() || sector[offset] == 0) return p;
  const std::size_t length = sector[offset];
  p.record.length = static_cast<std::uint8_t>(length);
  if (length < kRecordFixedSize) {
    p.status = RecordStatus::too_short;
    return p;
  }
  // Written as a subtraction, which cannot wrap because the first check put `offset` below the
  // sector size.
  if (length > sector.size() - offset) {
    p.status = RecordStatus::past_sector_end;
    return p;
  }
  const std::uint8_t* r = sector.data() + offset;
  p.record = fixed_fields(r);
  const std::size_t name_length = r[field::kNameLength];
  if (kRecordFixedSize + name_length > length) {
    p.status = RecordStatus::name_past_record;
    return p;
  }
  p.status = RecordStatus::ok;
  p.record.name = std::string_view(reinterpret_cast<const char*>(r + field::kName), name_length);
  const std::size_t system_use = record_length(name_length);
  if (system_use < length)
    p.record.system_use = std::span<const std::uint8_t>(r + system_use, length - system_use);
  return p;
}

DirectoryRecord root_directory_record(std::span<const std::uint8_t, kSectorSize> descriptor) {
  return fixed_fields(descriptor.data() + pvd::kRootRecord);
}

WalkEnd walk_directory(std::uint32_t lba, std::uint32_t sectors, const SectorReader& read,
                       const RecordVisitor& visit) {
  // One buffer serves every sector, and a record's name and system_use are views into it, so a
  // visitor must copy what it wants to keep beyond the next read.
  std::array<std::uint8_t, kSectorSize> sector{};
  for (std::uint32_t k = 0; k < sectors; ++k) {
    if (!read(lba + k, sector)) return WalkEnd::read_failed;
    for (std::size_t pos = 0;;) {
      const ParsedRecord p = parse_directory_record(sector, pos);
      if (p.status == RecordStatus::end_of_sector) break;
      const Step step = visit(p);
      if (step == Step::stop) return WalkEnd::stopped;
      if (step == Step::fail) return WalkEnd::failed;
      if (step == Step::next_sector || p.status == RecordStatus::too_short ||
          p.status == RecordStatus::past_sector_end)
        break;
      // A record whose name runs past its end still has a usable length of at least
      // kRecordFixedSize, so the walk goes on behind it and each pass moves forward.
      pos += p.record.length;
    }
  }
  return WalkEnd::finished;
}

}  // namespace psx::iso9660
