// The channels of an XA file, found before playing: walk the sectors from the first until
// an audio sector of an already listed channel comes again; the distance between that
// channel's two sectors is the interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lunaud/core/xa_file.h"

namespace psx::lunaud {

// Up to 16 channel numbers in the order found; further channels are left out.
class ChannelList {
 public:
  static constexpr std::size_t kCapacity = 16;

  const std::vector<std::uint8_t>& numbers() const { return numbers_; }
  std::size_t size() const { return numbers_.size(); }
  bool empty() const { return numbers_.empty(); }
  bool contains(std::uint8_t channel) const;
  std::optional<std::size_t> index_of(std::uint8_t channel) const;
  // False (and nothing changes) when the list is full or already has the channel.
  bool append(std::uint8_t channel);

 private:
  std::vector<std::uint8_t> numbers_;
};

struct ChannelScan {
  ChannelList channels;
  // Coding byte of the last audio sector read (bit 0 stereo, bit 2 18900 Hz); 0 without audio.
  std::uint8_t coding = 0;
  // Sectors from one audio sector of a channel to its next; 0 when no channel came twice.
  std::uint32_t distance = 0;

  // What the player uses: at least 1.
  std::uint32_t interleave() const { return distance == 0 ? 1 : distance; }
  bool stereo() const { return XaSubheader{.coding = coding}.stereo(); }
  bool half_rate() const { return XaSubheader{.coding = coding}.half_rate(); }
};

// Reads from the first sector. When a channel repeats, the file is put back at the first
// sector; when the file ends first, it is left at its end.
ChannelScan scan_channels(XaFile& file);

}  // namespace psx::lunaud
