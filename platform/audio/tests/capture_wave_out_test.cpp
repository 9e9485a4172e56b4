/*
 * Checks the capture sink against a hand-moved clock, so positions and logged bytes can be
 * compared exactly, and once against real time. A typical case writes ramp buffers, advances the
 * clock and calls position(), which makes the sink play the elapsed time before the test looks at
 * the done flags and the log. Callbacks arrive on another thread, so a test closes or resets the
 * stream, or waits on DoneRecorder, before it relies on their count.
 */
#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace psx::platform {
namespace {

using namespace std::chrono_literals;

// Counts done notifications per buffer tag and remembers their order and thread.
struct DoneRecorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uintptr_t> order;
  std::vector<std::thread::id> threads;

  WaveDoneCallback callback() {
    // Captures the recorder itself, so the recorder must outlive the stream that holds this
    // callback.
    return [this](WaveBuffer& b) {
      std::lock_guard lock(mutex);
      order.push_back(b.user);
      threads.push_back(std::this_thread::get_id());
      changed.notify_all();
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return order.size();
  }
  // Guards against a hang only; not a timing check.
  bool wait_for_count(std::size_t n) {
    std::unique_lock lock(mutex);
    // The predicate is checked before waiting, so notifications that came earlier count too. False
    // means that fewer than n arrived in time.
    return changed.wait_for(lock, 30s, [&] { return order.size() >= n; });
  }
};

// Samples counting up from `first`, so order and completeness show in the log.
std::vector<std::int16_t> ramp(std::size_t count, int first) {
  std::vector<std::int16_t> v(count);
  // Values wrap from 32767 to 0 and stay non-negative. ramp(777, 4033) goes on where a ramp of
  // 4033 samples from 0 ended, so buffers filled in turn join into one ramp.
  for (std::size_t i = 0; i < count; ++i)
    v[i] = static_cast<std::int16_t>((first + static_cast<int>(i)) & 0x7FFF);
  return v;
}

std::vector<std::int16_t> ramp_expected(std::size_t count) { return ramp(count, 0); }

// Gives each test a manual clock, a log and a recorder. The streams are locals of the test bodies,
// so they are gone before these members are destroyed.
class CaptureWaveOutTest : public ::testing::Test {
 protected:
  std::unique_ptr<WaveOut> open(const PcmFormat& format) {
    auto opened = CaptureWaveOut::open(format, done.callback(), log, &clock);
    EXPECT_EQ(opened.result, WaveResult::ok);
    return std::move(opened.stream);
  }

  ManualClock clock;
  std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>();
  DoneRecorder done;
};

// The six buffers hold 10861 samples, which is 5430 stereo frames and one single sample. A 7 ms
// step is 264.6 frames, so buffer ends fall inside steps and 21 steps play it all.
TEST_F(CaptureWaveOutTest, PlaysEverySampleOnceInOrderWithOneCallbackPerBuffer) {
  const PcmFormat format{37800, 2, 16};
  auto out = open(format);
  // Lengths that do not line up with the clock steps; one ends mid-frame on purpose.
  const std::array<std::size_t, 6> lengths = {4032, 1, 777, 4032, 2016, 3};
  std::vector<std::vector<std::int16_t>> data;
  std::array<WaveBuffer, 6> buffers;
  int next = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    data.push_back(ramp(lengths[i], next));
    next += static_cast<int>(lengths[i]);
    buffers[i].set_data(data[i].data(), data[i].size() * 2);
    buffers[i].user = i;
    ASSERT_EQ(out->prepare(buffers[i]), WaveResult::ok);
    ASSERT_EQ(out->write(buffers[i]), WaveResult::ok);
    // The clock has not moved since the stream was opened, so nothing can have been played yet.
    EXPECT_FALSE(buffers[i].done());
  }
  for (int step = 0; step < 100 && !buffers.back().done(); ++step) {
    clock.advance(7);
    out->position();  // catches up with the clock
  }
  for (auto& b : buffers) EXPECT_TRUE(b.done());
  out->close();  // delivers what is pending

  EXPECT_EQ(log->samples(), ramp_expected(static_cast<std::size_t>(next)));
  std::vector<std::uintptr_t> expected_order(lengths.size());
  std::iota(expected_order.begin(), expected_order.end(), 0);
  EXPECT_EQ(done.order, expected_order);
  // The callback must not run on the thread that called write, position or close.
  for (auto id : done.threads) EXPECT_NE(id, std::this_thread::get_id());
}

// The players refill and rewrite buffers from the done callback.
TEST_F(CaptureWaveOutTest, CallbackMayRefillAndWriteAgain) {
  const PcmFormat format{18900, 1, 16};
  constexpr std::size_t kFrames = 512;
  constexpr int kTotalBuffers = 24;
  std::array<std::vector<std::int16_t>, 4> data;
  std::array<WaveBuffer, 4> buffers;
  std::mutex fill_mutex;
  int filled = 0;
  WaveOut* stream = nullptr;
  // Runs on the test thread for the first four buffers and in the done callback after that. The
  // lock is held across write, so buffers are queued in the order of their ramp numbers: with
  // filled at 5, the samples are 2560 to 3071.
  auto refill = [&](WaveBuffer& b) {
    std::lock_guard lock(fill_mutex);
    // Past the last buffer nothing is written, so the queue drains and the callback count ends at
    // 24.
    if (filled == kTotalBuffers) return;
    data[b.user] = ramp(kFrames, filled * static_cast<int>(kFrames));
    b.set_data(data[b.user].data(), kFrames * 2);
    ++filled;
    EXPECT_EQ(stream->write(b), WaveResult::ok);
  };
  std::atomic<int> callbacks{0};
  auto opened = CaptureWaveOut::open(
      format,
      [&](WaveBuffer& b) {
        ++callbacks;
        refill(b);
      },
      log, &clock);
  ASSERT_EQ(opened.result, WaveResult::ok);
  // Set before the first write, so a callback cannot find the pointer null.
  stream = opened.stream.get();
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].user = i;
    ASSERT_EQ(stream->prepare(buffers[i]), WaveResult::ok);
    refill(buffers[i]);
  }
  // At 5 ms a step, 12288 frames at 18900 Hz need at least 131 steps. More are normal, because the
  // callbacks run in real time and the queue may run dry between steps; the log has no gap then,
  // as idle time records nothing.
  for (int step = 0; step < 1'000'000 && callbacks < kTotalBuffers; ++step) {
    clock.advance(5);
    std::this_thread::yield();
  }
  stream->close();
  EXPECT_EQ(callbacks.load(), kTotalBuffers);
  EXPECT_EQ(log->samples(), ramp_expected(kFrames * kTotalBuffers));
}

TEST_F(CaptureWaveOutTest, ResetReturnsEveryQueuedBufferAndRewindsThePosition) {
  const PcmFormat format{37800, 1, 16};
  auto out = open(format);
  std::array<std::vector<std::int16_t>, 4> data;
  std::array<WaveBuffer, 4> buffers;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    data[i] = ramp(3780, static_cast<int>(i * 3780));  // 100 ms each
    buffers[i].set_data(data[i].data(), data[i].size() * 2);
    buffers[i].user = i;
    out->prepare(buffers[i]);
    out->write(buffers[i]);
  }
  clock.advance(150);
  // 150 ms at 37800 Hz is 5670 frames: the first buffer and half of the second.
  EXPECT_EQ(out->position(), 5670u);
  EXPECT_EQ(out->reset(), WaveResult::ok);
  // Everything is back and notified when reset returns.
  for (auto& b : buffers) {
    EXPECT_TRUE(b.done());
    EXPECT_FALSE(b.queued());
    EXPECT_EQ(out->unprepare(b), WaveResult::ok);
  }
  // One callback for the buffer that was played out and three for those that reset gave back.
  EXPECT_EQ(done.count(), 4u);
  EXPECT_EQ(out->position(), 0u);
  // The 9450 frames dropped by reset must not show up in the log.
  EXPECT_EQ(log->samples(), ramp_expected(5670));

  // The stream goes on from position 0.
  out->prepare(buffers[0]);
  out->write(buffers[0]);
  clock.advance(10);
  EXPECT_EQ(out->position(), 378u);
}

struct RateCase {
  std::uint32_t rate;
  std::uint16_t channels;
};

class CapturePositionTest : public CaptureWaveOutTest, public ::testing::WithParamInterface<RateCase> {};

// Covers one large step and ten small ones, for which the buffer of one second is long enough, so
// the queue does not run dry.
TEST_P(CapturePositionTest, PositionMovesAtTheStreamRate) {
  const auto [rate, channels] = GetParam();
  auto out = open(PcmFormat{rate, channels, 16});
  std::vector<std::int16_t> second(std::size_t{rate} * channels);  // one second
  WaveBuffer buffer(second.data(), second.size() * 2);
  out->prepare(buffer);
  out->write(buffer);
  clock.advance(250);
  EXPECT_EQ(out->position(), rate / 4);
  // Fractions of a frame per millisecond add up instead of getting lost.
  for (int i = 0; i < 10; ++i) {
    clock.advance(1);
    out->position();
  }
  EXPECT_EQ(out->position(), rate / 4 + rate / 100);
  // Each 16-bit sample is 2 bytes, so the log must hold exactly as many frames as the position
  // reports.
  EXPECT_EQ(log->bytes().size(), out->position() * channels * 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, CapturePositionTest,
                         ::testing::Values(RateCase{37800, 2}, RateCase{37800, 1}, RateCase{18900, 2},
                                           RateCase{18900, 1}, RateCase{44100, 2}));

TEST_F(CaptureWaveOutTest, PauseStopsThePositionAndRestartGoesOn) {
  auto out = open(PcmFormat{44100, 2, 16});
  std::vector<std::int16_t> second(44100 * 2);
  // The length is in bytes: 88200 bytes are 22050 stereo frames. The other buffer starts 44100
  // samples in, at the second half of the data.
  WaveBuffer first(second.data(), second.size());  // half a second
  WaveBuffer later(second.data() + second.size() / 2, second.size());
  out->prepare(first);
  out->prepare(later);
  out->write(first);
  clock.advance(100);
  EXPECT_EQ(out->pause(), WaveResult::ok);
  clock.advance(1000);
  EXPECT_EQ(out->position(), 4410u);
  EXPECT_EQ(out->write(later), WaveResult::ok);  // queued while paused
  clock.advance(1000);
  EXPECT_EQ(out->position(), 4410u);
  EXPECT_EQ(log->bytes().size(), 4410u * 4);
  EXPECT_EQ(out->restart(), WaveResult::ok);
  clock.advance(100);
  // 4410 frames from before the pause and 4410 after it; the two paused seconds add nothing.
  EXPECT_EQ(out->position(), 8820u);
}

// A device that runs dry plays nothing meanwhile; the position does not catch up later.
TEST_F(CaptureWaveOutTest, IdleTimeIsNotBanked) {
  auto out = open(PcmFormat{18900, 1, 16});
  std::vector<std::int16_t> tenth(1890);
  WaveBuffer a(tenth.data(), tenth.size() * 2);
  WaveBuffer b(tenth.data(), tenth.size() * 2);
  out->prepare(a);
  out->prepare(b);
  out->write(a);
  clock.advance(1000);
  // The buffer lasts 100 ms, so the other 900 ms pass with an empty queue.
  EXPECT_EQ(out->position(), 1890u);
  out->write(b);
  clock.advance(50);
  // Had the idle 900 ms been kept, the second buffer would have been played out by now instead of
  // standing at its middle.
  EXPECT_EQ(out->position(), 1890u + 945u);
  EXPECT_FALSE(b.done());
}

TEST_F(CaptureWaveOutTest, MisuseIsAnsweredWithResults) {
  auto out = open(PcmFormat{37800, 2, 16});
  std::vector<std::int16_t> data(64);
  WaveBuffer buffer(data.data(), data.size() * 2);
  EXPECT_EQ(out->write(buffer), WaveResult::not_prepared);
  out->prepare(buffer);
  EXPECT_EQ(out->write(buffer), WaveResult::ok);
  // The clock stands still here, so the buffer is surely still queued for this call and the next.
  EXPECT_EQ(out->write(buffer), WaveResult::still_playing);
  EXPECT_EQ(out->unprepare(buffer), WaveResult::still_playing);
  WaveBuffer no_data(nullptr, 16);
  out->prepare(no_data);
  EXPECT_EQ(out->write(no_data), WaveResult::invalid_argument);
  out->close();
  EXPECT_TRUE(buffer.done());  // close returns what was queued
  EXPECT_EQ(out->write(buffer), WaveResult::closed);
  EXPECT_EQ(out->pause(), WaveResult::closed);
  EXPECT_EQ(out->reset(), WaveResult::closed);
  out->close();  // twice is harmless
}

TEST(CaptureWaveOutOpen, RefusesWhatNoDeviceCouldPlay) {
  // Each format breaks one condition: 8-bit samples, three channels, a rate of zero.
  for (const PcmFormat& format : {PcmFormat{37800, 2, 8}, PcmFormat{37800, 3, 16}, PcmFormat{0, 2, 16}}) {
    auto opened = CaptureWaveOut::open(format, {}, nullptr);
    EXPECT_EQ(opened.result, WaveResult::bad_format);
    EXPECT_EQ(opened.stream, nullptr);
    // The discarding opener does not go through open(), so its refusal is checked separately.
    EXPECT_EQ(CaptureWaveOut::discarding_opener()(format, {}).result, WaveResult::bad_format);
  }
}

// The muted players' sink: it keeps nothing, yet plays at the stream's rate and hands every
// buffer back, as the players' pacing needs.
TEST_F(CaptureWaveOutTest, TheDiscardingSinkPlaysAtTheRate) {
  auto opened = CaptureWaveOut::discarding_opener(&clock)(PcmFormat{18900, 1, 16}, done.callback());
  ASSERT_EQ(opened.result, WaveResult::ok);
  std::vector<std::int16_t> samples = ramp(1890, 0);
  WaveBuffer buffer;
  buffer.set_data(samples.data(), samples.size() * 2);
  ASSERT_EQ(opened.stream->prepare(buffer), WaveResult::ok);
  ASSERT_EQ(opened.stream->write(buffer), WaveResult::ok);
  clock.advance(50);
  EXPECT_EQ(opened.stream->position(), 945u);
  EXPECT_FALSE(buffer.done());
  clock.advance(50);
  EXPECT_EQ(opened.stream->position(), 1890u);
  // The done flag may be set before the notification is delivered on its own thread, so the
  // callback has to be waited for.
  EXPECT_TRUE(done.wait_for_count(1));
  opened.stream->close();
}

// Real time: no clock is driven by the test, the sink's own thread plays.
TEST(CaptureWaveOutRealTime, PlaysEverythingAndReportsIt) {
  auto log = std::make_shared<CaptureLog>();
  DoneRecorder done;
  const PcmFormat format{44100, 2, 16};
  auto opened = CaptureWaveOut::open(format, done.callback(), log);
  ASSERT_EQ(opened.result, WaveResult::ok);
  auto& out = *opened.stream;
  // Each 50 ms buffer is 2205 stereo frames, or 4410 samples.
  const std::vector<std::int16_t> data = ramp(3 * 2205 * 2, 0);  // three 50 ms buffers
  std::array<WaveBuffer, 3> buffers;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].set_data(data.data() + i * 4410, 4410 * 2);
    out.prepare(buffers[i]);
    out.write(buffers[i]);
  }
  // The test does not call position() until all three callbacks are in, so the playing up to here
  // is driven by the sink's pump thread.
  ASSERT_TRUE(done.wait_for_count(3));
  EXPECT_EQ(out.position(), 3u * 2205);
  EXPECT_EQ(log->samples(), data);
  ASSERT_EQ(log->opened_formats().size(), 1u);
  EXPECT_EQ(log->opened_formats()[0].sample_rate, 44100u);
}

}  // namespace
}  // namespace psx::platform
