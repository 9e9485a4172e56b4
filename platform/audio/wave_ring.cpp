/*
 * Decodes sound sectors into a ring of fixed buffers and hands them to a wave stream in turn.
 * Opening prepares the buffers, each queued sector or silence fills the one at write_index_, and
 * the stream's done callback lowers queued_ and wakes waiters. A caller waits for a free buffer
 * before queueing, because the slot is filled before the stream is asked to take it.
 */
#include "platform/audio/wave_ring.h"

#include <algorithm>
#include <chrono>

namespace psx::platform {
namespace {
// Buffers start 8192 values apart, although a sector fills only the first 4032.
constexpr std::size_t kValuesPerBuffer = WaveRing::kBufferBytes / 2;
// A done notification also wakes the waiters; the poll only bounds how late a stop request
// is noticed.
constexpr std::chrono::milliseconds kPoll{5};
}  // namespace

WaveRing::WaveRing(platform::WaveOpener opener)
    : opener_(std::move(opener)), memory_(kBufferCount * kValuesPerBuffer) {}

WaveRing::~WaveRing() { close(); }

platform::WaveResult WaveRing::open(std::uint32_t rate, int channels) {
  close();
  platform::PcmFormat format;
  format.sample_rate = rate;
  format.channels = static_cast<std::uint16_t>(channels);
  platform::WaveOpenResult opened =
      opener_ ? opener_(format, [this](platform::WaveBuffer&) { on_done(); }) : platform::WaveOpenResult{};
  if (opened.result != platform::WaveResult::ok) return opened.result;
  stream_ = std::move(opened.stream);
  rate_ = rate;
  channels_ = channels;
  for (int i = 0; i < kBufferCount; ++i) {
    headers_[i].set_data(memory_.data() + static_cast<std::size_t>(i) * kValuesPerBuffer,
                         xa::kPcmBytesPerSector);
    headers_[i].user = static_cast<std::uintptr_t>(i);
    stream_->prepare(headers_[i]);
  }
  queued_.store(0, std::memory_order_release);
  write_index_ = 0;
  history_.reset();
  stream_->reset();
  return platform::WaveResult::ok;
}

void WaveRing::close() {
  if (!stream_) return;
  stream_->reset();  // every queued buffer comes back done before this returns
  // Unprepare has to come before the stream is closed, since a closed stream only answers closed.
  for (auto& h : headers_) stream_->unprepare(h);
  stream_->close();
  stream_.reset();
  queued_.store(0, std::memory_order_release);
  done_.notify_all();
}

platform::WaveResult WaveRing::queue_sector(std::span<const std::uint8_t, xa::kSoundGroupsSize> groups) {
  if (!stream_) return platform::WaveResult::closed;
  std::int16_t* values = memory_.data() + static_cast<std::size_t>(write_index_) * kValuesPerBuffer;
  // The history carries over from sector to sector, so sectors must be queued in playing order;
  // queue_silence leaves it untouched.
  xa::zorvel::decode_audio_sector(groups, channels_, history_,
                                  std::span<std::int16_t, xa::kSamplesPerSector>(values,
                                                                                 xa::kSamplesPerSector));
  return hand_over();
}

platform::WaveResult WaveRing::queue_silence() {
  if (!stream_) return platform::WaveResult::closed;
  std::int16_t* values = memory_.data() + static_cast<std::size_t>(write_index_) * kValuesPerBuffer;
  std::fill(values, values + xa::kSamplesPerSector, std::int16_t{0});
  return hand_over();
}

platform::WaveResult WaveRing::hand_over() {
  // Counted before the write so that a done notification can never see the count at 0.
  queued_.fetch_add(1, std::memory_order_acq_rel);
  const platform::WaveResult r = stream_->write(headers_[write_index_]);
  // A refused write takes the count back and leaves the index, so the next call fills the same
  // slot. After success, index 7 goes on to 0.
  if (r != platform::WaveResult::ok) {
    queued_.fetch_sub(1, std::memory_order_acq_rel);
    return r;
  }
  write_index_ = (write_index_ + 1) % kBufferCount;
  return r;
}

void WaveRing::on_done() {
  queued_.fetch_sub(1, std::memory_order_acq_rel);
  { std::lock_guard lock(done_mutex_); }
  done_.notify_all();
}

std::uint32_t WaveRing::position() const {
  return stream_ ? static_cast<std::uint32_t>(stream_->position()) : 0u;
}

std::span<const std::int16_t> WaveRing::buffer_samples(int index) const {
  return {memory_.data() + static_cast<std::size_t>(index % kBufferCount) * kValuesPerBuffer,
          xa::kSamplesPerSector};
}

bool WaveRing::wait_for(const std::function<bool()>& ready, const std::function<bool()>& keep_waiting) {
  std::unique_lock lock(done_mutex_);
  // The condition is tested first, so a wait that is already satisfied returns true even when
  // keep_waiting would answer false.
  while (!ready()) {
    if (!keep_waiting()) return false;
    done_.wait_for(lock, kPoll);
  }
  return true;
}

bool WaveRing::wait_for_free_buffer(const std::function<bool()>& keep_waiting) {
  return wait_for([this] { return queued() < kBufferCount; }, keep_waiting);
}

bool WaveRing::wait_until_drained(const std::function<bool()>& keep_waiting) {
  return wait_for([this] { return queued() <= 0; }, keep_waiting);
}

}  // namespace psx::platform
