// The conversion run: every output frame's picture and its share of 44,100 Hz sound into
// the AVI output. A reader thread gathers frames and sound in output order into a ring of
// slots, worker threads (as many as asked for) decode them (each into a picture of its own,
// copied into the slot when done), and the run thread (the
// ConvertThread) writes them in order; the file is byte for byte the same whatever the
// number of workers. Where every picture goes in an uncompressed AVI file is known at the
// start, so a worker puts its picture there itself when no other picture is going in and
// the run thread is not waiting for that very frame (then the run thread writes it while
// the worker decodes on); the run thread keeps everything that depends on order: the
// sound, the chunk headers and the index.
//
// Threads: start(), stop() and finish() belong to the caller's thread. The run thread,
// the reader and the workers share the slot ring under ring_mutex_. The picture lock
// guards the shared output picture and the running/finished/cancel flags; the caller
// holds it while it paints or copies the picture.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "vidmora/core/analysis.h"
#include "vidmora/core/avi_options.h"
#include "vidmora/core/avi_output.h"
#include "vidmora/core/conversion_timing.h"
#include "vidmora/core/frame_decoder.h"
#include "vidmora/core/frame_gather.h"
#include "vidmora/core/front_end.h"
#include "vidmora/core/output_picture.h"
#include "vidmora/core/thread_priority.h"

namespace psx::vidmora {

struct ConversionSettings {
  ConvertMode mode = ConvertMode::Normal;
  int frame_rate_setting = kFrameRateAuto;
  int gamma = 100;
  SizeCorrection size;
  ConvSpeed speed = ConvSpeed::Middle;
  AviOptions avi = AviOptions::defaults();
  int threads = 0;  // decoding threads; 0: one per processor
  DecodePath path = processor_decode_path();
  const MmxKernels* kernels = nullptr;  // null: the table chosen at start
  // "ConvDisplay": without a display the shared output picture is not kept up to date.
  bool display = true;
  platform::MovieSinkFactory output;  // empty: the AVI file
};

class Conversion {
 public:
  // The input must stay open and unused by others while the run lasts; `picture` has the
  // output size and belongs to the caller, who reads it under picture_lock(). Start
  // failures are notified to `front`; the run thread tells it of pictures and the end.
  Conversion(MovieInput& input, const MovieAnalysis& analysis, OutputPicture& picture, FrontEnd& front);
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion();

  // 0 started; -1 failed after its notice.
  int start(const std::filesystem::path& avi_path, const ConversionSettings& settings);
  // Stops a run that has not finished, waits for it and completes the file. -1 when a
  // write failed: the file is removed and the failure notified (kAviFileWrite).
  int stop();
  // After FrontEnd::conversion_done: waits for the run thread and completes the file;
  // -1 as for stop(). A frame table found wrong for the movie on the way removes the
  // cache it came from.
  int finish();
  // Picked up by every thread of the run at its next frame.
  void set_speed(ConvSpeed speed) { speed_.store(speed); }

  bool running() const { return running_.load(); }
  // The run wrote every frame (not stopped, no write failed).
  bool finished() const { return finished_.load(); }
  std::int32_t current_index() const { return current_index_.load(); }
  std::int32_t frame_count() const { return analysis_.frame_count; }
  std::int64_t frames_written() const { return frames_written_.load(); }
  const OutputTiming& timing() const { return timing_; }
  std::mutex& picture_lock() { return picture_lock_; }

 private:
  enum class SlotState { Free, Filling, Filled, Decoding, Decoded };
  struct Slot {
    std::unique_ptr<FrameDecoder> decoder;
    std::unique_ptr<OutputPicture> picture;
    std::vector<std::uint8_t> frame;            // the gathered bytes this output frame decodes
    std::vector<std::int16_t> sound;            // samples_per_frame x channels
    std::optional<platform::AviResult> placed;  // what placing the picture answered, if placed
    std::int32_t current_index = 0;
    std::int64_t index = -1;
    SlotState state = SlotState::Free;
  };

  bool make_slots(std::size_t count, int workers);
  void run();
  void write_loop();
  void read_loop();
  void decode_loop(OutputPicture& staging);
  void fill(Slot& slot);
  void decode(Slot& slot, OutputPicture& staging);
  void write(std::int64_t index, Slot& slot);
  bool cancelled();
  int close_file();
  void follow_speed(ConvSpeed& applied);
  void join_helpers();

  MovieInput& input_;
  const MovieAnalysis& analysis_;
  OutputPicture& picture_;
  FrontEnd& front_;

  ConversionSettings settings_;
  OutputTiming timing_;
  GammaTable gamma_{};
  std::unique_ptr<PictureScaler> scaler_;
  AviOutput avi_;
  std::unique_ptr<FrameChooser> chooser_;
  std::unique_ptr<SoundResampler> sound_;
  AdpcmHistory history_;
  std::vector<std::uint8_t> gather_buffer_;
  std::size_t gathered_bytes_ = 0;
  Tile carry_{};
  std::int64_t samples_written_ = 0;

  std::vector<Slot> slots_;
  // One picture per worker that only that worker touches, so it stays in its core's cache.
  std::vector<std::unique_ptr<OutputPicture>> staging_;
  std::mutex ring_mutex_;
  // One waiter kind each: the reader for free slots, the workers for filled ones, the
  // run thread for decoded ones.
  std::condition_variable slot_freed_;
  std::condition_variable slot_filled_;
  std::condition_variable slot_decoded_;
  std::int64_t next_decode_ = 0;
  std::int64_t awaited_ = -1;  // the frame the run thread waits for, -1 while it writes
  bool stop_helpers_ = false;
  std::thread thread_;
  std::thread reader_;
  std::vector<std::thread> workers_;

  std::mutex picture_lock_;
  std::atomic<bool> running_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> write_failed_{false};    // set by the run thread; the run then ends
  std::atomic<bool> table_mismatch_{false};  // set by the reader; the cache goes at close
  std::atomic<ConvSpeed> speed_{ConvSpeed::Middle};
  std::atomic<std::int32_t> current_index_{0};
  std::atomic<std::int64_t> frames_written_{0};
};

}  // namespace psx::vidmora
