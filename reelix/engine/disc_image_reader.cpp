// The disc images "FF8DISC1.IMG" .. "FF8DISC4.IMG": 2048-byte sectors in frame groups, each
// group two sound sectors (left, right) and the frame's video sectors; the picture size,
// sound format and rate are fixed.
#include <array>
#include <cstring>

#include "reelix/engine/plain_file.h"
#include "reelix/engine/source_reader.h"

namespace psx::reelix {
namespace {

constexpr std::size_t kDiscSector = 2048;
constexpr std::size_t kMaxGroup = 30;  // sectors after a group's first
constexpr std::size_t kPayload = 2040;
// Header and payload fill a sector exactly: 8 + 2040 = 2048.
constexpr std::size_t kPayloadOffset = 8;
constexpr std::size_t kGroupCountOffset = 5;
constexpr std::uint8_t kVideoMark = 0x4A;  // 'J'
constexpr std::size_t kFrameCountOffset = 6;
// A seek takes every group to be this many sectors long.
constexpr std::uint64_t kSeekGroupSectors = 10;
// 4500 / 299 plays at 15 frames per second.
constexpr int kFrameRate = 4500;
constexpr int kRateDivisor = 299;

// open() fills in the facts only. allocate() must come before read_frame(), which reads into
// group_ without growing it, and rewind() or position_at() must set position_, which otherwise
// starts at sector 0 of the file and not at `start`.
class DiscImageReader final : public SourceReader {
 public:
  SourceError open(const std::string& path, std::uint32_t start, std::uint32_t length);

  SourceKind kind() const override { return SourceKind::kDiscImage; }
  void allocate() override { group_.assign(kMaxGroup * kDiscSector, 0); }
  std::uint64_t rewind() override {
    position_ = facts_.start;
    return position_;
  }
  std::size_t read_frame(std::span<std::uint8_t> buffer, FrameLog& frames, AudioQueue& audio) override;
  // Start 100 and frame 7 give sector 170. Nothing is read or checked here; a position past the
  // end makes the next read_frame() return 0.
  bool position_at(std::uint32_t frame, const FrameLog&) override {
    position_ = static_cast<std::uint64_t>(facts_.start) + kSeekGroupSectors * frame;
    return true;
  }
  std::size_t audio_buffer_size() const override { return xa::kBlockSectorPairSamples * 2; }
  std::size_t decode_audio(AudioQueue& audio, std::span<std::uint8_t> out) override;

 private:
  PlainFile image_;
  std::vector<std::uint8_t> group_;
  std::uint64_t position_ = 0;  // the next 2048-byte sector
};

SourceError DiscImageReader::open(const std::string& path, std::uint32_t start, std::uint32_t length) {
  if (!image_.open(path)) return SourceError::kCannotOpen;
  MovieFacts& f = facts_;
  f.start = start;
  // Holds a length, not a sector number: read_frame() adds `start` to get the limit.
  f.end = length;
  // The offset of the last sector needs a length of at least 1; with start 0 it would wrap to a
  // huge value.
  if (length == 0) return SourceError::kReadFailed;
  std::array<std::uint8_t, kDiscSector> last{};
  const std::uint64_t at = (static_cast<std::uint64_t>(start) + length - 1) * kDiscSector;
  if (image_.read_at(at, last) != last.size()) return SourceError::kReadFailed;
  // The last sector carries the number of the last frame, counted from 0: a stored 1199 means 1200
  // frames.
  f.frame_count = static_cast<std::uint32_t>(read_le16(last.data() + kFrameCountOffset)) + 1;
  f.picture = picture_header_for(320, 224);
  f.wave = platform::pcm16_format(2, 44100);
  f.has_audio = true;
  f.set_audio_interval();
  f.frame_rate = kFrameRate;
  f.rate_divisor = kRateDivisor;
  return SourceError::kNone;
}

std::size_t DiscImageReader::read_frame(std::span<std::uint8_t> buffer, FrameLog& frames, AudioQueue& audio) {
  if (position_ >= static_cast<std::uint64_t>(facts_.start) + facts_.end) return 0;
  std::array<std::uint8_t, kDiscSector> first{};
  if (image_.read_at(position_ * kDiscSector, first) != first.size()) return 0;
  const std::size_t n = first[kGroupCountOffset];
  // n counts the sectors after the first. Zero would leave no second sector to push as sound, and
  // more than 30 would run past group_.
  if (n == 0 || n > kMaxGroup) return 0;
  const std::span<std::uint8_t> rest(group_.data(), n * kDiscSector);
  if (image_.read_at((position_ + 1) * kDiscSector, rest) != rest.size()) return 0;
  // Moved only after both reads succeed, so a short read leaves position_ on this group.
  position_ += 1 + n;
  frames.count();
  audio.push(first.data(), kDiscSector);
  audio.push(rest.data(), kDiscSector);
  // Group sectors counted from 1: video is 2..n+1 when the second is marked 'J', else 3..n+1.
  const std::size_t first_video = rest[kGroupCountOffset] == kVideoMark ? 0 : 1;  // index into rest
  const std::size_t count = n - first_video;
  // With n = 9, an unmarked second sector gives 8 video sectors and 16320 bytes, a marked one 9
  // and 18360. The copy below has no bound of its own, so the size is checked here.
  if (count * kPayload > buffer.size()) return 0;
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(buffer.data() + i * kPayload, rest.data() + (first_video + i) * kDiscSector + kPayloadOffset,
                kPayload);
  return count * kPayload;
}

std::size_t DiscImageReader::decode_audio(AudioQueue& audio, std::span<std::uint8_t> out) {
  // Sound is decoded from a left and a right sector together, so a single waiting sector stays
  // queued.
  if (audio.waiting() < 2) return 0;
  const RawSector& left = audio.take();
  const RawSector& right = audio.take();
  std::array<std::int16_t, xa::kBlockSectorPairSamples> pcm{};
  const std::size_t n = xa::decode_block_sectors(std::span(left.bytes.data(), kDiscSector),
                                                 std::span(right.bytes.data(), kDiscSector), audio.adpcm(),
                                                 std::span<std::int16_t, xa::kBlockSectorPairSamples>(pcm));
  // put_pcm gets a bare pointer, so `out` must hold audio_buffer_size() bytes, two for each 16-bit
  // sample.
  put_pcm(std::span(pcm.data(), n), out.data());
  return n * 2;
}

}  // namespace

ReaderOpen open_disc_image_reader(const std::string& path, std::uint32_t start, std::uint32_t length) {
  auto reader = std::make_unique<DiscImageReader>();
  const SourceError error = reader->open(path, start, length);
  if (error != SourceError::kNone) return {error, nullptr};
  return {SourceError::kNone, std::move(reader)};
}

}  // namespace psx::reelix
