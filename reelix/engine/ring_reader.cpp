#include "reelix/engine/ring_reader.h"

#include <algorithm>
#include <array>

namespace psx::reelix {

std::uint64_t RingReader::rewind() {
  load_ring_at(facts_.start);
  return next_;
}

std::size_t RingReader::audio_buffer_size() const { return facts_.has_audio ? xa::kPcmBytesPerSector : 0; }

std::size_t RingReader::decode_audio(AudioQueue& audio, std::span<std::uint8_t> out) {
  if (audio.waiting() == 0) return 0;
  std::array<std::int16_t, xa::kSamplesPerSector> pcm{};
  const auto decoder = accelerated_audio_ ? xa::StereoDecoder::kAccelerated : xa::StereoDecoder::kReference;
  const std::size_t n = xa::decode_sector(audio.take().bytes, facts_.wave.channels == 2, audio.adpcm(),
                                          std::span<std::int16_t, xa::kSamplesPerSector>(pcm), decoder);
  put_pcm(std::span(pcm.data(), n), out.data());
  return n * 2;
}

// Loads min(27, end - next) sectors into the last slots of the ring.
bool RingReader::refill_ring() {
  if (ring_dry_ || next_ >= facts_.end) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kRingSlots, facts_.end - next_));
  const std::size_t loaded = store_.load(next_, want, ring_.data() + (kRingSlots - want));
  if (loaded < want) {
    // A short read (the file ends before `end`, or the drive fails): keep what came, at the
    // end of the ring, and let the source end there.
    std::move_backward(ring_.begin() + static_cast<std::ptrdiff_t>(kRingSlots - want),
                       ring_.begin() + static_cast<std::ptrdiff_t>(kRingSlots - want + loaded), ring_.end());
    ring_dry_ = true;
  }
  next_ += loaded;
  ring_ready_ = loaded;
  return loaded > 0;
}

void RingReader::load_ring_at(std::uint64_t sector) {
  next_ = sector;
  ring_ready_ = 0;
  ring_dry_ = false;
  refill_ring();
}

const RawSector* RingReader::current_sector() {
  if (ring_ready_ == 0 && !refill_ring()) return nullptr;
  return &ring_[kRingSlots - ring_ready_];
}

bool RingReader::position_at(std::uint32_t frame, const FrameLog& frames) {
  if (const std::uint32_t known = frames.start_of(frame); known != FrameLog::kNoSector) {
    load_ring_at(known);
    return true;
  }
  return facts_.frame_count != 0 && search_frame(frame);
}

// Searches for the first sector of frame `frame` from an estimated position; false when it
// cannot be found (the search is bounded, so a damaged movie cannot make it run forever).
bool RingReader::search_frame(std::uint32_t frame) {
  const std::uint64_t total = facts_.end > facts_.start ? facts_.end - facts_.start : 0;
  std::uint64_t n = total * frame / facts_.frame_count;
  const std::uint64_t attempts = 2 * (total / kRingSlots + 2);
  for (std::uint64_t attempt = 0; attempt < attempts; ++attempt) {
    load_ring_at(facts_.start + n);
    std::size_t at = kRingSlots - ring_ready_;
    bool forward = false;
    if (ring_ready_ > 0 && submode_of(ring_[at]) != 0) {
      if (!is_video(ring_[at])) ++at;
      forward = at < kRingSlots && is_video(ring_[at]) && before_target(ring_[at], frame);
    }
    if (forward) {
      for (std::size_t j = at; j < kRingSlots; ++j)
        if (is_target(ring_[j], frame)) {
          ring_ready_ = kRingSlots - j;
          return true;
        }
      n += kRingSlots;
      continue;
    }
    if (n == 0) return false;  // nothing before the start to step back to
    n = n > kRingSlots ? n - kRingSlots : 0;
  }
  return false;
}

}  // namespace psx::reelix
