// The RIFF-wrapped XA file, or the same path read raw from the disc: the movie is found and
// measured from its own sectors.
#include <algorithm>
#include <optional>

#include "reelix/engine/movie_source.h"
#include "reelix/engine/ring_reader.h"

namespace psx::reelix {
namespace {

constexpr std::uint32_t kProbeSectors = 32;
constexpr int kMaxAudioRate = 30;

class XaSectorReader final : public RingReader {
 public:
  using RingReader::RingReader;

  SourceError open(const std::string& path, std::uint32_t start, std::uint32_t end,
                   const CdFileFactory& cd_files);

  SourceKind kind() const override {
    return store_.kind() == SectorStore::Kind::kRiffFile ? SourceKind::kRiffFile : SourceKind::kRawCdFile;
  }
  std::size_t read_frame(std::span<std::uint8_t> buffer, FrameLog& frames, AudioQueue& audio) override;

 protected:
  bool is_video(const RawSector& s) const override {
    return is_video_sector(s) && s.str_header().type == movie_.type;
  }
  bool is_target(const RawSector& s, std::uint32_t frame) const override {
    const StrSectorHeader h = s.str_header();
    return h.frame_number == frame + 1 && h.sector_index == 0;
  }
  bool before_target(const RawSector& s, std::uint32_t frame) const override {
    // Frame numbers count from 1, frame indices from 0.
    const StrSectorHeader h = s.str_header();
    return h.frame_number < frame + 1 || (h.frame_number == frame + 1 && h.sector_index == 0);
  }

 private:
  class QueueSink final : public AudioSectorSink {
   public:
    explicit QueueSink(AudioQueue& audio) : audio_(audio) {}
    void queue_audio(const RawSector& sector) override { audio_.push(sector.bytes.data(), kRawSectorSize); }

   private:
    AudioQueue& audio_;
  };

  void take_audio_format(const RawSector& audio);

  MovieIdentity movie_;
  std::uint8_t audio_channel_ = 0;
  std::uint8_t audio_file_ = 0;
};

void XaSectorReader::take_audio_format(const RawSector& audio) {
  const XaSubheader sh = audio.subheader();
  audio_channel_ = sh.channel;
  audio_file_ = sh.file;
  facts_.wave = platform::pcm16_format(sh.stereo() ? 2 : 1, static_cast<std::uint32_t>(sh.sample_rate()));
  facts_.has_audio = true;
}

SourceError XaSectorReader::open(const std::string& path, std::uint32_t start_value, std::uint32_t end_value,
                                 const CdFileFactory& cd_files) {
  // Not a RIFF file: the same path on the disc. A path that is no local file at all is
  // still looked up there, since a disc read raw need not be mounted.
  if (!store_.open(path, cd_files, false)) return SourceError::kCannotOpen;
  MovieFacts& f = facts_;
  f.end = end_value != 0
              ? end_value
              : static_cast<std::uint32_t>(std::min<std::uint64_t>(store_.sector_count(), 0xFFFFFFFFu));

  RawSector s;
  struct Remembered {
    std::uint32_t sector;
    std::uint8_t channel, file;
  };
  std::optional<Remembered> audio_before;
  if (start_value != 0) {
    f.start = start_value;
    if (!read_sector(f.start, s)) return SourceError::kReadFailed;
  } else {
    bool found = false;
    for (std::uint32_t i = 0; i < kProbeSectors && !found; ++i) {
      if (!read_sector(i, s)) return SourceError::kNoVideoSector;
      if (is_video_sector(s)) {
        f.start = i;
        found = true;
      } else if (is_audio_sector(s)) {
        const XaSubheader sh = s.subheader();
        audio_before = Remembered{i, sh.channel, sh.file};
      }
    }
    if (!found) return SourceError::kNoVideoSector;
  }

  const StrSectorHeader first = s.str_header();
  movie_ = MovieIdentity::from_sector(s);
  f.picture = picture_header_for(capped_width(first.width), capped_height(first.height));
  const int estimate = frame_rate_from_sectors(first.sector_count);

  // The sound format: the first sector after the first video sector that is not video.
  for (std::uint32_t j = 1; j <= kProbeSectors; ++j) {
    if (!read_sector(static_cast<std::uint64_t>(f.start) + j, s)) break;  // the file ends: no sound
    if (is_video_sector(s)) continue;
    if (!is_audio_sector(s)) return SourceError::kNotAudioSector;
    take_audio_format(s);
    break;
  }
  f.set_audio_interval();

  if (start_value == 0 && f.has_audio && audio_before &&
      (audio_before->channel == audio_channel_ || audio_before->file == audio_file_)) {
    f.start = audio_before->sector;
  }

  // The end: the movie's last video sector, looked for backwards from the end.
  std::optional<std::uint32_t> last_frame;
  for (std::uint32_t i = 0; i < kProbeSectors && i < f.end; ++i) {
    const std::uint32_t n = f.end - 1 - i;
    if (!read_sector(n, s)) continue;
    if (!is_video_sector(s) || s.str_header().type != movie_.type) continue;
    const XaSubheader sh = s.subheader();
    if (sh.channel == movie_.channel && sh.file == movie_.file) {
      f.end = n + 1;
      last_frame = s.str_header().frame_number;
    }
    break;
  }

  f.frame_rate = estimate;
  f.rate_divisor = 1;
  f.frame_count = 0;
  if (last_frame) {
    f.frame_count = *last_frame;
    if (f.has_audio) {
      const double r = rate_from_duration(*last_frame, audio_seconds(f.audio_sector_count, f.wave));
      if (r > kMaxAudioRate)
        f.frame_count = 0;  // the sound does not match the pictures
      else if (r >= 1)
        f.frame_rate = static_cast<int>(r);  // below 1 would stop the clock: keep the estimate
    }
  }
  return SourceError::kNone;
}

std::size_t XaSectorReader::read_frame(std::span<std::uint8_t> buffer, FrameLog& frames, AudioQueue& audio) {
  Cursor ring(*this);
  QueueSink sink(audio);
  const AssembledFrame f = assemble_frame(ring, movie_, buffer, facts_.has_audio ? &sink : nullptr);
  if (f.start_sector) frames.record(*f.start_sector);
  return f.size;
}

}  // namespace

ReaderOpen open_xa_sector_reader(const std::string& path, std::uint32_t start, std::uint32_t end,
                                 const ReaderOptions& options) {
  auto reader = std::make_unique<XaSectorReader>(options.accelerated_audio);
  const SourceError error = reader->open(path, start, end, options.cd_files);
  if (error != SourceError::kNone) return {error, nullptr};
  return {SourceError::kNone, std::move(reader)};
}

}  // namespace psx::reelix
