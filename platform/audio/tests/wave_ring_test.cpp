/*
 * Runs WaveRing against a capture sink on a clock that the tests move by hand, so each test
 * decides when queued buffers finish. The sink's log, the ring's counters and the decoded buffers
 * are compared with values worked out beforehand. Done notifications arrive on another thread, so
 * waiting for one means moving the clock meanwhile.
 */
#include "platform/audio/wave_ring.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"

namespace psx::platform {
namespace {

using platform::CaptureLog;
using platform::CaptureWaveOut;
using platform::ManualClock;
using platform::WaveResult;

// Bytes 0 to 15 of each 128-byte group stay 0 and the rest repeat the nibble, so 3 fills them with
// 0x33. The tests count on nibble n decoding to n * 4096.
std::array<std::uint8_t, xa::kSoundGroupsSize> groups_of(std::uint8_t nibble) {
  std::array<std::uint8_t, xa::kSoundGroupsSize> g{};
  for (int group = 0; group < 18; ++group)
    for (int i = 16; i < 128; ++i) g[group * 128 + i] = static_cast<std::uint8_t>(nibble | nibble << 4);
  return g;
}

// A queue on a capture sink driven by a test clock.
struct Rig {
  // Members are destroyed in reverse order, so the clock, whose address the opener was given,
  // outlives the ring, which closes its stream in its destructor.
  std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>();
  ManualClock clock;
  WaveRing q{CaptureWaveOut::opener(log, &clock)};
};

// Moves the test clock until `done` holds; bounded so that a fault fails instead of hanging.
template <class Pred>
bool advance_until(ManualClock& clock, Pred done) {
  for (int i = 0; i < 20000 && !done(); ++i) {
    clock.advance(1);
    // The real sleep lets the notifier thread run between steps; 20000 of them put the limit at
    // four seconds or more.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return done();
}

TEST(ZorvelWaveRing, OpensWithTheStreamFormatAndPlaysSectorsInOrder) {
  Rig rig;
  auto& [log, clock, q] = rig;
  ASSERT_EQ(q.open(18900, 1), WaveResult::ok);
  ASSERT_EQ(log->opened_formats().size(), 1u);
  EXPECT_EQ(log->opened_formats()[0].sample_rate, 18900u);
  EXPECT_EQ(log->opened_formats()[0].channels, 1);

  for (std::uint8_t n = 1; n <= 3; ++n) ASSERT_EQ(q.queue_sector(groups_of(n)), WaveResult::ok);
  EXPECT_EQ(q.queued(), 3);
  EXPECT_EQ(q.write_index(), 3);
  ASSERT_TRUE(advance_until(clock, [&] { return q.queued() == 0; }));
  // With one channel a frame is one value, so a sector counts 4032 frames; in stereo it would be
  // 2016.
  EXPECT_EQ(q.position(), 3 * 4032u);

  const std::vector<std::int16_t> played = log->samples();
  ASSERT_EQ(played.size(), 3 * xa::kSamplesPerSector);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(played[s * xa::kSamplesPerSector + 100], (s + 1) * 4096) << s;
}

TEST(ZorvelWaveRing, WriteIndexWrapsAndWaitingEndsWhenABufferIsDone) {
  Rig rig;
  auto& [log, clock, q] = rig;
  ASSERT_EQ(q.open(37800, 2), WaveResult::ok);
  for (int i = 0; i < WaveRing::kBufferCount; ++i) ASSERT_EQ(q.queue_sector(groups_of(1)), WaveResult::ok);
  EXPECT_EQ(q.queued(), 8);
  EXPECT_EQ(q.write_index(), 0);

  // A stop request ends the wait even though no buffer came back.
  EXPECT_FALSE(q.wait_for_free_buffer([] { return false; }));

  // The wait below blocks this thread, so a second one has to move the clock.
  std::thread mover([&] { advance_until(clock, [&] { return q.queued() < 8; }); });
  EXPECT_TRUE(q.wait_for_free_buffer([] { return true; }));
  mover.join();
  EXPECT_LT(q.queued(), 8);
}

TEST(ZorvelWaveRing, CloseDropsQueuedSoundAndReopeningStartsAfresh) {
  Rig rig;
  auto& [log, clock, q] = rig;
  ASSERT_EQ(q.open(37800, 2), WaveResult::ok);
  q.queue_sector(groups_of(1));
  q.queue_sector(groups_of(1));
  // Planted so that the check after reopening can tell a cleared history from an untouched one.
  q.history().left.s1 = 1234;
  q.close();
  EXPECT_FALSE(q.is_open());
  EXPECT_EQ(q.queued(), 0);
  ASSERT_EQ(q.open(37800, 2), WaveResult::ok);
  EXPECT_EQ(q.write_index(), 0);
  EXPECT_EQ(q.history().left.s1, 0);
  EXPECT_EQ(q.position(), 0u);
}

TEST(ZorvelWaveRing, SilenceAndAFailedOpen) {
  Rig rig;
  auto& [log, clock, q] = rig;
  ASSERT_EQ(q.open(37800, 2), WaveResult::ok);
  q.queue_sector(groups_of(2));
  q.queue_silence();
  EXPECT_EQ(q.buffer_samples(0)[5], 8192);
  EXPECT_EQ(q.buffer_samples(1)[5], 0);

  WaveRing failing([](const platform::PcmFormat&, platform::WaveDoneCallback) {
    return platform::WaveOpenResult{WaveResult::no_device, nullptr, "no card"};
  });
  EXPECT_EQ(failing.open(37800, 2), WaveResult::no_device);
  EXPECT_FALSE(failing.is_open());
  EXPECT_EQ(failing.queue_sector(groups_of(1)), WaveResult::closed);
}

}  // namespace
}  // namespace psx::platform
