#include "vidmora/core/preview_player.h"

#include <algorithm>
#include <new>

#include "vidmora/core/messages.h"

namespace psx::vidmora {

PreviewPlayer::PreviewPlayer(MovieInput& input, const MovieAnalysis& analysis, OutputPicture& picture,
                             FrontEnd& front, platform::WaveOpener opener,
                             const platform::MillisecondClock& clock)
    : input_(input),
      analysis_(analysis),
      picture_(picture),
      front_(front),
      opener_(std::move(opener)),
      clock_(clock) {}

PreviewPlayer::~PreviewPlayer() { close(); }

int PreviewPlayer::open(const PreviewSettings& settings) {
  close();
  settings_ = settings;
  paused_ = true;
  seek_ = false;
  resync_ = true;
  awaiting_tick_ = false;
  current_ = 0;
  shown_ = 0;
  gathered_bytes_ = 0;
  speed_ = settings.speed;
  applied_speed_ = settings.speed;
  try {
    const MmxKernels& kernels = settings.kernels ? *settings.kernels : mmx_kernels();
    decoder_ = std::make_unique<FrameDecoder>(input_.width(), input_.height(), settings.path, settings.mode,
                                              kernels);
    decoder_->set_gamma(make_gamma_table(settings.gamma));
    scaler_ = std::make_unique<PictureScaler>(input_.width(), input_.height(), settings.size,
                                              picture_.width(), picture_.height());
    frame_.assign(kFrameBufferSize, 0);
  } catch (const std::bad_alloc&) {
    decoder_.reset();
    front_.notify(error_notice(text::kBufferCreateFailed));
    return -1;
  }
  // The FrameRate setting replaces the analysed rate; Auto and Variable keep it.
  const int imposed = frame_rate_of_setting(settings.frame_rate_setting);
  frame_rate_ = imposed ? imposed : analysis_.frame_rate;
  if (frame_rate_ <= 0) frame_rate_ = 10;  // the vote's first choice; keeps the divisions sane
  sector_timed_ = settings.mode == ConvertMode::Vedud || settings.frame_rate_setting == kFrameRateVariable;
  origin_ = analysis_.start_at(0);

  const AudioTrack& track = analysis_.audio;
  if (track.present() && settings.sound && opener_) {
    history_ = AdpcmHistory{};
    platform::PcmFormat format;
    format.sample_rate = static_cast<std::uint32_t>(track.rate);
    format.channels = static_cast<std::uint16_t>(track.channels);
    format.bits_per_sample = 16;
    platform::WaveOpenResult opened = opener_(format, {});
    if (opened.result != platform::WaveResult::ok || !opened.stream) {
      front_.notify(error_notice(text::kWaveOpenFailed));
    } else {
      wave_ = std::move(opened.stream);
      for (int b = 0; b < kPreviewWaveBuffers; ++b) {
        samples_[static_cast<std::size_t>(b)].fill(0);
        platform::WaveBuffer& buffer = buffers_[static_cast<std::size_t>(b)];
        buffer.set_data(samples_[static_cast<std::size_t>(b)].data(), sizeof(DecodedAudio));
        wave_->prepare(buffer);
        buffer.mark_done();
      }
      next_sound_ = track.first;
    }
  }
  return 0;
}

std::vector<std::uint8_t> PreviewPlayer::copy_picture() {
  std::lock_guard lock(picture_lock_);
  return {picture_.bitmap().begin(), picture_.bitmap().end()};
}

void PreviewPlayer::close() {
  stop_sound();
  decoder_.reset();
  scaler_.reset();
}

void PreviewPlayer::stop_sound() {
  if (!wave_) return;
  wave_->pause();
  wave_->reset();
  for (auto& buffer : buffers_) wave_->unprepare(buffer);
  wave_->close();
  wave_.reset();
}

bool PreviewPlayer::toggle_play() {
  if (paused_.load()) {
    play();
    return true;
  }
  pause();
  return false;
}

bool PreviewPlayer::slide(SliderMove move, std::int32_t thumb) {
  const std::int32_t last = std::max(analysis_.frame_count - 1, 0);
  const bool keeps_playing = move == SliderMove::Home || move == SliderMove::End;
  // Paused before the index moves, so that a pass running now cannot put the clock's
  // frame over the chosen one.
  if (!keeps_playing) pause();
  std::int32_t k = current_.load();
  switch (move) {
    case SliderMove::LineLeft: k -= 1; break;
    case SliderMove::LineRight: k += 1; break;
    case SliderMove::PageLeft: k -= frame_rate_; break;
    case SliderMove::PageRight: k += frame_rate_; break;
    case SliderMove::Thumb: k = thumb; break;
    case SliderMove::Home: k = 0; break;
    case SliderMove::End: k = last; break;
  }
  current_.store(std::clamp(k, 0, last));
  // Playing on from the new frame needs the clock set again, or the next pass would take
  // the old time's frame back.
  if (keeps_playing && !paused_.load()) seek_.store(true);
  return paused_.load();
}

std::uint32_t PreviewPlayer::offset_ms(std::int32_t k) const {
  // Sector positions pass at 150 a second (double speed).
  const std::int64_t scaled =
      sector_timed_ ? (static_cast<std::int64_t>(analysis_.pos_at(k)) - analysis_.pos_at(0)) * 1000
                    : static_cast<std::int64_t>(k) * 1000;
  const std::int64_t per_second = sector_timed_ ? 150 : frame_rate_;
  return static_cast<std::uint32_t>(std::max<std::int64_t>(0, (scaled + per_second - 1) / per_second));
}

std::int32_t PreviewPlayer::frame_at(std::uint32_t elapsed_ms) const {
  const std::int32_t n = analysis_.frame_count;
  if (!sector_timed_)
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(elapsed_ms) * frame_rate_ / 1000, n));
  // 150 sectors a second at double speed.
  const std::int64_t target = static_cast<std::int64_t>(elapsed_ms) * 15 / 100;
  const std::int32_t origin = analysis_.pos_at(0);
  const auto& pos = analysis_.frames.pos;
  const auto end = pos.begin() + n;
  const auto it = std::find_if(pos.begin(), end, [&](std::int32_t p) { return p - origin >= target; });
  return static_cast<std::int32_t>(it - pos.begin());
}

std::int32_t PreviewPlayer::sound_sector_for(std::int32_t k) {
  // The sector whose sound spans the frame's time: the track's last one at or before the
  // frame's first sector, as the sound start counts a sector's time from its position.
  const AudioTrack& track = analysis_.audio;
  const std::int32_t start = analysis_.start_at(k);
  if (start <= track.first) return track.first;
  if (track.interval <= 0) return start <= origin_ ? track.first : input_.total_sectors();
  RawSector sector;
  for (std::int32_t s = start - 1; s >= start - track.interval && s >= track.first; --s)
    if (input_.read_sector_at(s, sector) == 0 && is_track_audio_sector(sector, track.channel, track.file))
      return s;
  // None there (or unreadable): the track's place on its grid.
  return track.first + (start - track.first) / track.interval * track.interval;
}

void PreviewPlayer::resync(std::uint32_t now) {
  const std::int32_t k = current_.load();
  base_ = now - offset_ms(k);
  // Sound is due at once: waiting out a feed interval here would leave it behind the
  // picture for the whole play.
  last_feed_ = now - kSoundFeedIntervalMs - 1;
  resync_ = false;
  if (wave_) next_sound_ = sound_sector_for(k);
}

void PreviewPlayer::show_first_frame() {
  applied_speed_ = speed_.load();
  apply_thread_priority(applied_speed_);
  // current_ is not reset here: open() set it, and a slider move made since must stand.
  show(0);
  resync_ = true;
}

void PreviewPlayer::show(std::int32_t k) {
  shown_ = k;
  input_.seek_sector(analysis_.start_at(k));
  const GatherResult g = gather_frame(input_, FrameBuffer(frame_.data(), kFrameBufferSize));
  // A frame that cannot be gathered decodes from what the buffer still holds.
  gathered_bytes_ = g.code == 1 ? g.bytes : std::max(gathered_bytes_, g.bytes);
  decoder_->decode_frame(std::span<const std::uint8_t>(frame_.data(), gathered_bytes_));
  {
    std::lock_guard lock(picture_lock_);
    scaler_->convert(decoder_->pixels(), decoder_->stride(), picture_);
  }
  front_.picture_changed();
}

void PreviewPlayer::pass() {
  const std::uint32_t now = clock_.now_ms();
  const bool paused = paused_.load();
  if (seek_.exchange(false) && !paused) {
    resync_ = true;
    if (wave_) wave_->reset();
  }
  if (paused) {
    awaiting_tick_ = false;
    if (!resync_) {
      resync_ = true;
      if (wave_) {
        wave_->pause();
        wave_->reset();  // the queued sound is dropped
      }
    }
  } else if (resync_) {
    // The clock is set on a fresh millisecond.
    if (!awaiting_tick_) {
      awaiting_tick_ = true;
      tick_seen_ = now;
      return;
    }
    if (now == tick_seen_) return;
    awaiting_tick_ = false;
    resync(now);
  } else {
    std::int32_t seen = current_.load();
    // A slider move since the load wins over the clock.
    current_.compare_exchange_strong(seen, frame_at(now - base_));
  }
  now_ = now;

  const std::int32_t last = std::max(analysis_.frame_count - 1, 0);
  if (current_.load() > last) {
    // The preview stops on its last frame and waits for the user.
    pause();
    current_ = last;
    front_.preview_paused();
  }

  if (!paused_.load() && !resync_ && wave_) feed_sound();

  const std::int32_t k = current_.load();
  if (k != shown_.load()) show(k);

  const ConvSpeed wanted = speed_.load();
  if (wanted != applied_speed_) {
    apply_thread_priority(wanted);
    applied_speed_ = wanted;
  }
}

void PreviewPlayer::feed_sound() {
  const AudioTrack& track = analysis_.audio;
  const std::int64_t sector_time = static_cast<std::int64_t>(now_ - base_) * 15 / 100;
  if (track.first - origin_ > sector_time) return;
  if (now_ - last_feed_ <= kSoundFeedIntervalMs) return;
  last_feed_ = now_;
  wave_->position();  // brings the done flags up to the device's time
  for (std::size_t b = 0; b < buffers_.size(); ++b) {
    platform::WaveBuffer& buffer = buffers_[b];
    if (!buffer.done() || next_sound_ >= input_.total_sectors()) continue;
    RawSector sector;
    const bool read = input_.read_sector_at(next_sound_, sector) == 0;
    // A track of one sector has ended after it.
    next_sound_ = track.interval > 0 ? next_sound_ + track.interval : input_.total_sectors();
    // What cannot be read or is no sector of the track sounds as silence, not as the
    // buffer's earlier sector again.
    if (!read || !decode_audio_sector(sector, track.channel, track.file, history_, samples_[b]))
      samples_[b].fill(0);
    wave_->write(buffer);
  }
}

}  // namespace psx::vidmora
