// Runs with SDL_AUDIODRIVER=dummy (set by CTest), which plays in real time without sound
// hardware. Only one dummy device can be open at a time, so the cases open one after another.
#include "platform/audio/sdl_wave_out.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace psx::platform {
namespace {

using namespace std::chrono_literals;

class SdlWaveOutTest : public ::testing::TestWithParam<PcmFormat> {};

TEST_P(SdlWaveOutTest, PlaysBuffersAndCountsTheStreamsOwnSamples) {
  const PcmFormat format = GetParam();
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  auto opened = open_sdl_wave_out(format, [&](WaveBuffer&) {
    std::lock_guard lock(mutex);
    ++done;
    changed.notify_all();
  });
  ASSERT_EQ(opened.result, WaveResult::ok) << opened.detail;
  WaveOut& out = *opened.stream;

  const std::size_t frames_per_buffer = format.sample_rate / 20;  // 50 ms
  std::vector<std::int16_t> pcm(frames_per_buffer * format.channels * 3, 1000);
  std::array<WaveBuffer, 3> buffers;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    buffers[i].set_data(pcm.data() + i * frames_per_buffer * format.channels,
                        frames_per_buffer * format.block_align());
    ASSERT_EQ(out.prepare(buffers[i]), WaveResult::ok);
    ASSERT_EQ(out.write(buffers[i]), WaveResult::ok);
  }
  {
    std::unique_lock lock(mutex);  // the limit only keeps a broken driver from hanging the run
    ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return done == 3; }));
  }
  for (auto& b : buffers) EXPECT_TRUE(b.done());
  // Between pulls the position is interpolated; it settles on exactly what was written.
  const std::uint64_t total = 3 * frames_per_buffer;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (out.position() < total && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(out.position(), total);

  EXPECT_EQ(out.pause(), WaveResult::ok);
  EXPECT_EQ(out.write(buffers[0]), WaveResult::ok);
  EXPECT_EQ(out.reset(), WaveResult::ok);
  EXPECT_TRUE(buffers[0].done());
  EXPECT_EQ(out.position(), 0u);
  for (auto& b : buffers) EXPECT_EQ(out.unprepare(b), WaveResult::ok);
  out.close();
  EXPECT_EQ(done, 4);
}

INSTANTIATE_TEST_SUITE_P(Rates, SdlWaveOutTest,
                         ::testing::Values(PcmFormat{37800, 2, 16}, PcmFormat{18900, 1, 16},
                                           PcmFormat{44100, 2, 16}));

TEST(SdlWaveOutOpen, MissingDriverIsAResultNotACrash) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  const std::string restore = saved != nullptr ? saved : "";
  setenv("SDL_AUDIODRIVER", "psx-no-such-driver", 1);
  auto opened = open_sdl_wave_out(PcmFormat{37800, 2, 16}, {});
  if (saved != nullptr) {
    setenv("SDL_AUDIODRIVER", restore.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  EXPECT_EQ(opened.result, WaveResult::no_device);
  EXPECT_EQ(opened.stream, nullptr);
  EXPECT_FALSE(opened.detail.empty());
}

// The players open and close their device on a thread of their own: nothing SDL keeps for
// that thread may outlive it (LeakSanitizer reports it at exit in the sanitizer build).
TEST(SdlWaveOutOpen, AThreadOfItsOwnLeavesNothingBehind) {
  for (int run = 0; run < 2; ++run) {
    std::thread([] {
      auto opened = open_sdl_wave_out(PcmFormat{37800, 2, 16}, {});
      ASSERT_EQ(opened.result, WaveResult::ok) << opened.detail;
      opened.stream->close();
    }).join();
  }
}

TEST(SdlWaveOutOpen, RefusesEightBitFormats) {
  EXPECT_EQ(open_sdl_wave_out(PcmFormat{37800, 2, 8}, {}).result, WaveResult::bad_format);
}

}  // namespace
}  // namespace psx::platform
