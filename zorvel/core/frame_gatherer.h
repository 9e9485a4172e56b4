// Joins the 2016-byte frame data of a frame's movie sectors, as playback gathers them: a
// sector with index 0 starts over, the sector whose index is count - 1 completes the frame
// once a start has been seen. Data past the 65536-byte buffer (a frame of more than 32
// sectors) is not kept.
#pragma once

#include <cstring>
#include <span>
#include <vector>

#include "formats/sector.h"
#include "zorvel/core/stream_source.h"

namespace psx::zorvel {

class FrameGatherer {
 public:
  FrameGatherer() : buffer_(kFrameBufferSize) {}

  void reset() {
    gathered_ = 0;
    start_seen_ = false;
  }
  // True when this sector completes a frame.
  bool add(const StrSectorHeader& h, std::span<const std::uint8_t, kFrameDataSize> data) {
    if (h.sector_index == 0) {
      gathered_ = 0;
      start_seen_ = true;
    }
    if (buffer_.size() - gathered_ >= kFrameDataSize) {
      std::memcpy(buffer_.data() + gathered_, data.data(), kFrameDataSize);
      gathered_ += kFrameDataSize;
    }
    return h.sector_index + 1 == h.sector_count && start_seen_;
  }
  std::span<const std::uint8_t> frame() const { return {buffer_.data(), gathered_}; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t gathered_ = 0;
  bool start_seen_ = false;
};

}  // namespace psx::zorvel
