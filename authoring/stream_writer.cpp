#include "authoring/stream_writer.h"

#include <algorithm>
#include <cstring>

namespace psx::authoring {

namespace {

// XA attribute bits of a file, as a disc's directory record gives them.
constexpr std::uint16_t kAttrPermissions = 0x0555;  // owner, group and world may read/run
constexpr std::uint16_t kAttrForm1 = 0x0800;
constexpr std::uint16_t kAttrForm2 = 0x1000;
constexpr std::uint16_t kAttrInterleaved = 0x2000;

std::uint16_t xa_attributes(std::span<const RawSector> sectors) {
  std::uint16_t attributes = kAttrPermissions;
  bool several_channels = false;
  for (const RawSector& s : sectors) {
    const XaSubheader sh = s.subheader();
    attributes |= (sh.submode & submode::kForm2) ? kAttrForm2 : kAttrForm1;
    several_channels = several_channels || sh.channel != sectors.front().subheader().channel;
  }
  const bool both_forms = (attributes & kAttrForm1) && (attributes & kAttrForm2);
  if (both_forms || several_channels) attributes |= kAttrInterleaved;
  return attributes;
}

void put_tag(std::uint8_t* p, const char* tag) { std::memcpy(p, tag, 4); }

}  // namespace

std::array<std::uint8_t, kRiffHeaderSize> riff_cdxa_header(std::span<const RawSector> sectors) {
  std::array<std::uint8_t, kRiffHeaderSize> h{};
  const auto data_size = static_cast<std::uint32_t>(sectors.size() * kRawSectorSize);
  put_tag(&h[0], "RIFF");
  write_le32(&h[4], data_size + kRiffHeaderSize - 8);
  put_tag(&h[8], "CDXA");
  put_tag(&h[12], "fmt ");
  write_le32(&h[16], 16);
  // fmt contents: owner and group ids (0), attributes (big-endian), "XA", file number,
  // seven reserved bytes.
  const std::uint16_t attributes = sectors.empty() ? kAttrPermissions : xa_attributes(sectors);
  h[24] = static_cast<std::uint8_t>(attributes >> 8);
  h[25] = static_cast<std::uint8_t>(attributes);
  h[26] = 'X';
  h[27] = 'A';
  h[28] = sectors.empty() ? 0 : sectors.front().subheader().file;
  put_tag(&h[36], "data");
  write_le32(&h[40], data_size);
  return h;
}

std::vector<std::uint8_t> serialize_sectors(std::span<const RawSector> sectors, SectorForm form) {
  std::vector<std::uint8_t> out;
  const std::size_t skip = form == SectorForm::Raw2336 ? kRawSectorSize - kSectorSize2336 : 0;
  out.reserve(kRiffHeaderSize + sectors.size() * (kRawSectorSize - skip));
  if (form == SectorForm::Riff) {
    const auto header = riff_cdxa_header(sectors);
    out.insert(out.end(), header.begin(), header.end());
  }
  for (const RawSector& s : sectors) out.insert(out.end(), s.bytes.begin() + skip, s.bytes.end());
  return out;
}

WriteError write_sector_file(const std::string& path, std::span<const RawSector> sectors,
                             SectorForm form) {
  return write_file(path, serialize_sectors(sectors, form));
}

}  // namespace psx::authoring
