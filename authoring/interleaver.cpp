/*
 * Lays video frames and XA sound tracks out on one line of numbered sector slots: each track owns
 * one slot in every period until it runs out, and video takes the rest. The constructor derives
 * the period and spacing, add_frame() fills slots until its frame is placed, and finish() lays out
 * the remaining sound. Sectors wait in held_ until no mark can still be added, then release()
 * completes them and passes them to the sink or to kept_. The slot number only grows, so frames
 * must come in display order and finish() last.
 */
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

constexpr std::uint8_t kAudioSubmode = submode::kAudio | submode::kForm2 | submode::kRealTime;

// Mode 2 sectors carry the subheader twice, four bytes apart, and the two copies must be equal.
void set_subheader(RawSector& s, const XaSubheader& subheader) {
  subheader.store(s.bytes.data() + kSubheaderOffset);
  subheader.store(s.bytes.data() + kSubheaderOffset + 4);
}

// Adds marks to both copies without clearing earlier ones. It must run before release(), because
// the error codes computed there cover these bytes.
void set_submode_bits(RawSector& s, std::uint8_t bits) {
  s.bytes[kSubheaderOffset + 2] |= bits;
  s.bytes[kSubheaderOffset + 6] |= bits;
}

// Rounds up, so one byte more than a full payload takes two sectors.
std::size_t sectors_needed(std::size_t bytes) {
  return std::max<std::size_t>(1, (bytes + kVideoPayloadSize - 1) / kVideoPayloadSize);
}

}  // namespace

const char* interleave_error_text(InterleaveError e) {
  switch (e) {
    case InterleaveError::None: return "no error";
    case InterleaveError::BadFrameRate: return "the frame rate must be a positive fraction";
    case InterleaveError::BadAudioFormat: return "audio must be 37800 or 18900 Hz";
    case InterleaveError::TooManyChannels: return "more audio channels than sectors in one interleave period";
    case InterleaveError::DuplicateChannel: return "two audio tracks share a channel number";
    case InterleaveError::EmptyFrame: return "a frame has no data";
    case InterleaveError::FrameTooLarge: return "a frame does not fit its sectors";
  }
  return "unknown error";
}

Interleaver::Interleaver(InterleaveOptions options, std::vector<AudioTrack> audio, SectorSink* sink)
    : options_(options), audio_(std::move(audio)), sink_(sink) {
  if (!options_.frame_rate.valid()) {
    error_ = InterleaveError::BadFrameRate;
    return;
  }
  // Without sound the period and spacing keep their defaults and no slot is ever owned by a track.
  if (audio_.empty()) return;
  if (!options_.audio_format.valid()) {
    error_ = InterleaveError::BadAudioFormat;
    return;
  }
  period_ = static_cast<std::uint64_t>(options_.audio_format.sector_period());
  // This limit also keeps spacing_ at 1 or more, which audio_track_at() divides by.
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
  // The first frame's sector count is known only once that frame is being added, so until then the
  // origin is 0. It stays 0 for a stream without frames.
  if (options_.audio_start == AudioStart::AfterFirstPicture && frame_count_ != 0) {
    return first_frame_sectors_;
  }
  return 0;
}

std::uint64_t Interleaver::audio_slots_before(std::size_t track, std::uint64_t slot) const {
  const std::uint64_t first = audio_origin() + track * spacing_;
  // Returning here keeps the unsigned subtraction below from wrapping.
  if (slot <= first) return 0;
  // Rounded up because the first slot itself counts: with first 0 and period 8, slot 10 gives (10
  // + 7) / 8 = 2, for slots 0 and 8. The cap stops the count when the track has run out.
  return std::min<std::uint64_t>((slot - first + period_ - 1) / period_, audio_[track].sector_count());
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
  // With three tracks in a period of 8 the spacing is 2: offset 4 belongs to track 2, while offset
  // 6 would be track 3, which does not exist, so the slot is free.
  if (within % spacing_ != 0) return -1;
  const std::uint64_t track = within / spacing_;
  // A track that has run out gives its slots up to video.
  if (track >= audio_.size() || rel / period_ >= audio_[track].sector_count()) return -1;
  return static_cast<int>(track);
}

std::size_t Interleaver::next_frame_budget() const {
  // At 15 frames per second frame 0 ends at slot 10. A long single track with period 8 owns slots
  // 0 and 8 of these, which leaves 8 for video. Ends are counted from the start of the stream, so
  // rounding does not build up over frames.
  const std::uint64_t end = options_.frame_rate.end_slot(frame_count_);
  // Before the first frame is placed, audio that follows it takes no slot.
  const std::uint64_t available = (options_.audio_start == AudioStart::AfterFirstPicture && frame_count_ == 0)
                                      ? end
                                      : video_slots_before(end);
  // Earlier frames may have used more than their share; the comparison keeps the unsigned
  // difference from wrapping, and a late frame still gets one sector.
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, available > video_sectors_ ? available - video_sectors_ : 0));
}

InterleaveError Interleaver::add_frame(std::span<const std::uint8_t> frame, std::size_t sectors) {
  // The checks come before any change of state, so a refused frame leaves the stream as it was and
  // another can be tried.
  if (error_ != InterleaveError::None) return error_;
  if (frame.empty()) return InterleaveError::EmptyFrame;
  const std::size_t needed = sectors_needed(frame.size());
  std::size_t count = sectors;
  if (count == 0) count = options_.pad_frames ? std::max(needed, next_frame_budget()) : needed;
  // The sector header stores the count in 16 bits and the frame size in 32.
  if (count < needed || count > 0xFFFF || frame.size() > 0xFFFFFFFFu) {
    return InterleaveError::FrameTooLarge;
  }
  // Both values must be set before the loop, because audio_origin() uses them to decide which
  // slots belong to sound.
  if (frame_count_++ == 0) first_frame_sectors_ = count;
  video_sectors_ += count;
  // Video takes every slot no sound sector owns until the frame is placed.
  for (std::size_t index = 0; index < count;) {
    const int track = audio_track_at(next_slot_);
    if (track >= 0) {
      place_audio_or_empty(track);
      continue;
    }
    RawSector s;
    fill_video_sector(s, frame, count, index++);
    place(std::move(s), true);
    ++next_slot_;
  }
  return InterleaveError::None;
}

// Fills the next slot with something other than video. A track of -1 gives an empty Form 2 sector,
// which keeps the following sound at its time.
void Interleaver::place_audio_or_empty(int track) {
  RawSector s;
  if (track >= 0) {
    const auto t = static_cast<std::size_t>(track);
    fill_audio_sector(s, t, next_slot_);
    // The track's offset is smaller than the period, so the division gives the index of its
    // sector.
    const bool last = (next_slot_ - audio_origin()) / period_ + 1 == audio_[t].sector_count();
    if (last && options_.end_of_file == EndOfFileMark::LastAudioSector) {
      set_submode_bits(s, submode::kEndOfFile);
    }
  } else {
    set_subheader(s, {options_.file_number, 0, submode::kForm2, 0});
  }
  place(std::move(s), false);
  ++next_slot_;
}

void Interleaver::place(RawSector&& s, bool video) {
  // A further video sector means the held one did not end the stream's video, so it can go out
  // without the end-of-record mark, along with the sound behind it.
  if (video) {
    release(held_.size());
    held_video_ = true;
  } else if (!held_video_) {
    // Only the end-of-file mark on the last sector can still come.
    release(held_.size());
  }
  held_.push_back(std::move(s));
}

void Interleaver::release(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    RawSector& s = held_[i];
    // Sync, address and the error codes last: the codes cover the subheader.
    finish_mode2_sector(s, static_cast<std::uint32_t>(options_.start_lba + sectors_out_));
    ++sectors_out_;
    if (sink_) {
      sink_->put(s);
    } else {
      kept_.push_back(s);
    }
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
  if (held_.empty()) held_video_ = false;
}

std::uint64_t Interleaver::audio_end() const {
  std::uint64_t end = 0;
  for (std::size_t t = 0; t < audio_.size(); ++t) {
    // Skipped because the count minus one would wrap. For a track with three sectors, period 8 and
    // origin 0, the end is 2 * 8 + 1 = 17.
    if (audio_[t].sector_count() == 0) continue;
    end = std::max(end, audio_origin() + t * spacing_ + (audio_[t].sector_count() - 1) * period_ + 1);
  }
  return end;
}

void Interleaver::fill_audio_sector(RawSector& s, std::size_t track, std::uint64_t slot) {
  const AudioTrack& a = audio_[track];
  set_subheader(s, {options_.file_number, a.channel, kAudioSubmode, options_.audio_format.coding()});
  const std::uint64_t index = (slot - audio_origin()) / period_;
  // An encoder is asked for its sectors in rising order, one index at a time, since the slots are
  // filled in sequence.
  if (a.encoder) {
    const XaSectorData data = a.encoder->sector(index);
    std::copy(data.begin(), data.end(), s.user_data());
  } else {
    const XaSectorData& data = a.sectors[index];
    std::copy(data.begin(), data.end(), s.user_data());
  }
}

void Interleaver::fill_video_sector(RawSector& s, std::span<const std::uint8_t> frame, std::size_t sectors,
                                    std::size_t index) const {
  set_subheader(s, {options_.file_number, options_.video_channel, video_submode(options_.video_marking), 0});
  StrSectorHeader h;
  h.status = StrSectorHeader::kStatus;
  h.type = StrSectorHeader::kTypeMdec;
  h.sector_index = static_cast<std::uint16_t>(index);
  h.sector_count = static_cast<std::uint16_t>(sectors);
  // add_frame() has already counted this frame, so the first one is numbered 1.
  h.frame_number = static_cast<std::uint32_t>(frame_count_);
  h.frame_size = static_cast<std::uint32_t>(frame.size());
  h.width = options_.width;
  h.height = options_.height;
  h.store(s.user_data());
  // The header repeats the frame's first two words (announced size, marker).
  std::copy_n(frame.begin(), std::min<std::size_t>(4, frame.size()), s.user_data() + 20);
  const std::size_t at = index * kVideoPayloadSize;
  // Padding sectors past the frame's data get the header but no payload.
  if (at < frame.size()) {
    const std::size_t n = std::min(kVideoPayloadSize, frame.size() - at);
    std::memcpy(s.bytes.data() + kVideoPayloadOffset, frame.data() + at, n);
  }
}

std::vector<RawSector> Interleaver::finish() {
  if (error_ != InterleaveError::None) return {};
  // No frame follows: the held video sector is the last.
  if (held_video_) {
    // While held_video_ is set, the front of held_ is the last video sector.
    set_submode_bits(held_.front(), submode::kEndOfRecord);
    // The newest sector stays back, since it may turn out to be the last of the stream and need
    // the end-of-file mark.
    release(held_.size() - 1);
    held_video_ = false;
  }
  const std::uint64_t end = audio_end();
  for (;;) {
    const int track = audio_track_at(next_slot_);
    // Past the last frame a free slot ends the stream only when no track has sound left; before
    // that it becomes an empty sector.
    if (track < 0 && next_slot_ >= end) break;
    place_audio_or_empty(track);
  }
  if (!held_.empty() && options_.end_of_file == EndOfFileMark::LastSector) {
    set_submode_bits(held_.back(), submode::kEndOfFile);
  }
  release(held_.size());
  // Moving leaves kept_ without the sectors, so they can be fetched only once. With a sink the
  // result is empty.
  return std::move(kept_);
}

// No frames are added, so sound starts at slot 0 and slots between the channels become empty
// sectors. Unusable options give an empty result, with the reason in `error` unless that is null.
std::vector<RawSector> interleave_audio(const InterleaveOptions& options, std::vector<AudioTrack> tracks,
                                        InterleaveError* error) {
  Interleaver interleaver(options, std::move(tracks));
  if (error) *error = interleaver.error();
  return interleaver.finish();
}

}  // namespace psx::authoring
