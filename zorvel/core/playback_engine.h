// The playback engine: one worker thread per run that reads the stream's sectors in
// order, decodes every audio sector at once into the wave queue, gathers each frame's
// movie sectors and, when a frame is complete, shows it, waits for its moment, or drops
// it. "Smooth" paces by the device's playing position, otherwise by the queued count.
// A run without an index builds one and completes it at the end of the stream.
//
// Threads: the owner's thread calls start, stop, the seek calls and set_smooth; the
// playback thread owns the stream source, the frame buffer and the wave queue while it
// runs, and tells the FrontEnd what happens (posts only); the device's callback thread
// only decrements the queued count. Flags crossing threads are atomics. The owner reads
// the source (single frames) only when stopped.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/audio/wave_ring.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/frame_gatherer.h"
#include "zorvel/core/front_end.h"
#include "zorvel/core/pacing.h"
#include "zorvel/core/picture.h"
#include "zorvel/core/stream_source.h"

namespace psx::zorvel {

struct PlaybackStats {
  std::uint32_t frames_shown = 0;
  std::uint32_t audio_sectors = 0;  // queued in the last run
};

class PlaybackEngine {
 public:
  // `close_stream` runs on the playback thread when the wave device does not open: the
  // stream cannot be played, and the owner closes it before the run ends.
  PlaybackEngine(StreamSource& source, const FrameDecoder& decoder, PictureTarget& target,
                 platform::WaveOpener opener, FrontEnd& front_end, std::function<void()> close_stream);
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
  FrontEnd& front_end_;
  std::function<void()> close_stream_;
  platform::WaveRing wave_;
  PictureGeometry geometry_;
  FrameGatherer gatherer_;  // playback thread only

  std::thread thread_;
  // Wakes the wait for a frame's moment when stop() is asked; guards nothing else.
  std::mutex wake_mutex_;
  std::condition_variable wake_;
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
