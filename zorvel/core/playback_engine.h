// The playback engine: one worker thread per run that reads the stream's sectors in
// order, decodes every audio sector at once into the wave queue, gathers each frame's
// movie sectors and, when a frame is complete, shows it, waits for its moment, or drops
// it. "Smooth" paces by the device's playing position, otherwise by the queued count.
// A run without an index builds one and completes it at the end of the stream.
//
// Threads: the owner's thread calls start, stop, the seek calls and set_smooth; the
// playback thread owns the stream source, the frame buffer and the wave queue while it
// runs; the device's callback thread only decrements the queued count. Flags crossing
// threads are atomics. The owner reads the source (single frames) only when stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/frame_gatherer.h"
#include "zorvel/core/pacing.h"
#include "zorvel/core/picture.h"
#include "platform/audio/wave_ring.h"
#include "zorvel/core/stream_source.h"

namespace psx::zorvel {

// What the front end hears from a run, always on the playback thread; a window front end
// posts these to its own thread.
class PlaybackEvents {
 public:
  virtual ~PlaybackEvents() = default;
  // An error box captioned "Zorvel" (the wave device could not be opened).
  virtual void error_message(const std::string& text) = 0;
  // The wave device could not be opened: the stream must be closed before the run ends.
  virtual void close_stream() = 0;
  // Playing (Play shows the pause image, "Copy" grayed) or not any more.
  virtual void playing_changed(bool playing) = 0;
  // The seek bar's thumb follows the frame being played.
  virtual void seek_position(std::uint32_t frame) = 0;
  // A run without an index reached the end: the seek bar covers 0 .. frames - 1.
  virtual void index_completed(std::uint32_t frames) = 0;
  // The run is over (end of the stream, or stopped); the thread ends right after.
  virtual void run_ended(bool end_of_stream) = 0;
};

struct PlaybackStats {
  std::uint32_t frames_shown = 0;
  std::uint32_t audio_sectors = 0;  // queued in the last run
};

class PlaybackEngine {
 public:
  PlaybackEngine(StreamSource& source, const FrameDecoder& decoder, PictureTarget& target,
                 platform::WaveOpener opener, PlaybackEvents& events);
  ~PlaybackEngine();
  PlaybackEngine(const PlaybackEngine&) = delete;
  PlaybackEngine& operator=(const PlaybackEngine&) = delete;

  // For the stream just opened; only while stopped.
  void set_geometry(const PictureGeometry& geometry) { geometry_ = geometry; }
  void reset_dropped() { dropped_.store(0); }

  // Starts a run on its thread; nothing when one is running or no stream is open.
  void start();
  // Asks the run to stop and waits for its thread without a time limit.
  void stop();
  // Waits for a run to end by itself (end of the stream).
  void wait();
  bool running() const { return running_.load(std::memory_order_acquire); }

  // Seek bar while playing: the end of tracking asks for a frame, which is read once the
  // current frame is complete; any other notification only stops the thumb's updates.
  void request_seek(std::uint32_t frame);
  void set_dragging() { dragging_.store(true, std::memory_order_release); }
  // Takes effect at the next frame.
  void set_smooth(bool on) { smooth_.store(on, std::memory_order_release); }
  bool smooth() const { return smooth_.load(std::memory_order_acquire); }

  // For the Info box: frames dropped since the stream was opened; audio samples played
  // between the two most recently shown frames (Smooth only).
  std::uint32_t dropped_frames() const { return dropped_.load(std::memory_order_acquire); }
  std::uint32_t last_interval() const { return last_interval_.load(std::memory_order_acquire); }
  PlaybackStats stats() const;
  // The device's playing position in samples; for the playback thread's own callbacks.
  std::uint32_t sound_position() const { return wave_.position(); }

 private:
  void run();
  bool keep_playing() const { return !stop_requested_.load(std::memory_order_acquire); }
  void frame_complete(const StreamClock& clock, SmoothPacer& pacer, std::uint32_t frame_time);
  void show_when_due(std::uint32_t frame_time);
  void decode_and_show();
  void finish_index(bool building, std::uint32_t run_start, std::uint32_t audio_read);

  StreamSource& source_;
  const FrameDecoder& decoder_;
  PictureTarget& target_;
  PlaybackEvents& events_;
  platform::WaveRing wave_;
  PictureGeometry geometry_;
  FrameGatherer gatherer_;  // playback thread only

  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> seek_requested_{false};
  std::atomic<std::uint32_t> seek_target_{0};
  std::atomic<bool> dragging_{false};
  std::atomic<bool> smooth_{true};
  std::atomic<std::uint32_t> dropped_{0};
  std::atomic<std::uint32_t> last_interval_{0};
  std::atomic<std::uint32_t> frames_shown_{0};
  std::atomic<std::uint32_t> audio_sectors_{0};
};

}  // namespace psx::zorvel
