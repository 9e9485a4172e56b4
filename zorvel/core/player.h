// Zorvel without its window: one open stream with its picture, index and playback engine,
// and the actions the window's buttons, seek bar and menu lead to. A windowed front end or
// the command line implements PlayerView and drives a Player from its main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/wave_out.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/picture.h"
#include "zorvel/core/playback_engine.h"
#include "zorvel/core/prescan.h"
#include "zorvel/core/settings.h"
#include "zorvel/core/stream_source.h"

namespace psx::zorvel {

// The front end. The calls marked "playback thread" come from the playback thread during a
// run (a window posts them to its own thread); the others from the thread using the Player.
class PlayerView {
 public:
  virtual ~PlayerView() = default;
  // An error box captioned "Zorvel" (either thread).
  virtual void error_message(const std::string& text) = 0;
  // The geometry and index of a stream just opened: window size, seek bar range (enabled
  // only with an index), "Info" enabled.
  virtual void stream_opened(const PictureGeometry& geometry, const FrameIndex& index) = 0;
  // The pre-scan dialog; null runs the scan without one.
  virtual ScanHost* scan_host() = 0;
  // Copy the shown part of the window bitmap to the window (either thread).
  virtual void show_picture() = 0;
  // Playback thread: Play shows the pause image and "Copy" is grayed while playing.
  virtual void playing_changed(bool playing) = 0;
  // Playback thread (and Stop): the seek bar's thumb.
  virtual void seek_position(std::uint32_t frame) = 0;
  // Playback thread: an unindexed run reached the end; the seek bar covers 0 .. frames - 1.
  virtual void index_completed(std::uint32_t frames) = 0;
  // Playback thread: the run is over (open the next dropped file, close at the end, ...).
  virtual void run_ended(bool end_of_stream) = 0;
};

class Player final : private PlaybackEvents {
 public:
  Player(PlayerView& view, platform::WaveOpener opener, AspiCdReader* aspi, DecoderKind decoder,
         ZorvelSettings settings);
  ~Player() override;

  // Opens a stream (stopping and closing the one before), sets up picture and index and,
  // with `play`, starts playing it. Errors are shown through the view, except for a
  // stream too short to probe, which fails silently.
  OpenError open(const std::string& path, bool play = true);
  bool is_open() const { return source_.is_open(); }
  void close();

  void play_button();  // play, or stop where reading stands
  void stop_button();  // stop and show frame 0
  // Seek bar notifications: `end_of_tracking` is the thumb's release.
  void seek_bar(bool end_of_tracking, std::uint32_t position);
  // Shows frame i while stopped (seek bar, Stop, return from full screen).
  void show_frame(std::uint32_t i);

  ZorvelSettings& settings() { return settings_; }
  void set_smooth(bool on);
  StreamSource& source() { return source_; }
  const PictureGeometry& geometry() const { return geometry_; }
  WindowBitmap& bitmap() { return bitmap_; }
  PlaybackEngine& engine() { return engine_; }
  const FrameDecoder& decoder() const { return decoder_; }

 private:
  // PlaybackEvents, forwarded to the view; close_stream is served here.
  void error_message(const std::string& text) override { view_.error_message(text); }
  void close_stream() override { source_.close(settings_.tmp_erase); }
  void playing_changed(bool playing) override { view_.playing_changed(playing); }
  void seek_position(std::uint32_t frame) override { view_.seek_position(frame); }
  void index_completed(std::uint32_t frames) override { view_.index_completed(frames); }
  void run_ended(bool end_of_stream) override { view_.run_ended(end_of_stream); }

  PlayerView& view_;
  ZorvelSettings settings_;
  FrameDecoder decoder_;
  StreamSource source_;
  PictureGeometry geometry_;
  WindowBitmap bitmap_;
  BitmapTarget target_;
  PlaybackEngine engine_;
  std::vector<std::uint8_t> still_;  // single-frame buffer
};

}  // namespace psx::zorvel
