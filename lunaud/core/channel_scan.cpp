/*
 * Builds the list of distinct channels in an XA file and measures how far apart one channel's
 * sectors lie. The list keeps the order of discovery, and the scan reads only heads, skipping each
 * body.
 */
#include "lunaud/core/channel_scan.h"

#include <algorithm>

namespace psx::lunaud {

bool ChannelList::contains(std::uint8_t channel) const { return index_of(channel).has_value(); }

std::optional<std::size_t> ChannelList::index_of(std::uint8_t channel) const {
  const auto it = std::find(numbers_.begin(), numbers_.end(), channel);
  if (it == numbers_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - numbers_.begin());
}

bool ChannelList::append(std::uint8_t channel) {
  if (numbers_.size() >= kCapacity || contains(channel)) return false;
  numbers_.push_back(channel);
  return true;
}

ChannelScan scan_channels(XaFile& file) {
  ChannelScan scan;
  // First sector of each channel seen, listed or not, so that a file with more than 16
  // channels still gets its true interleave.
  std::vector<std::optional<std::uint64_t>> first_sector(256);
  file.seek_sector(0);
  SectorHead head;
  for (std::uint64_t sector = 0; file.read_head(head); ++sector) {
    file.skip_body();
    if (!head.is_audio()) continue;
    const XaSubheader sub = head.subheader();
    scan.coding = sub.coding;
    // Sectors without audio advance the count too, so the distance is in file sectors. With
    // channels 0 to 3 in turn from sector 0, channel 0 returns at sector 4 and gives 4 - 0 = 4.
    if (const auto& first = first_sector[sub.channel]) {
      scan.distance = static_cast<std::uint32_t>(sector - *first);
      file.seek_sector(0);
      return scan;
    }
    first_sector[sub.channel] = sector;
    scan.channels.append(sub.channel);
  }
  return scan;
}

}  // namespace psx::lunaud
