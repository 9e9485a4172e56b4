#include "reelix/engine/movie_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace psx::reelix {
namespace {

constexpr std::size_t kProbeSectors = 32;
constexpr std::size_t kDiscSector = 2048;
constexpr std::uint8_t kSpbVideoSubmode = 0x48;
constexpr std::uint8_t kDiscImageVideoMark = 0x4A;  // 'J'
constexpr std::uint16_t kMaxWidth = 640;
constexpr std::uint16_t kMaxHeight = 480;
constexpr int kMaxAudioRate = 30;

std::uint8_t submode_of(const RawSector& s) { return s.bytes[kSubheaderOffset + 2]; }

bool is_disc_image_name(std::string_view name) {
  return name == "FF8DISC1.IMG" || name == "FF8DISC2.IMG" || name == "FF8DISC3.IMG" ||
         name == "FF8DISC4.IMG";
}

std::uint16_t capped(std::uint16_t v, std::uint16_t max) { return v > max ? 0 : v; }

// Seconds of sound in `sectors` audio sectors of the given format.
double audio_seconds(std::uint32_t sectors, const platform::WaveFormatEx& wave) {
  if (wave.samples_per_second == 0 || wave.channels == 0) return 0;
  return static_cast<double>(sectors) * static_cast<double>(xa::kSamplesPerSector) /
         wave.samples_per_second / wave.channels;
}

// trunc(frames / seconds + 0.5); infinite when there is no sound to divide by.
double rate_from_duration(std::uint32_t frames, double seconds) {
  if (!(seconds > 0)) return std::numeric_limits<double>::infinity();
  return std::trunc(frames / seconds + 0.5);
}

void put_pcm(std::span<const std::int16_t> samples, std::uint8_t* out) {
  for (std::int16_t s : samples) {
    write_le16(out, static_cast<std::uint16_t>(s));
    out += 2;
  }
}

}  // namespace

platform::BitmapInfoHeader picture_header_for(std::int32_t width, std::int32_t height) {
  platform::BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bit_count = 32;
  h.size_image = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4u;
  return h;
}

int frame_rate_from_sectors(int sectors_per_frame) {
  const int r0 = frame_rate_from_sector_count(sectors_per_frame);
  if (r0 <= 0) return MovieSource::kDefaultFrameRate;
  const int t = static_cast<int>(std::trunc(60.0 / r0 + 0.5));
  return t > 0 ? 60 / t : MovieSource::kDefaultFrameRate;
}

// The ring as a sector source for the frame assembly.
class MovieSource::RingCursor final : public SectorSource {
 public:
  explicit RingCursor(MovieSource& s) : s_(s) {}
  const RawSector* current() override { return s_.current_sector(); }
  void advance() override { s_.step_sector(); }
  std::uint64_t position() const override { return s_.current_position(); }

 private:
  MovieSource& s_;
};

class MovieSource::AudioQueueSink final : public AudioSectorSink {
 public:
  explicit AudioQueueSink(MovieSource& s) : s_(s) {}
  void queue_audio(const RawSector& sector) override { s_.queue_audio(sector.bytes.data()); }

 private:
  MovieSource& s_;
};

MovieSource::MovieSource() = default;
MovieSource::MovieSource(Options options) : options_(std::move(options)) {}

MovieSource::~MovieSource() { close(); }

void MovieSource::close() {
  sectors_.close();
  image_.close();
  ring_ = {};
  group_ = {};
  frame_table_ = {};
  audio_queue_ = {};
  open_ = false;
  kind_ = SourceKind::kNone;
  start_ = end_ = 0;
  next_ = disc_position_ = 0;
  ring_ready_ = 0;
  ring_dry_ = false;
  movie_ = {};
  audio_channel_ = audio_file_ = 0;
  picture_ = {};
  wave_ = {};
  has_audio_ = false;
  audio_interval_ = 16;
  audio_sector_count_ = 0;
  frame_count_ = 0;
  frame_rate_ = kDefaultFrameRate;
  rate_divisor_ = 1;
  frames_read_ = 0;
  audio_written_ = audio_decoded_ = 0;
  adpcm_.reset();
}

SourceError MovieSource::open(const std::string& path, std::uint32_t start, std::uint32_t end) {
  close();
  path_ = path;
  const std::string_view name = file_name_part(path);
  SourceError e;
  if (name == "ACE.SPB")
    e = open_spb(path, start, end);
  else if (is_disc_image_name(name))
    e = open_disc_image(path, start, end);
  else
    e = open_sector_file(path, start, end);
  if (e == SourceError::kNone) e = allocate();
  if (e != SourceError::kNone) {
    close();
    return e;
  }
  open_ = true;
  this->start();
  return SourceError::kNone;
}

SourceError MovieSource::allocate() {
  try {
    const std::size_t table = frame_count_ != 0 ? std::min<std::size_t>(frame_count_, kMaxTableSize)
                                                : kUnknownCountTableSize;
    frame_table_.assign(table, kNoSector);
    ring_.assign(kRingSlots, RawSector{});
    if (kind_ == SourceKind::kDiscImage) group_.assign(kMaxDiscImageGroup * kDiscSector, 0);
    if (has_audio_) audio_queue_.assign(kAudioSlots, RawSector{});
  } catch (const std::bad_alloc&) {
    return SourceError::kOutOfMemory;
  }
  return SourceError::kNone;
}

// --- probing ------------------------------------------------------------------------

void MovieSource::take_audio_format(const RawSector& audio) {
  const XaSubheader sh = audio.subheader();
  audio_channel_ = sh.channel;
  audio_file_ = sh.file;
  wave_ = platform::pcm16_format(sh.stereo() ? 2 : 1, static_cast<std::uint32_t>(sh.sample_rate()));
  has_audio_ = true;
}

void MovieSource::set_audio_interval() {
  switch (wave_.average_bytes_per_second) {
    case 37800: audio_interval_ = 32; break;
    case 75600: audio_interval_ = 16; break;
    case 151200: audio_interval_ = 8; break;
    default: audio_interval_ = 16; break;
  }
  audio_sector_count_ = end_ > start_ ? (end_ - start_) / audio_interval_ : 0;
}

SourceError MovieSource::open_sector_file(const std::string& path, std::uint32_t start_value,
                                          std::uint32_t end_value) {
  // Not a RIFF file: the same path on the disc. A path that is no local file at all is
  // still looked up there, since a disc read raw need not be mounted.
  if (!sectors_.open(path, options_.cd_files, false)) return SourceError::kCannotOpen;
  kind_ = sectors_.kind() == SectorStore::Kind::kRiffFile ? SourceKind::kRiffFile : SourceKind::kRawCdFile;
  end_ = end_value != 0 ? end_value
                        : static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors_.sector_count(), 0xFFFFFFFFu));

  RawSector s;
  struct Remembered {
    std::uint32_t sector;
    std::uint8_t channel, file;
  };
  std::optional<Remembered> audio_before;
  if (start_value != 0) {
    start_ = start_value;
    if (!read_sector(start_, s)) return SourceError::kReadFailed;
  } else {
    bool found = false;
    for (std::uint32_t i = 0; i < kProbeSectors && !found; ++i) {
      if (!read_sector(i, s)) return SourceError::kNoVideoSector;
      if (is_video_sector(s)) {
        start_ = i;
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
  picture_ = picture_header_for(capped(first.width, kMaxWidth), capped(first.height, kMaxHeight));
  const int estimate = frame_rate_from_sectors(first.sector_count);

  // The sound format: the first sector after the first video sector that is not video.
  for (std::uint32_t j = 1; j <= kProbeSectors; ++j) {
    if (!read_sector(static_cast<std::uint64_t>(start_) + j, s)) break;  // the file ends: no sound
    if (is_video_sector(s)) continue;
    if (!is_audio_sector(s)) return SourceError::kNotAudioSector;
    take_audio_format(s);
    break;
  }
  set_audio_interval();

  if (start_value == 0 && has_audio_ && audio_before &&
      (audio_before->channel == audio_channel_ || audio_before->file == audio_file_)) {
    start_ = audio_before->sector;
  }

  // The end: the movie's last video sector, looked for backwards from the end.
  std::optional<std::uint32_t> last_frame;
  for (std::uint32_t i = 0; i < kProbeSectors && i < end_; ++i) {
    const std::uint32_t n = end_ - 1 - i;
    if (!read_sector(n, s)) continue;
    if (!is_video_sector(s) || s.str_header().type != movie_.type) continue;
    const XaSubheader sh = s.subheader();
    if (sh.channel == movie_.channel && sh.file == movie_.file) {
      end_ = n + 1;
      last_frame = s.str_header().frame_number;
    }
    break;
  }

  frame_rate_ = estimate;
  rate_divisor_ = 1;
  frame_count_ = 0;
  if (last_frame) {
    frame_count_ = *last_frame;
    if (has_audio_) {
      const double r = rate_from_duration(*last_frame, audio_seconds(audio_sector_count_, wave_));
      if (r > kMaxAudioRate)
        frame_count_ = 0;  // the sound does not match the pictures
      else if (r >= 1)
        frame_rate_ = static_cast<int>(r);  // below 1 would stop the clock: keep the estimate
    }
  }
  return SourceError::kNone;
}

SourceError MovieSource::open_spb(const std::string& path, std::uint32_t start, std::uint32_t end) {
  if (!local_file_size(path) || !sectors_.open_cd(path, options_.cd_files)) return SourceError::kCannotOpen;
  kind_ = SourceKind::kSpbArchive;
  start_ = start;
  end_ = end;
  RawSector s;
  if (!read_sector(start_, s)) return SourceError::kReadFailed;
  take_audio_format(s);
  set_audio_interval();
  if (!read_sector(static_cast<std::uint64_t>(start_) + 1, s)) return SourceError::kReadFailed;
  picture_ = picture_header_for(capped(read_le16(s.bytes.data() + 32), kMaxWidth),
                                capped(read_le16(s.bytes.data() + 34), kMaxHeight));
  frame_count_ = static_cast<std::uint32_t>(read_le16(s.bytes.data() + 30)) + 1;
  const double r = rate_from_duration(frame_count_, audio_seconds(audio_sector_count_, wave_));
  frame_rate_ = r >= 1 && r <= std::numeric_limits<int>::max() ? static_cast<int>(r) : kDefaultFrameRate;
  rate_divisor_ = 1;
  return SourceError::kNone;
}

SourceError MovieSource::open_disc_image(const std::string& path, std::uint32_t start,
                                         std::uint32_t length) {
  if (!image_.open(path)) return SourceError::kCannotOpen;
  kind_ = SourceKind::kDiscImage;
  start_ = start;
  end_ = length;
  if (length == 0) return SourceError::kReadFailed;
  std::array<std::uint8_t, kDiscSector> last{};
  const std::uint64_t at = (static_cast<std::uint64_t>(start) + length - 1) * kDiscSector;
  if (image_.read_at(at, last) != last.size()) return SourceError::kReadFailed;
  frame_count_ = static_cast<std::uint32_t>(read_le16(last.data() + 6)) + 1;
  picture_ = picture_header_for(320, 224);
  wave_ = platform::pcm16_format(2, 44100);
  has_audio_ = true;
  set_audio_interval();
  frame_rate_ = 4500;
  rate_divisor_ = 299;
  return SourceError::kNone;
}

std::size_t MovieSource::audio_buffer_size() const {
  if (!has_audio_) return 0;
  return kind_ == SourceKind::kDiscImage ? xa::kBlockSectorPairSamples * 2 : xa::kPcmBytesPerSector;
}

std::uint32_t MovieSource::frame_start_sector(std::uint32_t frame) const {
  return frame < frame_table_.size() ? frame_table_[frame] : kNoSector;
}

// --- sectors ------------------------------------------------------------------------

bool MovieSource::read_sector(std::uint64_t index, RawSector& out) { return sectors_.read(index, out); }

// Loads min(27, end - next) sectors into the last slots of the ring.
bool MovieSource::refill_ring() {
  if (ring_dry_ || next_ >= end_) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kRingSlots, end_ - next_));
  const std::size_t loaded = sectors_.load(next_, want, ring_.data() + (kRingSlots - want));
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

void MovieSource::load_ring_at(std::uint64_t sector) {
  next_ = sector;
  ring_ready_ = 0;
  ring_dry_ = false;
  refill_ring();
}

const RawSector* MovieSource::current_sector() {
  if (ring_ready_ == 0 && !refill_ring()) return nullptr;
  return &ring_[kRingSlots - ring_ready_];
}

void MovieSource::step_sector() {
  if (ring_ready_ > 0) --ring_ready_;
}

void MovieSource::queue_audio(const std::uint8_t* image) {
  if (audio_queue_.empty()) return;
  const std::size_t size = kind_ == SourceKind::kDiscImage ? kDiscSector : kRawSectorSize;
  std::memcpy(audio_queue_[audio_written_ % kAudioSlots].bytes.data(), image, size);
  ++audio_written_;
  // The slot just written held the oldest waiting sector: that one is lost, not replayed.
  if (audio_written_ - audio_decoded_ > kAudioSlots) audio_decoded_ = audio_written_ - kAudioSlots;
}

void MovieSource::reset_audio() {
  audio_written_ = 0;
  audio_decoded_ = 0;
  adpcm_.reset();
}

void MovieSource::record_frame_start(std::uint64_t sector) {
  if (frames_read_ < frame_table_.size()) frame_table_[frames_read_] = static_cast<std::uint32_t>(sector);
  ++frames_read_;
}

// --- reading ------------------------------------------------------------------------

std::uint64_t MovieSource::start() {
  frames_read_ = 0;
  reset_audio();
  if (kind_ == SourceKind::kDiscImage) {
    disc_position_ = start_;
    next_ = start_;
    return next_;
  }
  load_ring_at(start_);
  return next_;
}

void MovieSource::raw_block_size(bool on) {
  sectors_.raw_block_size(on);
}

std::size_t MovieSource::read_frame(std::span<std::uint8_t> buffer) {
  if (!open_) return 0;
  if (kind_ == SourceKind::kDiscImage) return read_frame_disc_image(buffer);
  if (kind_ == SourceKind::kSpbArchive) return read_frame_spb(buffer);
  RingCursor ring(*this);
  AudioQueueSink audio(*this);
  const AssembledFrame f = assemble_frame(ring, movie_, buffer, has_audio_ ? &audio : nullptr);
  if (f.start_sector) record_frame_start(*f.start_sector);
  return f.size;
}

std::size_t MovieSource::read_frame_spb(std::span<std::uint8_t> buffer) {
  const RawSector* s = current_sector();
  if (s && is_audio_sector(*s)) {
    queue_audio(s->bytes.data());
    step_sector();
    s = current_sector();
  }
  if (!s) return 0;
  record_frame_start(current_position());
  const std::size_t sectors = s->bytes[26];
  if (sectors == 0 || sectors * kVideoPayloadSize > buffer.size()) return 0;
  // The first sector belongs to the frame whatever it is; then the next video sectors.
  std::size_t collected = 0;
  for (;;) {
    if (collected == 0 || submode_of(*s) == kSpbVideoSubmode) {
      std::memcpy(buffer.data() + collected * kVideoPayloadSize, s->bytes.data() + kVideoPayloadOffset,
                  kVideoPayloadSize);
      ++collected;
    } else if (is_audio_sector(*s)) {
      queue_audio(s->bytes.data());
    }
    step_sector();
    if (collected == sectors) return sectors * kVideoPayloadSize;
    s = current_sector();
    if (!s) return 0;
  }
}

std::size_t MovieSource::read_frame_disc_image(std::span<std::uint8_t> buffer) {
  if (disc_position_ >= static_cast<std::uint64_t>(start_) + end_) return 0;
  std::array<std::uint8_t, kDiscSector> first{};
  if (image_.read_at(disc_position_ * kDiscSector, first) != first.size()) return 0;
  const std::size_t n = first[5];
  if (n == 0 || n > kMaxDiscImageGroup) return 0;
  const std::span<std::uint8_t> rest(group_.data(), n * kDiscSector);
  if (image_.read_at((disc_position_ + 1) * kDiscSector, rest) != rest.size()) return 0;
  disc_position_ += 1 + n;
  ++frames_read_;
  queue_audio(first.data());
  queue_audio(rest.data());
  // Group sectors counted from 1: video is 2..n+1 when the second is marked 'J', else 3..n+1.
  const std::size_t first_video = rest[5] == kDiscImageVideoMark ? 0 : 1;  // index into rest
  const std::size_t count = n - first_video;
  if (count * kDiscImagePayload > buffer.size()) return 0;
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(buffer.data() + i * kDiscImagePayload, rest.data() + (first_video + i) * kDiscSector + 8,
                kDiscImagePayload);
  return count * kDiscImagePayload;
}

std::size_t MovieSource::decode_audio(std::span<std::uint8_t> out) {
  if (!open_ || !has_audio_ || out.size() < audio_buffer_size()) return 0;
  std::array<std::int16_t, xa::kBlockSectorPairSamples> pcm{};
  if (kind_ == SourceKind::kDiscImage) {
    if (audio_written_ - audio_decoded_ < 2) return 0;
    const auto& left = audio_queue_[audio_decoded_ % kAudioSlots].bytes;
    const auto& right = audio_queue_[(audio_decoded_ + 1) % kAudioSlots].bytes;
    audio_decoded_ += 2;
    const std::size_t n = xa::decode_block_sectors(std::span(left.data(), kDiscSector),
                                                   std::span(right.data(), kDiscSector), adpcm_,
                                                   std::span<std::int16_t, xa::kBlockSectorPairSamples>(pcm));
    put_pcm(std::span(pcm.data(), n), out.data());
    return n * 2;
  }
  if (audio_decoded_ >= audio_written_) return 0;
  const auto& sector = audio_queue_[audio_decoded_ % kAudioSlots].bytes;
  ++audio_decoded_;
  const auto decoder = options_.accelerated_audio ? xa::StereoDecoder::kAccelerated : xa::StereoDecoder::kReference;
  const std::size_t n = xa::decode_sector(sector, wave_.channels == 2, adpcm_,
                                          std::span<std::int16_t, xa::kSamplesPerSector>(pcm.data(), xa::kSamplesPerSector),
                                          decoder);
  put_pcm(std::span(pcm.data(), n), out.data());
  return n * 2;
}

// --- seeking ------------------------------------------------------------------------

// Searches for the first sector of frame `frame` from an estimated position; false when it
// cannot be found (the search is bounded, so a damaged movie cannot make it run forever).
bool MovieSource::search_frame(std::uint32_t frame) {
  const bool spb = kind_ == SourceKind::kSpbArchive;
  const std::uint64_t total = end_ > start_ ? end_ - start_ : 0;
  const std::uint32_t target_number = frame + 1;
  const std::int64_t target_count = static_cast<std::int64_t>(frame_count_) - frame - 1;
  const auto is_video = [&](const RawSector& s) {
    return spb ? submode_of(s) == kSpbVideoSubmode : is_video_sector(s) && s.str_header().type == movie_.type;
  };
  const auto is_target = [&](const RawSector& s) {
    if (spb) return read_le16(s.bytes.data() + 30) == target_count && s.bytes[25] == 0;
    const StrSectorHeader h = s.str_header();
    return h.frame_number == target_number && h.sector_index == 0;
  };
  // At or before the target's first sector: the target lies ahead.
  const auto before_target = [&](const RawSector& s) {
    if (spb) {
      const int value = read_le16(s.bytes.data() + 30);
      return value > target_count || (value == target_count && s.bytes[25] == 0);
    }
    const StrSectorHeader h = s.str_header();
    return h.frame_number < target_number || (h.frame_number == target_number && h.sector_index == 0);
  };

  std::uint64_t n = total * frame / frame_count_;
  const std::uint64_t attempts = 2 * (total / kRingSlots + 2);
  for (std::uint64_t attempt = 0; attempt < attempts; ++attempt) {
    load_ring_at(start_ + n);
    std::size_t at = kRingSlots - ring_ready_;
    bool forward = false;
    if (ring_ready_ > 0 && submode_of(ring_[at]) != 0) {
      if (!is_video(ring_[at])) ++at;
      forward = at < kRingSlots && is_video(ring_[at]) && before_target(ring_[at]);
    }
    if (forward) {
      for (std::size_t j = at; j < kRingSlots; ++j)
        if (is_target(ring_[j])) {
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

std::size_t MovieSource::seek(std::uint32_t frame, std::span<std::uint8_t> buffer) {
  if (!open_) return 0;
  std::uint32_t position = frame;
  if (kind_ == SourceKind::kDiscImage) {
    disc_position_ = static_cast<std::uint64_t>(start_) + 10ull * frame;
  } else if (const std::uint32_t known = frame_start_sector(frame); known != kNoSector) {
    load_ring_at(known);
  } else if (frame_count_ == 0 || !search_frame(frame)) {
    start();
    position = 0;
  }
  frames_read_ = position;
  reset_audio();
  return read_frame(buffer);
}

}  // namespace psx::reelix
