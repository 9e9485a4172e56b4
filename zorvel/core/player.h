// Zorvel without its window: one open stream with its picture, index and playback engine,
// and the actions the window's buttons, seek bar and menu lead to. A windowed front end or
// the command line implements FrontEnd and drives a Player from its UI thread; every
// public function here is for that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/wave_out.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/front_end.h"
#include "zorvel/core/picture.h"
#include "zorvel/core/playback_engine.h"
#include "zorvel/core/prescan.h"
#include "zorvel/core/settings.h"
#include "zorvel/core/stream_source.h"

namespace psx::zorvel {

class Player final {
 public:
  Player(FrontEnd& front_end, platform::WaveOpener opener, AspiCdReader* aspi, DecoderKind decoder,
         ZorvelSettings settings);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Opens a stream (stopping and closing the one before), sets up picture and index and,
  // with `play`, starts playing it. Errors go to the front end as notices, except for a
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

  // Where runs draw from the next start on, e.g. a full-screen surface; null returns to the
  // window bitmap. Only while stopped. Single frames shown while stopped always go to the
  // window bitmap.
  void set_picture_target(PictureTarget* target) { routed_.set(target); }

  ZorvelSettings& settings() { return settings_; }
  void set_smooth(bool on);
  StreamSource& source() { return source_; }
  const PictureGeometry& geometry() const { return geometry_; }
  WindowBitmap& bitmap() { return bitmap_; }
  PlaybackEngine& engine() { return engine_; }
  const FrameDecoder& decoder() const { return decoder_; }

 private:
  FrontEnd& front_end_;
  ZorvelSettings settings_;
  FrameDecoder decoder_;
  StreamSource source_;
  PictureGeometry geometry_;
  WindowBitmap bitmap_;
  // Hands the engine's calls to the window bitmap or to the target the window put in its place.
  class RoutedTarget final : public PictureTarget {
   public:
    explicit RoutedTarget(PictureTarget& fallback) : fallback_(fallback) {}
    void set(PictureTarget* target) { chosen_ = target; }
    PictureBuffer begin_picture() override { return current().begin_picture(); }
    void end_picture() override { current().end_picture(); }
    void show_picture() override { current().show_picture(); }

   private:
    PictureTarget& current() { return chosen_ != nullptr ? *chosen_ : fallback_; }
    PictureTarget& fallback_;
    PictureTarget* chosen_ = nullptr;  // set only while no run is active
  };

  BitmapTarget target_;
  RoutedTarget routed_{target_};
  PlaybackEngine engine_;
  std::vector<std::uint8_t> still_;  // single-frame buffer
};

}  // namespace psx::zorvel
