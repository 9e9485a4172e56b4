// ISO 9660 records and directories: the input is a run of 2048-byte sectors. Sector 0 is
// read as a volume descriptor for its root record, and as a directory sector record by
// record; then the walk goes over an extent of the sectors, which start and length bytes
// may place partly outside them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "formats/iso9660.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx::iso9660;
  psx::fuzz::Input in(data, size);
  const std::uint32_t first = in.u8() % 4;
  const std::uint32_t count = in.u8() % 8;
  const std::span<const std::uint8_t> sectors = in.rest();
  const auto sector_count = static_cast<std::uint32_t>((sectors.size() + kSectorSize - 1) / kSectorSize);

  std::array<std::uint8_t, kSectorSize> one{};
  std::memcpy(one.data(), sectors.data(), std::min(sectors.size(), kSectorSize));
  const DirectoryRecord root = root_directory_record(one);
  (void)root;
  for (std::size_t offset = 0; offset < kSectorSize;) {
    const ParsedRecord r = parse_directory_record(one, offset);
    if (r.status != RecordStatus::ok && r.status != RecordStatus::name_past_record) break;
    offset += std::max<std::size_t>(r.record.length, 1);
  }

  const SectorReader read = [&](std::uint32_t lba, std::span<std::uint8_t, kSectorSize> out) {
    if (lba >= sector_count) return false;
    std::fill(out.begin(), out.end(), 0);
    const std::size_t at = static_cast<std::size_t>(lba) * kSectorSize;
    std::memcpy(out.data(), sectors.data() + at, std::min(kSectorSize, sectors.size() - at));
    return true;
  };
  std::size_t names = 0;
  walk_directory(first, count, read, [&](const ParsedRecord& r) {
    if (r.status == RecordStatus::ok) names += r.record.name.size() + r.record.system_use.size();
    return r.record.flags & 0x80 ? Step::next_sector : Step::next;
  });
  return names == static_cast<std::size_t>(-1) ? 1 : 0;
}
