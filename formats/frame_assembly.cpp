/*
 * Collects the payloads of one frame's video sectors into the caller's buffer and passes audio
 * sectors met on the way to the sink. The source is shared state: each call carries on from its
 * current sector and leaves it just past the last one used. A failed frame keeps size 0, so `size`
 * has to be checked before the buffer is used.
 */
#include "formats/frame_assembly.h"

#include <cstring>

namespace psx {

MovieIdentity MovieIdentity::from_sector(const RawSector& first_video) {
  const XaSubheader sh = first_video.subheader();
  return {sh.file, sh.channel, first_video.str_header().type};
}

bool can_start_frame(const RawSector& s, const MovieIdentity& movie) {
  if (!is_video_sector(s)) return false;
  const StrSectorHeader h = s.str_header();
  return h.type == movie.type && h.sector_count != 0;
}

AssembledFrame assemble_frame(SectorSource& source, const MovieIdentity& movie,
                              std::span<std::uint8_t> buffer, AudioSectorSink* audio) {
  AssembledFrame result;
  const RawSector* s = source.current();
  if (!s) return result;

  // Step over exactly one sector that cannot start a frame.
  if (!can_start_frame(*s, movie)) {
    if (audio && is_audio_sector(*s)) audio->queue_audio(*s);
    source.advance();
    s = source.current();
    if (!s) return result;
  }

  const XaSubheader sh = s->subheader();
  const StrSectorHeader first = s->str_header();
  if (sh.channel != movie.channel || sh.file != movie.file || !is_video_sector(*s) ||
      first.type != movie.type || first.sector_index != 0) {
    return result;
  }
  result.start_sector = source.position();

  std::size_t remaining = first.sector_count;
  const std::size_t frame_size = first.frame_size;
  // Each sector brings 2016 bytes, so a count of 10 needs 20160. Checking the total here lets the
  // loop copy without a bounds test of its own.
  if (remaining == 0 || remaining * kVideoPayloadSize > buffer.size()) return result;

  bool gap = false;
  std::size_t offset = 0;
  for (;;) {
    if (is_video_sector(*s)) {
      std::memcpy(buffer.data() + offset, s->bytes.data() + kVideoPayloadOffset, kVideoPayloadSize);
      offset += kVideoPayloadSize;
      --remaining;
      gap = false;
    } else {
      // One sector of another kind between video sectors is tolerated; a second in a row ends the
      // frame and is not queued.
      if (gap) return result;
      if (audio && is_audio_sector(*s)) audio->queue_audio(*s);
      gap = true;
    }
    source.advance();
    s = source.current();
    if (remaining == 0 || !s) break;
  }
  if (remaining != 0) return result;
  result.size = frame_size;
  result.collected = offset;
  return result;
}

}  // namespace psx
