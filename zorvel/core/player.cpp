/*
 * Ties the stream source, the decoder, the window bitmap and the playback engine together behind
 * the window's commands. open() prepares all of them while no run is active and then may start
 * one. Stills are read and decoded on the caller's thread by show_frame, which refuses during a
 * run because the source then belongs to the playback thread.
 */
#include "zorvel/core/player.h"

#include "zorvel/core/messages.h"

namespace psx::zorvel {

Player::Player(FrontEnd& front_end, platform::WaveOpener opener, AspiCdReader* aspi, DecoderKind decoder,
               ZorvelSettings settings)
    : front_end_(front_end),
      settings_(std::move(settings)),
      decoder_(decoder),
      source_(aspi),
      target_(bitmap_, [this] { front_end_.picture_changed(); }),
      // The playback thread owns the source while it runs, so it may close it.
      engine_(source_, decoder_, routed_, std::move(opener), front_end_,
              [this] { source_.close(settings_.tmp_erase); }),
      still_(kFrameBufferSize) {
  engine_.set_smooth(settings_.smooth);
}

Player::~Player() { close(); }

OpenError Player::open(const std::string& path, bool play) {
  engine_.stop();
  close();
  // The previous stream is already closed here, so a failed opening leaves none open, while the
  // bitmap keeps its old picture.
  const OpenError error = source_.open(path);
  if (error != OpenError::None) {
    if (error != OpenError::TooShort) front_end_.notify(error_notice(open_error_message(error, path)));
    return error;
  }
  const ProbeResult& probe = source_.probe();
  geometry_ = PictureGeometry::from_size(probe.width, probe.height, settings_.vzoom);
  // No run is active, so nothing is drawing into the bitmap being replaced. The engine gets the
  // same geometry before it can start.
  bitmap_.create(geometry_);
  engine_.set_geometry(geometry_);
  load_or_build_index(source_, {settings_.prescan, settings_.tmp_path}, front_end_.task_host());
  source_.index().current_frame = 0;
  engine_.reset_dropped();
  // Told after the index step, since the seek bar's range depends on its result.
  front_end_.stream_opened(geometry_, source_.index());
  if (play) engine_.start();
  return OpenError::None;
}

void Player::close() {
  engine_.stop();
  // Checked after the stop, because a run whose wave device failed has closed the source itself.
  if (source_.is_open()) source_.close(settings_.tmp_erase);
}

void Player::play_button() {
  if (engine_.running()) {
    engine_.stop();
  } else if (source_.is_open()) {
    engine_.start();
  }
}

void Player::stop_button() {
  // Must come first, as show_frame does nothing during a run. Without an open stream just the
  // thumb moves.
  engine_.stop();
  front_end_.seek_position(0);
  show_frame(0);
}

void Player::seek_bar(bool end_of_tracking, std::uint32_t position) {
  // A run owns the source (it may close it on a wave failure), so ask the engine first.
  if (engine_.running()) {
    if (end_of_tracking) {
      engine_.request_seek(position);
    } else {
      engine_.set_dragging();
    }
  } else if (source_.is_open() && position != source_.index().current_frame) {
    show_frame(position);
  }
}

void Player::show_frame(std::uint32_t i) {
  if (engine_.running() || !source_.is_open()) return;
  const std::size_t n = source_.read_frame(i, still_);
  // Nothing was read, so the picture on display stays.
  if (n == 0) return;
  decode_frame(decoder_, {still_.data(), n}, geometry_, target_);
  target_.show_picture();
}

void Player::set_smooth(bool on) {
  settings_.smooth = on;
  engine_.set_smooth(on);
}

}  // namespace psx::zorvel
