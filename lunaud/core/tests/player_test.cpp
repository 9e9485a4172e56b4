// The player end to end: XA files made sector by sector, the capture sink as the wave
// device and a manual clock moved by the player's own 10 ms waits, so every run is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "lunaud/core/player.h"
#include "lunaud/core/texts.h"
#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"
#include "tests/recording.h"
#include "tests/xa_fixture.h"
#include "testsupport/temp_dir.h"

namespace psx::lunaud {
namespace {

using namespace testing;
using testsupport::TempDir;
using namespace std::chrono_literals;

// The player's 10 ms waits. Each moves the manual clock by 10 ms; while `hold` is set a
// wait blocks until the test releases it or the player is being stopped, so a test can act
// at the moment the queue first fills up.
class Stepper {
 public:
  // The player calls this through sleep_step, so a hold freezes whichever of its threads is
  // waiting. The loop also ends once the attached player stops playing; without that, a pause or
  // stop during a hold would wait forever for a thread stuck here.
  void step() {
    {
      std::unique_lock lock(mutex_);
      // Published under the lock and announced at once, so wait_until_held() sees the hold as soon
      // as the thread has reached it. The loop below polls every 1 ms because nothing notifies the
      // condition when playing() turns false.
      held_ = hold_;
      changed_.notify_all();
      while (hold_ && !(player_ && !player_->playing())) changed_.wait_for(lock, 1ms);
      held_ = false;
    }
    // Time moves only after the hold has ended, and outside the lock, so no audio time passes
    // while a test keeps the thread here.
    clock.advance(10);
    std::this_thread::yield();
  }
  void hold(bool on) {
    std::lock_guard lock(mutex_);
    hold_ = on;
    changed_.notify_all();
  }
  // Until the player's thread is held in a wait. Guards against a hang only; not a timing
  // check.
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return held_; });
  }
  // Has to happen before playback starts: with no player attached, only hold(false) can end a
  // hold. The pointer is not owned.
  void attach(const XaPlayer* player) {
    std::lock_guard lock(mutex_);
    player_ = player;
  }

  platform::ManualClock clock;

 private:
  // Guards held_, hold_ and player_, which the test and the player's thread both touch.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool hold_ = false;
  const XaPlayer* player_ = nullptr;
};

// The player made here keeps pointers to the stepper and the front end. Tests hold it in a local
// variable, so it is destroyed before these fixture members are.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { stepper.hold(false); }

  std::unique_ptr<XaPlayer> make_player(Settings settings = {}) {
    PlayerEnvironment env;
    // The opener gets the log that is current now, so a test that wants a fresh log replaces it
    // before making the player.
    env.open_wave = platform::CaptureWaveOut::opener(log, &stepper.clock);
    env.sleep_step = [this] { stepper.step(); };
    env.front_end = &front_end;
    auto player = std::make_unique<XaPlayer>(std::move(env), settings);
    stepper.attach(player.get());
    return player;
  }

  std::string write(const XaFixture& fx, const std::string& name = "a.xa") {
    fx.write(dir / name);
    return (dir / name).string();
  }

  // Positions the thread posted, without the 0s that opening and stopping post.
  std::vector<std::uint32_t> played_positions() const {
    std::vector<std::uint32_t> p = front_end.positions();
    p.erase(std::remove(p.begin(), p.end(), 0u), p.end());
    return p;
  }

  TempDir dir;
  Stepper stepper;
  std::shared_ptr<platform::CaptureLog> log = std::make_shared<platform::CaptureLog>();
  RecordingFrontEnd front_end;
};

// A movie sector first, so that no audio sector has number 0 among the positions.
std::vector<int> two_channel_layout(int periods) {
  // Each period is 8 sectors long: channel 0 sits at 1, 9, 17 and so on, channel 1 at 4, 12, 20
  // and so on.
  return repeat({kMovie, 0, kMovie, kMovie, 1, kMovie, kOther, kMovie}, periods);
}

TEST_F(PlayerTest, PlaysTheSelectedChannelToTheEndAndAsksToClose) {
  const XaFixture fx(two_channel_layout(20));
  for (const int channel : {0, 1}) {
    // A new log for each run keeps the first channel's samples out of the second comparison. The
    // front end is shared by both runs, so its counts add up.
    log = std::make_shared<platform::CaptureLog>();
    auto player = make_player();
    // Set before opening, because opening starts playback and nothing holds the thread here; a
    // short file could otherwise end before the flag is on.
    player->set_close_at_end(true);
    ASSERT_EQ(player->open_file(write(fx), static_cast<std::uint8_t>(channel)), PlayerError::None);
    EXPECT_EQ(player->window_title(), "Lunaud - a.xa");
    EXPECT_EQ(player->channels(), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(player->interleave(), 8u);
    // Close requests accumulate over the loop: one after channel 0, two after channel 1.
    ASSERT_TRUE(front_end.wait_for_close(channel + 1));
    // Checked straight after the request arrives, so the player has to clear its active flag
    // before it asks to close.
    EXPECT_FALSE(player->thread_active());
    EXPECT_EQ(log->samples(), fx.decoded(channel)) << channel;
    EXPECT_EQ(log->opened_formats().front().sample_rate, 37800u);
    EXPECT_EQ(log->opened_formats().front().channels, 2u);
    EXPECT_EQ(player->sectors_played(), 20u);
    // One position per played sector, then one per play-out step past the end: a step per
    // change of the queued count seen, so at most eight (fewer when done notifications
    // arrive together).
    const std::vector<std::uint32_t> expected = fx.sectors_of(channel);
    const std::vector<std::uint32_t> positions = played_positions();
    ASSERT_GE(positions.size(), expected.size());
    ASSERT_LE(positions.size(), expected.size() + 8);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), positions.begin()));
    // 20 periods of 8 make 160 sectors, numbered 0 to 159. The first play-out step posts 161, the
    // next 162, and so on.
    for (std::size_t i = expected.size(); i < positions.size(); ++i)
      EXPECT_EQ(positions[i], 161 + (i - expected.size()));
    // The next run compares from the first position on. The button images are left to pile up,
    // since the check after the loop covers both runs.
    front_end.clear_positions();
  }
  // The device was opened (pause image) and closed (play image) once per run.
  EXPECT_EQ(front_end.images(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(PlayerTest, ElapsedTimeReachesFourSecondsAfter600Sectors) {
  // One stereo channel every 8 sectors at 37800 Hz: 75 sectors, 600 read.
  const XaFixture fx(repeat({0, kMovie, kMovie, kMovie, kMovie, kMovie, kMovie, kMovie}, 75));
  auto player = make_player();
  player->set_close_at_end(true);
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  ASSERT_TRUE(front_end.wait_for_close());
  const std::vector<std::string> texts = front_end.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "00:00");
  // The play-out steps do not disturb this: even at 608 sectors the time is 76 x 252 / 4725 =
  // 4.05, still shown as 4.
  EXPECT_EQ(texts.back(), "00:04");
  // Both fields are padded with zeros, so for these short times text order is time order.
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
  // At least, not exactly, 600: the play-out steps carry the counter on past the end of the file.
  EXPECT_GE(player->sector_counter(), 600u);
  EXPECT_GT(front_end.presents(), 0);
}

TEST_F(PlayerTest, PauseAndPlayGoOnAfterTheLastSectorRead) {
  const XaFixture fx(two_channel_layout(30));
  auto player = make_player();
  stepper.hold(true);
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  ASSERT_TRUE(stepper.wait_until_held());  // eight sectors queued
  ASSERT_EQ(player->play_pause(), PlayerError::None);
  EXPECT_FALSE(player->playing());
  const std::uint32_t paused_at = player->sector_counter();
  const std::vector<std::uint32_t> ch0 = fx.sectors_of(0);
  // The counter is one past the last sector read. The eighth sector of channel 0 is 1 + 7 x 8 =
  // 57, so playback pauses at 58.
  EXPECT_EQ(paused_at, ch0[7] + 1);
  const std::size_t heard_before = log->samples().size();
  EXPECT_LT(heard_before, 8 * xa::kSamplesPerSector);  // the queued rest was dropped

  // Released before playing again; otherwise the new run would be held as soon as it waits.
  stepper.hold(false);
  player->set_close_at_end(true);
  ASSERT_EQ(player->play_pause(), PlayerError::None);
  ASSERT_TRUE(front_end.wait_for_close());
  // The second run starts with the 9th sector, on a freshly opened device.
  const std::vector<std::int16_t> rest = fx.decoded(0, paused_at);
  const std::vector<std::int16_t> all = log->samples();
  ASSERT_EQ(all.size(), heard_before + rest.size());
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + static_cast<long>(heard_before)));
  const std::vector<std::uint32_t> positions = played_positions();
  // Eight positions come from the first run and 22 from the second. Together they name each sector
  // of the channel once, so the queued audio dropped by the pause is not read again. Later entries
  // are play-out steps.
  EXPECT_EQ(std::vector<std::uint32_t>(positions.begin(), positions.begin() + 30),
            std::vector<std::uint32_t>(ch0.begin(), ch0.end()));
  // Pausing closes the device and playing opens it again, hence two openings.
  EXPECT_EQ(log->opened_formats().size(), 2u);
}

TEST_F(PlayerTest, StopReturnsToTheFirstSector) {
  const XaFixture fx(two_channel_layout(12));
  auto player = make_player();
  stepper.hold(true);
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  ASSERT_TRUE(stepper.wait_until_held());
  // Waits for the playback thread, which leaves its hold because playing() is now false. The
  // checks below therefore see a finished run.
  player->stop();
  EXPECT_EQ(player->sector_counter(), 0u);
  EXPECT_EQ(front_end.positions().back(), 0u);
  EXPECT_EQ(front_end.texts().back(), "00:00");
  // The log keeps what was heard before the stop, so the second run is compared from this offset
  // on.
  const std::size_t heard_before = log->samples().size();

  stepper.hold(false);
  player->set_close_at_end(true);
  ASSERT_EQ(player->play_pause(), PlayerError::None);
  ASSERT_TRUE(front_end.wait_for_close());
  const std::vector<std::int16_t> all = log->samples();
  const std::vector<std::int16_t> whole = fx.decoded(0);
  ASSERT_EQ(all.size(), heard_before + whole.size());
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), all.begin() + static_cast<long>(heard_before)));
}

TEST_F(PlayerTest, SeekMovesTheFilePositionBeforeTheNextRead) {
  const XaFixture fx(two_channel_layout(40));
  const std::vector<std::uint32_t> ch0 = fx.sectors_of(0);
  auto player = make_player();
  stepper.hold(true);
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  ASSERT_TRUE(stepper.wait_until_held());
  // While playing: dragging shows the time there; letting go seeks.
  player->seek_drag(200);
  EXPECT_EQ(front_end.texts().back(), "00:01");  // 200 / 8 x 252 / 4725 = 1
  // The thread is still held, so the seek stays pending until the next read. The eight queued
  // sectors, 1 to 57, play first; 250 lies between the channel's sectors 249 and 257, so 257 comes
  // next.
  player->seek_release(250);
  player->set_close_at_end(true);
  stepper.hold(false);
  ASSERT_TRUE(front_end.wait_for_close());
  std::vector<std::uint32_t> expected(ch0.begin(), ch0.begin() + 8);
  for (const std::uint32_t s : ch0)
    if (s >= 250) expected.push_back(s);
  std::vector<std::uint32_t> positions = played_positions();
  // Cuts off the play-out steps. Had too few positions arrived, this would pad with zeros, which
  // match no expected sector, so the comparison would still fail.
  positions.resize(expected.size());
  EXPECT_EQ(positions, expected);

  // While stopped: the next run starts there.
  front_end.clear_positions();
  player->seek_release(300);
  ASSERT_EQ(player->play_pause(), PlayerError::None);
  // The close flag set for the first run still applies, so this run brings the second request.
  ASSERT_TRUE(front_end.wait_for_close(2));
  // 300 lies between 297 and 305, so the first sector played is 305.
  EXPECT_EQ(played_positions().front(), *std::lower_bound(ch0.begin(), ch0.end(), 300u));
}

TEST_F(PlayerTest, ChannelChoiceAndChannelsFoundWhilePlaying) {
  // The scan stops at the first repeat, so channel 5 is found only while playing.
  std::vector<int> layout = repeat({kMovie, 0, 1}, 12);
  for (int i = 0; i < 8; ++i) layout.insert(layout.end(), {kMovie, 0, 5, 1});
  const XaFixture mixed(layout);
  auto player = make_player();
  stepper.hold(true);
  ASSERT_EQ(player->open_file(write(mixed)), PlayerError::None);
  EXPECT_EQ(player->selected_channel(), std::optional<std::uint8_t>(0));
  // Only channels 0 and 1 are listed so far, so index 2 is refused. The same call succeeds at the
  // end of the test, once channel 5 has been added there.
  EXPECT_FALSE(player->select_channel(2));
  ASSERT_TRUE(stepper.wait_until_held());
  // The thread is held with eight sectors of channel 0 queued, the last being sector 22. Those
  // still play; the first sector of channel 1 after them is 23.
  ASSERT_TRUE(player->select_channel(1));
  player->set_close_at_end(true);
  stepper.hold(false);
  ASSERT_TRUE(front_end.wait_for_close());
  EXPECT_EQ(player->channels(), (std::vector<std::uint8_t>{0, 1, 5}));
  // Channel 5 occurs eight times from sector 38 on but is reported once, with its index in the
  // list.
  EXPECT_EQ(front_end.added(), (std::vector<std::pair<std::size_t, std::uint8_t>>{{2, 5}}));
  // Eight sectors of channel 0, then channel 1 from the next one read.
  const std::vector<std::uint32_t> ch0 = mixed.sectors_of(0), ch1 = mixed.sectors_of(1);
  std::vector<std::uint32_t> expected(ch0.begin(), ch0.begin() + 8);
  for (const std::uint32_t s : ch1)
    if (s > ch0[7]) expected.push_back(s);
  std::vector<std::uint32_t> positions = played_positions();
  positions.resize(expected.size());
  EXPECT_EQ(positions, expected);
  ASSERT_TRUE(player->select_channel(2));
  EXPECT_EQ(player->selected_channel(), std::optional<std::uint8_t>(5));
}

TEST_F(PlayerTest, MoreThanSixteenChannelsPlayWithoutTrouble) {
  std::vector<int> period;
  for (int c = 0; c < 20; ++c) period.push_back(c);
  const XaFixture fx(repeat(period, 3));
  auto player = make_player();
  player->set_close_at_end(true);
  ASSERT_EQ(player->open_file(write(fx), 18), PlayerError::None);
  // Channel 18 is beyond the list: the first listed one plays.
  EXPECT_EQ(player->selected_channel(), std::optional<std::uint8_t>(0));
  ASSERT_TRUE(front_end.wait_for_close());
  // The list stops at 16 entries, yet the interleave below still counts the full period of 20
  // sectors. Sectors of the unlisted channels are met while playing and add nothing.
  EXPECT_EQ(player->channels().size(), 16u);
  EXPECT_EQ(player->interleave(), 20u);
  EXPECT_TRUE(front_end.added().empty());
  EXPECT_EQ(log->samples(), fx.decoded(0));
}

TEST_F(PlayerTest, SingleAudioSectorPlaysOnce) {
  const XaFixture fx({kMovie, 7, kMovie});
  auto player = make_player();
  player->set_close_at_end(true);
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  // With no second sector of the channel there is no distance to measure, so the interleave stays
  // at 1.
  EXPECT_EQ(player->interleave(), 1u);
  ASSERT_TRUE(front_end.wait_for_close());
  EXPECT_EQ(log->samples(), fx.decoded(7));
  EXPECT_EQ(player->sectors_played(), 1u);
}

TEST_F(PlayerTest, FileWithoutSoundEndsItsRun) {
  const XaFixture fx({kMovie, kOther, kMovie});
  auto player = make_player();
  player->set_close_at_end(true);
  // A file without audio sectors still opens without an error; its run just reaches the end and
  // asks to close.
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  EXPECT_TRUE(player->channels().empty());
  ASSERT_TRUE(front_end.wait_for_close());
  EXPECT_TRUE(log->samples().empty());
}

// Auto follows the coding byte, while a forced rate overrides it in either direction. The channel
// count comes from the coding in each case.
TEST_F(PlayerTest, ForcedRateOpensTheDeviceAtThatRate) {
  struct Case {
    std::uint8_t coding;
    Sampling sampling;
    unsigned rate;
    unsigned channels;
  } cases[] = {
      {kStereo37800, Sampling::Auto, 37800, 2},      {kStereo18900, Sampling::Auto, 18900, 2},
      {kMono37800, Sampling::Auto, 37800, 1},        {kStereo37800, Sampling::Rate18900, 18900, 2},
      {kStereo18900, Sampling::Rate37800, 37800, 2},
  };
  for (const auto& c : cases) {
    log = std::make_shared<platform::CaptureLog>();
    const XaFixture fx(repeat({0, kMovie, kMovie, kMovie}, 4), c.coding);
    Settings settings;
    settings.sampling = c.sampling;
    auto player = make_player(settings);
    player->set_close_at_end(true);
    // The front end outlives each player in the loop, so each case waits for one request more than
    // it found.
    const int closes = front_end.closes();
    ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
    ASSERT_TRUE(front_end.wait_for_close(closes + 1));
    ASSERT_EQ(log->opened_formats().size(), 1u);
    EXPECT_EQ(log->opened_formats()[0].sample_rate, c.rate) << int(c.coding);
    EXPECT_EQ(log->opened_formats()[0].channels, c.channels) << int(c.coding);
    // The samples are the same at a forced rate: only the speed of the device changes, and nothing
    // is resampled.
    EXPECT_EQ(log->samples(), fx.decoded(0));
  }
}

TEST_F(PlayerTest, SamplingChangeTakesEffectAtTheNextOpening) {
  const XaFixture fx(two_channel_layout(12));
  auto player = make_player();
  stepper.hold(true);
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  ASSERT_TRUE(stepper.wait_until_held());
  player->set_sampling(Sampling::Rate18900);
  // The open device keeps its rate; the new one is used when the second play_pause() opens the
  // device again.
  EXPECT_EQ(player->device_rate(), 37800u);
  ASSERT_EQ(player->play_pause(), PlayerError::None);  // pause: the device closes
  stepper.hold(false);
  player->set_close_at_end(true);
  ASSERT_EQ(player->play_pause(), PlayerError::None);
  ASSERT_TRUE(front_end.wait_for_close());
  ASSERT_EQ(log->opened_formats().size(), 2u);
  EXPECT_EQ(log->opened_formats()[1].sample_rate, 18900u);
  EXPECT_TRUE(player->settings().changed);
  EXPECT_EQ(player->settings().sampling, Sampling::Rate18900);
}

TEST_F(PlayerTest, ClickChangesTheViewOnlyWhilePlaying) {
  const XaFixture fx(two_channel_layout(12));
  auto player = make_player();
  EXPECT_FALSE(player->click_view());
  stepper.hold(true);
  ASSERT_EQ(player->open_file(write(fx)), PlayerError::None);
  ASSERT_TRUE(stepper.wait_until_held());
  // The view starts at Levels, so four clicks go once round and end where they began.
  for (const View v : {View::Waveform, View::Spectrum, View::TimeOnly, View::Levels}) {
    ASSERT_TRUE(player->click_view());
    EXPECT_EQ(player->view(), v);
  }
  // Stays set although the view is back at its first value: the flag records that a change was
  // made, not a difference.
  EXPECT_TRUE(player->settings().changed);
  player->stop();
  EXPECT_FALSE(player->click_view());
  EXPECT_EQ(player->view(), View::Levels);
}

TEST_F(PlayerTest, OpeningErrorsCarryTheirMessages) {
  // The explicit length of 12 keeps the zero bytes inside the header; without it the string would
  // end after the first four letters.
  std::ofstream(dir / "wave.xa", std::ios::binary)
      << std::string("RIFF\0\0\0\0WAVE", 12) + std::string(40, '\0');
  auto player = make_player();
  const std::string missing = (dir / "none.xa").string();
  EXPECT_EQ(player->open_file(missing), PlayerError::CannotOpen);
  // The title names the file even though it could not be opened.
  EXPECT_EQ(player->window_title(), "Lunaud - none.xa");
  EXPECT_EQ(player_error_message(PlayerError::CannotOpen, missing), missing + "のオープンに失敗しました");
  const std::string wave = (dir / "wave.xa").string();
  EXPECT_EQ(player->open_file(wave), PlayerError::NotXa);
  EXPECT_EQ(player_error_message(PlayerError::NotXa, wave), wave + "はXAファイルではありません");
  const platform::Notice box = error_notice(PlayerError::NotXa, wave);
  EXPECT_EQ(box.caption, "Lunaud");
  EXPECT_EQ(box.text, wave + "はXAファイルではありません");
  EXPECT_FALSE(player->file_open());
  EXPECT_EQ(player->play_pause(), PlayerError::None);  // nothing open: nothing happens
  EXPECT_FALSE(player->playing());

  // This player has no front end and keeps the default real sleep. Its opener reports no device,
  // so the failure comes only after the file itself was accepted.
  PlayerEnvironment env;
  env.open_wave = [](const platform::PcmFormat&, platform::WaveDoneCallback) {
    return platform::WaveOpenResult{platform::WaveResult::no_device, nullptr, "none"};
  };
  XaPlayer mute(std::move(env), Settings{});
  EXPECT_EQ(mute.open_file(write(XaFixture({0, 1, 0}))), PlayerError::WaveOpenFailed);
  EXPECT_EQ(player_error_message(PlayerError::WaveOpenFailed, ""), "waveデバイスのオープンに失敗しました");
  // A failed device opening also gives up the file, so a later play_pause() finds nothing open.
  EXPECT_FALSE(mute.file_open());
  EXPECT_FALSE(mute.playing());
}

}  // namespace
}  // namespace psx::lunaud
