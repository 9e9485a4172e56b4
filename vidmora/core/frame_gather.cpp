/*
 * Finds a video sector, then appends payloads to the caller's buffer through one reused sector
 * until the count is met.
 */
#include "vidmora/core/frame_gather.h"

#include <cstring>

namespace psx::vidmora {

GatherResult gather_frame(MovieInput& input, FrameBuffer buffer) {
  GatherResult r;
  RawSector s;
  bool found = false;
  for (int i = 0; i < kVideoSearchSectors && !found; ++i) {
    if (input.read_sector(s) != 0) return {kReadFailed, 0};
    found = is_video_sector(s, input.video_type());
    if (!found) ++r.skipped;
  }
  if (!found) return {kNotMovie, 0, r.skipped};

  std::size_t copied = 0;
  int wanted = 0;
  for (;;) {
    std::memcpy(buffer.data() + copied * kVideoPayloadSize, s.bytes.data() + kVideoPayloadOffset,
                kVideoPayloadSize);
    ++copied;
    r.bytes = copied * kVideoPayloadSize;
    // Taken anew from each copied sector, so a later one can lengthen or shorten the frame.
    wanted = sector_count_of(s);
    // Tested after copying: a count of 0 still yields one payload, and stopping at 256 keeps the
    // next copy inside the buffer.
    if (static_cast<int>(copied) >= wanted || copied == kMaxFrameSectors) break;
    // After three payloads, a failure here reports 6048 bytes.
    if (input.read_sector(s) != 0) return {kReadFailed, r.bytes};
    if (!is_video_sector(s, input.video_type()) && input.read_sector(s) != 0) return {kReadFailed, r.bytes};
  }
  return r;
}

}  // namespace psx::vidmora
