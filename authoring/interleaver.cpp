#include "authoring/interleaver.h"

#include <algorithm>
#include <cstring>

#include "formats/sector_ecc.h"

namespace psx::authoring {

namespace {

std::uint8_t video_submode(VideoMarking marking) {
  using namespace submode;
  switch (marking) {
    case VideoMarking::DataRealTime: return kData | kRealTime;
    case VideoMarking::VideoForm1: return kVideo | kRealTime;
    case VideoMarking::VideoForm2: return kVideo | kForm2 | kRealTime;
  }
  return kData | kRealTime;
}

constexpr std::size_t kNone = ~std::size_t{0};
constexpr std::uint8_t kAudioSubmode = submode::kAudio | submode::kForm2 | submode::kRealTime;

void set_subheader(RawSector& s, const XaSubheader& subheader) {
  subheader.store(s.bytes.data() + kSubheaderOffset);
  subheader.store(s.bytes.data() + kSubheaderOffset + 4);
}

void set_submode_bits(RawSector& s, std::uint8_t bits) {
  s.bytes[kSubheaderOffset + 2] |= bits;
  s.bytes[kSubheaderOffset + 6] |= bits;
}

std::size_t sectors_needed(std::size_t bytes) {
  return std::max<std::size_t>(1, (bytes + kVideoPayloadSize - 1) / kVideoPayloadSize);
}

}  // namespace

const char* interleave_error_text(InterleaveError e) {
  switch (e) {
    case InterleaveError::None: return "no error";
    case InterleaveError::BadFrameRate: return "the frame rate must be a positive fraction";
    case InterleaveError::BadAudioFormat: return "audio must be 37800 or 18900 Hz";
    case InterleaveError::TooManyChannels:
      return "more audio channels than sectors in one interleave period";
    case InterleaveError::DuplicateChannel: return "two audio tracks share a channel number";
    case InterleaveError::EmptyFrame: return "a frame has no data";
    case InterleaveError::FrameTooLarge: return "a frame does not fit its sectors";
  }
  return "unknown error";
}

Interleaver::Interleaver(InterleaveOptions options, std::vector<AudioTrack> audio)
    : options_(options), audio_(std::move(audio)) {
  if (!options_.frame_rate.valid()) {
    error_ = InterleaveError::BadFrameRate;
    return;
  }
  if (audio_.empty()) return;
  if (!options_.audio_format.valid()) {
    error_ = InterleaveError::BadAudioFormat;
    return;
  }
  period_ = static_cast<std::uint64_t>(options_.audio_format.sector_period());
  if (audio_.size() > period_) {
    error_ = InterleaveError::TooManyChannels;
    return;
  }
  for (std::size_t i = 0; i < audio_.size(); ++i) {
    for (std::size_t j = i + 1; j < audio_.size(); ++j) {
      if (audio_[i].channel == audio_[j].channel) {
        error_ = InterleaveError::DuplicateChannel;
        return;
      }
    }
  }
  // Channels spread evenly over the period, so that a frame's video sectors are broken
  // by one sound sector at a time whenever the period allows it.
  spacing_ = period_ / audio_.size();
}

std::uint64_t Interleaver::audio_origin() const {
  if (options_.audio_start == AudioStart::AfterFirstPicture && !frames_.empty()) {
    return frames_.front().sectors;
  }
  return 0;
}

std::uint64_t Interleaver::audio_slots_before(std::size_t track, std::uint64_t slot) const {
  const std::uint64_t first = audio_origin() + track * spacing_;
  if (slot <= first) return 0;
  return std::min<std::uint64_t>((slot - first + period_ - 1) / period_,
                                 audio_[track].sectors.size());
}

std::uint64_t Interleaver::video_slots_before(std::uint64_t slot) const {
  std::uint64_t audio = 0;
  for (std::size_t t = 0; t < audio_.size(); ++t) audio += audio_slots_before(t, slot);
  return slot - audio;
}

int Interleaver::audio_track_at(std::uint64_t slot) const {
  const std::uint64_t origin = audio_origin();
  if (audio_.empty() || slot < origin) return -1;
  const std::uint64_t rel = slot - origin;
  const std::uint64_t within = rel % period_;
  if (within % spacing_ != 0) return -1;
  const std::uint64_t track = within / spacing_;
  if (track >= audio_.size() || rel / period_ >= audio_[track].sectors.size()) return -1;
  return static_cast<int>(track);
}

std::size_t Interleaver::next_frame_budget() const {
  const std::uint64_t end = options_.frame_rate.end_slot(frames_.size());
  // Before the first frame is placed, audio that follows it takes no slot.
  const std::uint64_t available =
      (options_.audio_start == AudioStart::AfterFirstPicture && frames_.empty())
          ? end
          : video_slots_before(end);
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, available > video_sectors_ ? available - video_sectors_ : 0));
}

InterleaveError Interleaver::add_frame(std::span<const std::uint8_t> frame, std::size_t sectors) {
  if (error_ != InterleaveError::None) return error_;
  if (frame.empty()) return InterleaveError::EmptyFrame;
  const std::size_t needed = sectors_needed(frame.size());
  std::size_t count = sectors;
  if (count == 0) count = options_.pad_frames ? std::max(needed, next_frame_budget()) : needed;
  if (count < needed || count > 0xFFFF || frame.size() > 0xFFFFFFFFu) {
    return InterleaveError::FrameTooLarge;
  }
  frames_.push_back({std::vector<std::uint8_t>(frame.begin(), frame.end()), count});
  video_sectors_ += count;
  return InterleaveError::None;
}

std::uint64_t Interleaver::audio_end() const {
  std::uint64_t end = 0;
  for (std::size_t t = 0; t < audio_.size(); ++t) {
    if (audio_[t].sectors.empty()) continue;
    end =
        std::max(end, audio_origin() + t * spacing_ + (audio_[t].sectors.size() - 1) * period_ + 1);
  }
  return end;
}

void Interleaver::fill_audio_sector(RawSector& s, std::size_t track, std::uint64_t slot) const {
  const AudioTrack& a = audio_[track];
  set_subheader(s,
                {options_.file_number, a.channel, kAudioSubmode, options_.audio_format.coding()});
  const XaSectorData& data = a.sectors[(slot - audio_origin()) / period_];
  std::copy(data.begin(), data.end(), s.user_data());
}

void Interleaver::fill_video_sector(RawSector& s, std::size_t frame, std::size_t index) const {
  const Frame& f = frames_[frame];
  set_subheader(
      s, {options_.file_number, options_.video_channel, video_submode(options_.video_marking), 0});
  StrSectorHeader h;
  h.status = StrSectorHeader::kStatus;
  h.type = StrSectorHeader::kTypeMdec;
  h.sector_index = static_cast<std::uint16_t>(index);
  h.sector_count = static_cast<std::uint16_t>(f.sectors);
  h.frame_number = static_cast<std::uint32_t>(frame + 1);
  h.frame_size = static_cast<std::uint32_t>(f.data.size());
  h.width = options_.width;
  h.height = options_.height;
  h.store(s.user_data());
  // The header repeats the frame's first two words (announced size, marker).
  std::copy_n(f.data.begin(), std::min<std::size_t>(4, f.data.size()), s.user_data() + 20);
  const std::size_t at = index * kVideoPayloadSize;
  if (at < f.data.size()) {
    const std::size_t n = std::min(kVideoPayloadSize, f.data.size() - at);
    std::memcpy(s.bytes.data() + kVideoPayloadOffset, f.data.data() + at, n);
  }
}

std::vector<RawSector> Interleaver::finish() const {
  std::vector<RawSector> out;
  if (error_ != InterleaveError::None) return out;
  std::size_t audio_sectors = 0;
  for (const AudioTrack& a : audio_) audio_sectors += a.sectors.size();
  out.reserve(static_cast<std::size_t>(video_sectors_) + audio_sectors);

  const std::uint64_t end = audio_end();
  std::vector<std::size_t> last_audio(audio_.size(), kNone);
  std::size_t last_video = kNone;
  std::size_t frame = 0, index = 0;
  for (std::uint64_t slot = 0;; ++slot) {
    const int track = audio_track_at(slot);
    const bool video_left = frame < frames_.size();
    if (track < 0 && !video_left && slot >= end) break;
    RawSector& s = out.emplace_back();
    if (track >= 0) {
      fill_audio_sector(s, static_cast<std::size_t>(track), slot);
      last_audio[static_cast<std::size_t>(track)] = out.size() - 1;
    } else if (video_left) {
      fill_video_sector(s, frame, index);
      last_video = out.size() - 1;
      if (++index == frames_[frame].sectors) {
        index = 0;
        ++frame;
      }
    } else {
      set_subheader(s, {options_.file_number, 0, submode::kForm2, 0});
    }
  }
  mark_ends(out, last_audio, last_video);
  // Sync, address and the error codes last: the codes cover the subheader.
  for (std::size_t i = 0; i < out.size(); ++i) {
    finish_mode2_sector(out[i], static_cast<std::uint32_t>(options_.start_lba + i));
  }
  return out;
}

void Interleaver::mark_ends(std::vector<RawSector>& out, const std::vector<std::size_t>& last_audio,
                            std::size_t last_video) const {
  if (last_video != kNone) set_submode_bits(out[last_video], submode::kEndOfRecord);
  switch (options_.end_of_file) {
    case EndOfFileMark::LastAudioSector:
      for (std::size_t i : last_audio) {
        if (i != kNone) set_submode_bits(out[i], submode::kEndOfFile);
      }
      break;
    case EndOfFileMark::LastSector:
      if (!out.empty()) set_submode_bits(out.back(), submode::kEndOfFile);
      break;
    case EndOfFileMark::None: break;
  }
}

std::vector<RawSector> interleave_audio(const InterleaveOptions& options,
                                        std::vector<AudioTrack> tracks, InterleaveError* error) {
  Interleaver interleaver(options, std::move(tracks));
  if (error) *error = interleaver.error();
  return interleaver.finish();
}

}  // namespace psx::authoring
