// The preview's playback: the movie frame that belongs to the clock's time, shown in the
// shared output picture, and the sound at the movie's own rate through the wave output in
// six buffers of one decoded sector each. One pass of the loop at a time (pass()); the
// Preview runs the passes on its thread, tests call them directly against a manual clock.
//
// Every time is measured from the first frame's sector position: the clock base set at a
// resync, the frame chosen from the clock (by index, or by sector position in the Vedud
// mode and with Variable) and the moment the sound starts, so picture and sound keep
// together whichever frame playback resumes from.
//
// Threads: open() and close() belong to the owner's thread while no pass runs; the passes
// to the loop thread. The controls (play, pause, toggle_play, slide, set_speed) and the
// figures may be called from any thread at any time: they are single atomic writes and
// reads, picked up by the next pass. picture_lock() guards the output picture, which the
// passes write and the window paints or copies.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/timing/clock.h"
#include "vidmora/core/analysis.h"
#include "vidmora/core/conversion_timing.h"
#include "vidmora/core/frame_decoder.h"
#include "vidmora/core/frame_gather.h"
#include "vidmora/core/front_end.h"
#include "vidmora/core/output_picture.h"
#include "vidmora/core/thread_priority.h"
#include "vidmora/core/xa_decoder.h"

namespace psx::vidmora {

struct PreviewSettings {
  ConvertMode mode = ConvertMode::Normal;
  int frame_rate_setting = kFrameRateAuto;
  int gamma = 100;
  SizeCorrection size;
  ConvSpeed speed = ConvSpeed::Middle;
  bool sound = true;  // "PCM"
  DecodePath path = processor_decode_path();
  const MmxKernels* kernels = nullptr;  // null: the table chosen at start
};

// The slider's notifications. Every move but Home and End pauses.
enum class SliderMove { LineLeft, LineRight, PageLeft, PageRight, Thumb, Home, End };

inline constexpr int kPreviewWaveBuffers = 6;
inline constexpr std::uint32_t kSoundFeedIntervalMs = 100;

class PreviewPlayer {
 public:
  // `input` and `analysis` stay open and unused by others while the preview lasts;
  // `picture` has the output size and belongs to the caller. A null opener plays silent.
  PreviewPlayer(MovieInput& input, const MovieAnalysis& analysis, OutputPicture& picture, FrontEnd& front,
                platform::WaveOpener opener, const platform::MillisecondClock& clock);
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;
  ~PreviewPlayer();

  // Frame buffer, frame rate and sound; paused. 0, or -1 after "Buffer can't create.". A
  // wave device that does not open is notified and the preview goes on silent.
  int open(const PreviewSettings& settings);
  // Loop thread: frame 0 into the picture, the clock to be set when play starts.
  void show_first_frame();
  // Loop thread: one round of clock, end of movie, sound feed and picture.
  void pass();
  // Stops and releases the sound; the player can be opened again.
  void close();

  void play() { paused_.store(false); }
  void pause() { paused_.store(true); }
  // The button: returns true when playing afterwards.
  bool toggle_play();
  // Returns true when paused afterwards. `thumb` is the position for Thumb.
  bool slide(SliderMove move, std::int32_t thumb = 0);
  void set_speed(ConvSpeed speed) { speed_.store(speed); }

  bool paused() const { return paused_.load(); }
  std::int32_t current_index() const { return current_.load(); }
  std::int32_t shown_index() const { return shown_.load(); }
  std::int32_t frame_count() const { return analysis_.frame_count; }
  int frame_rate() const { return frame_rate_; }
  bool has_sound() const { return wave_ != nullptr; }
  std::mutex& picture_lock() { return picture_lock_; }
  // The Copy command's bitmap (header and rows) as it is now, taken under the lock.
  std::vector<std::uint8_t> copy_picture();

 private:
  // Milliseconds from frame 0 to frame k, rounded up so that the clock then picks k.
  std::uint32_t offset_ms(std::int32_t k) const;
  std::int32_t frame_at(std::uint32_t elapsed_ms) const;
  // The audio sector that sounds with frame k.
  std::int32_t sound_sector_for(std::int32_t k);
  void resync(std::uint32_t now);
  void feed_sound();
  void show(std::int32_t k);
  void stop_sound();

  MovieInput& input_;
  const MovieAnalysis& analysis_;
  OutputPicture& picture_;
  FrontEnd& front_;
  platform::WaveOpener opener_;
  const platform::MillisecondClock& clock_;

  // Owned by the loop thread between open() and close().
  PreviewSettings settings_;
  int frame_rate_ = 0;
  bool sector_timed_ = false;
  std::int32_t origin_ = 0;  // FrameStart[0]: the sector of time zero
  std::unique_ptr<FrameDecoder> decoder_;
  std::unique_ptr<PictureScaler> scaler_;
  std::vector<std::uint8_t> frame_;
  std::size_t gathered_bytes_ = 0;
  std::uint32_t base_ = 0;  // the clock at which frame 0 would have been shown
  std::uint32_t now_ = 0;   // the clock read by the last pass
  std::uint32_t last_feed_ = 0;
  bool resync_ = true;
  bool awaiting_tick_ = false;  // a resync waits for the clock to change value
  std::uint32_t tick_seen_ = 0;
  ConvSpeed applied_speed_ = ConvSpeed::Middle;

  std::unique_ptr<platform::WaveOut> wave_;
  std::array<platform::WaveBuffer, kPreviewWaveBuffers> buffers_;
  std::array<DecodedAudio, kPreviewWaveBuffers> samples_{};
  AdpcmHistory history_;
  std::int32_t next_sound_ = 0;

  std::mutex picture_lock_;
  std::atomic<bool> paused_{true};
  std::atomic<bool> seek_{false};  // Home or End while playing: the clock is set again
  std::atomic<std::int32_t> current_{0};
  std::atomic<std::int32_t> shown_{0};
  std::atomic<ConvSpeed> speed_{ConvSpeed::Middle};
};

}  // namespace psx::vidmora
