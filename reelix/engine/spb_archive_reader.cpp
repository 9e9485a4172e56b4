// The archive "ACE.SPB", read raw from the disc: its movies carry their own sector layout
// (video sectors by submode 0x48, the frame's sector count and a count-down frame field).
#include <cstring>
#include <limits>

#include "reelix/engine/plain_file.h"
#include "reelix/engine/ring_reader.h"

namespace psx::reelix {
namespace {

// Compared with the whole submode byte, so a sector with one more or one fewer bit set does not
// count as video.
constexpr std::uint8_t kVideoSubmode = 0x48;
constexpr std::size_t kFrameSectorsOffset = 26;  // first video sector of a frame: its sector count
constexpr std::size_t kSectorIndexOffset = 25;
constexpr std::size_t kFramesLeftOffset = 30;  // 16 bits, counting down to 0
constexpr std::size_t kWidthOffset = 32;
constexpr std::size_t kHeightOffset = 34;

int frames_left(const RawSector& s) { return read_le16(s.bytes.data() + kFramesLeftOffset); }

class SpbArchiveReader final : public RingReader {
 public:
  using RingReader::RingReader;

  SourceError open(const std::string& path, std::uint32_t start, std::uint32_t end,
                   const CdFileFactory& cd_files);

  SourceKind kind() const override { return SourceKind::kSpbArchive; }
  std::size_t read_frame(std::span<std::uint8_t> buffer, FrameLog& frames, AudioQueue& audio) override;

 protected:
  bool is_video(const RawSector& s) const override { return submode_of(s) == kVideoSubmode; }
  // The frame field counts down through the movie: frame f carries frame count - f - 1.
  std::int64_t target_value(std::uint32_t frame) const {
    // The sum is signed and 64 bits wide: with 100 frames, frame 0 gives 99 and frame 99 gives 0,
    // while frame 100 gives -1, which no 16-bit field can equal.
    return static_cast<std::int64_t>(facts_.frame_count) - frame - 1;
  }
  bool is_target(const RawSector& s, std::uint32_t frame) const override {
    return frames_left(s) == target_value(frame) && s.bytes[kSectorIndexOffset] == 0;
  }
  // A higher value means an earlier frame. The target's own first sector counts as before it too:
  // for target value 59, a sector with 60, or with 59 and index 0, is before; 59 with index 3 or
  // 58 is not.
  bool before_target(const RawSector& s, std::uint32_t frame) const override {
    const int value = frames_left(s);
    return value > target_value(frame) || (value == target_value(frame) && s.bytes[kSectorIndexOffset] == 0);
  }
};

SourceError SpbArchiveReader::open(const std::string& path, std::uint32_t start, std::uint32_t end,
                                   const CdFileFactory& cd_files) {
  if (!local_file_size(path) || !store_.open_cd(path, cd_files)) return SourceError::kCannotOpen;
  MovieFacts& f = facts_;
  f.start = start;
  f.end = end;
  RawSector s;
  // The start sector supplies the sound format and the one after it the picture and frame count,
  // so `start` must name an audio sector directly followed by a video sector.
  if (!read_sector(f.start, s)) return SourceError::kReadFailed;
  const XaSubheader sh = s.subheader();
  f.wave = platform::pcm16_format(sh.stereo() ? 2 : 1, static_cast<std::uint32_t>(sh.sample_rate()));
  f.has_audio = true;
  // Needs the wave format and both bounds, so it comes after them; the rate estimate below then
  // uses its audio sector count.
  f.set_audio_interval();
  if (!read_sector(static_cast<std::uint64_t>(f.start) + 1, s)) return SourceError::kReadFailed;
  f.picture = picture_header_for(capped_width(read_le16(s.bytes.data() + kWidthOffset)),
                                 capped_height(read_le16(s.bytes.data() + kHeightOffset)));
  f.frame_count = static_cast<std::uint32_t>(frames_left(s)) + 1;
  const double r = rate_from_duration(f.frame_count, audio_seconds(f.audio_sector_count, f.wave));
  // Without sound the estimate is infinite and fails the upper bound, which also keeps the cast to
  // int defined. 150 frames in 10 seconds give 15.
  f.frame_rate = r >= 1 && r <= std::numeric_limits<int>::max() ? static_cast<int>(r) : kDefaultFrameRate;
  f.rate_divisor = 1;
  return SourceError::kNone;
}

std::size_t SpbArchiveReader::read_frame(std::span<std::uint8_t> buffer, FrameLog& frames,
                                         AudioQueue& audio) {
  const RawSector* s = current_sector();
  if (s && is_audio_sector(*s)) {
    audio.push(s->bytes.data(), kRawSectorSize);
    step_sector();
    s = current_sector();
  }
  if (!s) return 0;
  // Logged ahead of the size checks, so a frame refused below has been recorded as well.
  frames.record(current_position());
  const std::size_t sectors = s->bytes[kFrameSectorsOffset];
  if (sectors == 0 || sectors * kVideoPayloadSize > buffer.size()) return 0;
  // The first sector belongs to the frame whatever it is; then the next video sectors.
  std::size_t collected = 0;
  // With a count of 3 and the sectors video, video, audio, video, the audio goes to the queue, the
  // payloads land back to back, and the fourth step ends the frame.
  for (;;) {
    if (collected == 0 || submode_of(*s) == kVideoSubmode) {
      std::memcpy(buffer.data() + collected * kVideoPayloadSize, s->bytes.data() + kVideoPayloadOffset,
                  kVideoPayloadSize);
      ++collected;
    } else if (is_audio_sector(*s)) {
      audio.push(s->bytes.data(), kRawSectorSize);
    }
    // Stepping before the return leaves the next call on the sector after this frame.
    step_sector();
    if (collected == sectors) return sectors * kVideoPayloadSize;
    s = current_sector();
    // The movie ended inside a frame: the partial picture is dropped, but sound already queued
    // stays queued.
    if (!s) return 0;
  }
}

}  // namespace

ReaderOpen open_spb_archive_reader(const std::string& path, std::uint32_t start, std::uint32_t end,
                                   const ReaderOptions& options) {
  auto reader = std::make_unique<SpbArchiveReader>(options.accelerated_audio);
  const SourceError error = reader->open(path, start, end, options.cd_files);
  if (error != SourceError::kNone) return {error, nullptr};
  return {SourceError::kNone, std::move(reader)};
}

}  // namespace psx::reelix
