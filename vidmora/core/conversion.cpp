/*
 * Converts a movie to an output file through a ring of slots, each carrying one output frame.
 * Frame i uses slot i % count, whose state goes Free, Filling, Filled, Decoding, Decoded and back
 * to Free; the thread that moved it on owns the contents and works on them outside ring_mutex_.
 * Work that depends on the frame before stays on one thread: choosing, gathering and resampling on
 * the reader, patching and sound output on the run thread. start() prepares the shared state
 * before it creates threads, and stop() or finish() joins the run thread and closes the file.
 */
#include "vidmora/core/conversion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "vidmora/core/messages.h"

namespace psx::vidmora {

Conversion::Conversion(MovieInput& input, const MovieAnalysis& analysis, OutputPicture& picture,
                       FrontEnd& front)
    : input_(input), analysis_(analysis), picture_(picture), front_(front) {}

Conversion::~Conversion() { stop(); }

// False for an input without a size or when memory runs out; in the latter case both vectors are
// emptied again, so no half-built ring remains.
bool Conversion::make_slots(std::size_t count, int workers) {
  const int width = input_.width(), height = input_.height();
  if (width <= 0 || height <= 0) return false;
  try {
    const MmxKernels& kernels = settings_.kernels ? *settings_.kernels : mmx_kernels();
    slots_.clear();
    staging_.clear();
    slots_.resize(count);
    for (Slot& s : slots_) {
      s.decoder = std::make_unique<FrameDecoder>(width, height, settings_.path, settings_.mode, kernels);
      s.decoder->set_gamma(gamma_);
      s.picture = std::make_unique<OutputPicture>(picture_.width(), picture_.height());
      // Room for the largest gathered frame, so that the assign in fill() need not allocate during
      // the run.
      s.frame.reserve(kFrameBufferSize);
    }
    for (int w = 0; w < workers; ++w)
      staging_.push_back(std::make_unique<OutputPicture>(picture_.width(), picture_.height()));
    gather_buffer_.assign(kFrameBufferSize, 0);
  } catch (const std::bad_alloc&) {
    slots_.clear();
    staging_.clear();
    return false;
  }
  return true;
}

int Conversion::start(const std::filesystem::path& avi_path, const ConversionSettings& settings) {
  // Joins an earlier run before its slots and settings are replaced. It also clears write_failed_
  // and cancel_ through close_file().
  stop();
  settings_ = settings;
  int threads =
      settings.threads > 0 ? settings.threads : static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency() may answer 0, and without a worker the run thread would wait for ever.
  // With 8 processors and a setting of 0 there are 8 workers and 10 slots.
  threads = std::max(threads, 1);
  settings_.threads = threads;
  gamma_ = make_gamma_table(settings.gamma);
  // Every worker holds a slot, the reader fills one ahead and the run thread writes one.
  if (!make_slots(static_cast<std::size_t>(threads + 2), threads)) {
    front_.notify(error_notice(text::kBufferCreateFailed));
    return -1;
  }
  if (avi_.open(avi_path, front_, settings.output) != 0) return -1;
  timing_ = output_timing(analysis_, settings.mode, settings.frame_rate_setting);
  // Sound samples per output frame and channel: at 15 frames a second 44100 / 15 = 2940, and 0 for
  // a movie without sound.
  const int samples = analysis_.audio.present() ? 44100 / timing_.frame_rate : 0;
  if (avi_.create_streams(picture_, timing_.frame_rate, timing_.output_frames, analysis_.audio, samples,
                          settings.avi, front_) != 0)
    return -1;

  scaler_ = std::make_unique<PictureScaler>(input_.width(), input_.height(), settings.size, picture_.width(),
                                            picture_.height());
  chooser_ = std::make_unique<FrameChooser>(analysis_, timing_);
  history_ = AdpcmHistory{};
  sound_.reset();
  gathered_bytes_ = 0;
  carry_ = Tile{};
  samples_written_ = 0;
  table_mismatch_ = false;
  next_decode_ = 0;
  awaited_ = -1;
  stop_helpers_ = false;
  cancel_ = false;
  // Set before the run thread exists; a very short run could otherwise clear it in run() before it
  // was set here.
  running_ = true;
  finished_ = false;
  current_index_ = 0;
  frames_written_ = 0;
  speed_ = settings.speed;
  if (analysis_.audio.present()) {
    // The fetch runs inside produce(), so on the reader thread, which is also the one that gathers
    // pictures from input_. history_ carries the ADPCM state from one sector to the next, and a
    // sector that cannot be read answers 0.
    sound_ =
        std::make_unique<SoundResampler>(analysis_.audio, timing_.frame_rate, input_.total_sectors(),
                                         [this](std::int32_t n, DecodedAudio& out) {
                                           RawSector sector;
                                           if (input_.read_sector_at(n, sector) != 0) return 0;
                                           return decode_audio_sector(sector, analysis_.audio.channel,
                                                                      analysis_.audio.file, history_, out);
                                         });
    for (Slot& slot : slots_)
      slot.sound.assign(static_cast<std::size_t>(sound_->samples_per_frame() * sound_->channels()), 0);
  }
  avi_.plan_pictures(timing_.output_frames, sound_ ? sound_->samples_per_frame() : 0);
  // thread_ is created last, so when a creation throws there are at most helpers to join and no
  // run thread is left behind.
  try {
    reader_ = std::thread([this] { read_loop(); });
    for (int t = 0; t < threads; ++t)
      workers_.emplace_back(
          [this, &staging = *staging_[static_cast<std::size_t>(t)]] { decode_loop(staging); });
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    join_helpers();
    running_ = false;
    front_.notify(error_notice(text::kCreateThreadFailed));
    close_file();
    return -1;
  }
  return 0;
}

int Conversion::stop() {
  if (thread_.joinable()) {
    // The run thread sees this between two frames, so the frame in hand is still written. A second
    // call finds nothing to join and only passes through close_file().
    if (!finished_) cancel_ = true;
    thread_.join();
  }
  cancel_ = false;
  return close_file();
}

// Does not cancel: called early, it blocks until the last frame is written or a write fails.
int Conversion::finish() {
  if (thread_.joinable()) thread_.join();
  return close_file();
}

int Conversion::close_file() {
  if (table_mismatch_.exchange(false) && !analysis_.cache_file.empty()) {
    std::error_code ec;
    std::filesystem::remove(analysis_.cache_file, ec);
  }
  const bool was_open = avi_.is_open();
  // close() stands first so that it runs even after a failed write; swapping the operands would
  // leave the file open.
  const bool complete = avi_.close() && !write_failed_;
  write_failed_ = false;
  // With no file open there is nothing to report, so stop() after finish() does not notify the
  // same failure twice.
  if (!was_open || complete) return 0;
  front_.notify(error_notice(text::kAviFileWrite));
  return -1;
}

// Waits while the caller holds the picture lock, which pauses the run between frames. The caller
// must therefore not hold that lock across stop() or finish(), or the join never ends.
bool Conversion::cancelled() {
  std::lock_guard lock(picture_lock_);
  return cancel_.load();
}

// Each thread passes its own `applied`, so the priority is set only when the wanted speed has
// changed for that thread.
void Conversion::follow_speed(ConvSpeed& applied) {
  const ConvSpeed wanted = speed_.load();
  if (wanted != applied) {
    apply_thread_priority(wanted);
    applied = wanted;
  }
}

void Conversion::run() {
  apply_thread_priority(settings_.speed);
  write_loop();
  bool was_cancelled;
  {
    std::lock_guard lock(picture_lock_);
    was_cancelled = cancel_.load();
    finished_ = !was_cancelled && !write_failed_;
    running_ = false;
  }
  // Also reached after a failed write, but not after a cancel, when the caller is already waiting
  // in stop(). This call is made on the run thread, which cannot join itself, so finish() has to
  // be called from another thread.
  if (!was_cancelled) front_.conversion_done();
}

void Conversion::fill(Slot& slot) {
  const std::int32_t movie_frame = chooser_->next();
  slot.current_index = chooser_->current_index();
  input_.seek_sector(analysis_.start_at(movie_frame));
  const GatherResult g = gather_frame(input_, FrameBuffer(gather_buffer_.data(), kFrameBufferSize));
  // Every frame after the first starts on a video sector of the movie the table was made
  // from; anything else means the table (from a cache) describes another file.
  if (std::min(movie_frame, analysis_.frame_count - 1) > 0 && (g.code != 1 || g.skipped > 0))
    table_mismatch_ = true;
  // A frame that cannot be gathered decodes from what the buffer still holds.
  gathered_bytes_ = g.code == 1 ? g.bytes : std::max(gathered_bytes_, g.bytes);
  // A copy, because the next frame is gathered into the same buffer while a worker decodes this
  // one. If a gather fails after 3000 bytes and the frame before had 8000, the larger count is
  // kept and 8000 bytes are copied.
  slot.frame.assign(gather_buffer_.begin(),
                    gather_buffer_.begin() + static_cast<std::ptrdiff_t>(gathered_bytes_));
  // Called once per output frame, in order, because the resampler continues from where the last
  // portion ended.
  if (sound_) sound_->produce(slot.sound);
}

void Conversion::decode(Slot& slot, OutputPicture& staging) {
  // Decoded as if no macroblock came before; write() patches in the one that did.
  FrameDecoder& d = *slot.decoder;
  OutputPicture& picture = *slot.picture;
  // The slot's decoder last worked on a frame one whole ring earlier, so the tile it still holds
  // is not that of the preceding frame.
  d.set_carried_tile(Tile{});
  if (scaler_->copies(picture)) {
    // The colour conversion writes the picture itself. The patching works on the 32-bit
    // frame, so a frame whose first macroblocks fail is decoded into that as well.
    // Macroblocks go down columns, and storing them straight into a slot the run thread has
    // just read made each store wait on that thread's core (up to twice the decoding time);
    // the worker's own picture and one sequential copy cost far less.
    d.decode_frame(slot.frame, {staging.row(0), -static_cast<std::ptrdiff_t>(staging.stride()),
                                staging.width(), staging.height()});
    if (d.leading_failures() == 0) {
      picture = staging;
      return;
    }
  }
  d.decode_frame(slot.frame);
  scaler_->convert(d.pixels(), d.stride(), picture);
}

void Conversion::write(std::int64_t index, Slot& slot) {
  FrameDecoder& d = *slot.decoder;
  const int failed_first = d.leading_failures();
  if (failed_first > 0) {
    // With 3 leading failures macroblocks 0, 1 and 2 receive the carried tile. This relies on
    // decode() having left such a frame in the decoder's 32-bit buffer; the picture is then
    // converted again as a whole.
    for (int m = 0; m < failed_first; ++m) d.place_tile(m, carry_);
    scaler_->convert(d.pixels(), d.stride(), *slot.picture);
  }
  // When every macroblock failed, the tile of an earlier frame stays and is carried on to the next
  // one.
  if (failed_first < d.macroblock_count()) carry_ = d.carried_tile();
  if (settings_.display) {
    std::lock_guard lock(picture_lock_);
    picture_ = *slot.picture;
  }
  current_index_ = slot.current_index;
  bool written = avi_.write_picture(index, *slot.picture, slot.placed) == platform::AviResult::ok;
  if (sound_ && written) {
    written = avi_.write_sound(samples_written_, slot.sound, sound_->samples_per_frame()) ==
              platform::AviResult::ok;
    // Counts samples per channel: a stereo pair adds one.
    samples_written_ += sound_->samples_per_frame();
  }
  if (!written) {
    write_failed_ = true;
    return;
  }
  frames_written_ = index + 1;
  front_.picture_changed();
}

void Conversion::read_loop() {
  ConvSpeed applied = settings_.speed;
  apply_thread_priority(applied);
  const auto count = static_cast<std::int64_t>(slots_.size());
  for (std::int64_t i = 0; i < timing_.output_frames; ++i) {
    Slot& slot = slots_[static_cast<std::size_t>(i % count)];
    {
      std::unique_lock lock(ring_mutex_);
      // With 10 slots frame 23 needs slot 3, so the reader waits here until frame 13 has been
      // written.
      slot_freed_.wait(lock, [&] { return stop_helpers_ || slot.state == SlotState::Free; });
      if (stop_helpers_) return;
      slot.state = SlotState::Filling;
    }
    fill(slot);
    {
      std::lock_guard lock(ring_mutex_);
      // Index and state change together under the lock, since the workers test both before they
      // claim a slot.
      slot.index = i;
      slot.state = SlotState::Filled;
    }
    slot_filled_.notify_one();
    follow_speed(applied);
  }
}

void Conversion::decode_loop(OutputPicture& staging) {
  ConvSpeed applied = settings_.speed;
  apply_thread_priority(applied);
  const auto count = static_cast<std::int64_t>(slots_.size());
  for (;;) {
    Slot* slot;
    {
      std::unique_lock lock(ring_mutex_);
      const auto ready = [&] {
        const Slot& s = slots_[static_cast<std::size_t>(next_decode_ % count)];
        return s.state == SlotState::Filled && s.index == next_decode_;
      };
      slot_filled_.wait(lock,
                        [&] { return stop_helpers_ || next_decode_ >= timing_.output_frames || ready(); });
      if (stop_helpers_ || next_decode_ >= timing_.output_frames) {
        slot_filled_.notify_all();  // the others see the end too
        return;
      }
      slot = &slots_[static_cast<std::size_t>(next_decode_ % count)];
      // Claiming the slot and advancing next_decode_ under one lock gives each frame to exactly
      // one worker, in output order.
      slot->state = SlotState::Decoding;
      // Drops the answer left by the slot's earlier frame; write() would otherwise hand it on as
      // this picture's.
      slot->placed.reset();
      ++next_decode_;
      // The wake-up this worker took may have been meant for the next slot as well.
      if (next_decode_ < timing_.output_frames && ready()) slot_filled_.notify_one();
    }
    decode(*slot, staging);
    // A picture that takes macroblocks from the frame before is finished by the run thread.
    bool place = avi_.places_pictures() && slot->decoder->leading_failures() == 0;
    if (place) {
      std::lock_guard lock(ring_mutex_);
      place = awaited_ != slot->index;
    }
    // Must come before the state becomes Decoded, because from then on the run thread reads
    // `placed` and may free the slot.
    if (place) slot->placed = avi_.try_place_picture(slot->index, *slot->picture);
    {
      std::lock_guard lock(ring_mutex_);
      slot->state = SlotState::Decoded;
    }
    slot_decoded_.notify_one();
    follow_speed(applied);
  }
}

void Conversion::join_helpers() {
  {
    std::lock_guard lock(ring_mutex_);
    // Set under the mutex so that a helper cannot test its condition, miss the notification and
    // then sleep for good.
    stop_helpers_ = true;
  }
  slot_freed_.notify_all();
  slot_filled_.notify_all();
  if (reader_.joinable()) reader_.join();
  for (auto& w : workers_)
    if (w.joinable()) w.join();
  workers_.clear();
}

void Conversion::write_loop() {
  ConvSpeed applied = settings_.speed;
  const auto count = static_cast<std::int64_t>(slots_.size());
  for (std::int64_t i = 0; i < timing_.output_frames; ++i) {
    if (cancelled()) break;
    Slot& slot = slots_[static_cast<std::size_t>(i % count)];
    {
      std::unique_lock lock(ring_mutex_);
      awaited_ = i;
      // Needs no stop test: during a run only this thread stops the helpers, in join_helpers()
      // below, so frame i still arrives.
      slot_decoded_.wait(lock, [&] { return slot.state == SlotState::Decoded && slot.index == i; });
      awaited_ = -1;
    }
    write(i, slot);
    if (write_failed_) break;
    {
      std::lock_guard lock(ring_mutex_);
      slot.state = SlotState::Free;
    }
    slot_freed_.notify_one();
    follow_speed(applied);
  }
  // Reached after the last frame, a cancel and a failed write alike, so no helper outlives the run
  // thread.
  join_helpers();
}

}  // namespace psx::vidmora
