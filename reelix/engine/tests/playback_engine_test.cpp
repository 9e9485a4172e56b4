/*
 * Plays authored movies through a PlaybackEngine and checks what reaches the shell, the picture
 * buffer and the sound device. Every test but the last runs on an EngineRig, whose clock is moved
 * by hand: rig.add() queues an entry, the next idle() opens it, play() reads ahead, and step() or
 * play_through() lets time pass. Expected pictures come from picture_of(), which decodes the same
 * file without the engine. The movies of movie_150() and movie_30() are shared between tests and
 * stay unchanged, so a test that alters sectors builds its own MovieFile.
 */
#include "reelix/engine/playback_engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "reelix/engine/tests/engine_rig.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix {
namespace {

using testing::author_sectors;
using testing::EngineRig;
using testing::MovieShape;
using testing::TempDir;

// Holds a movie twice, as sectors in memory and as a file in its own directory. A change to
// sectors has no effect on the file until rewrite() is called.
struct MovieFile {
  // Members are built in the order declared, and the initializer of path uses both dir and
  // sectors, so path has to stay last.
  TempDir dir{"reelix-engine"};
  std::vector<RawSector> sectors;
  std::string path;
  explicit MovieFile(const MovieShape& shape, const std::string& name = "MOVIE.STR")
      : sectors(author_sectors(shape)), path(testing::write_movie(dir, name, sectors)) {}
  // Writes to MOVIE.STR whatever name the constructor was given, and path follows the new file.
  void rewrite() { path = testing::write_movie(dir, "MOVIE.STR", sectors); }
  // Gives the last frame a number that the sound cannot account for: the count is unknown.
  void make_count_unknown() {
    // Taken before the loop starts: once one sector carries 5000, the highest number would be 5000
    // and the other sectors of the last frame would no longer match.
    const std::uint32_t last = last_frame_number();
    for (RawSector& s : sectors)
      if (is_video_sector(s) && s.str_header().frame_number == last) {
        // The header is changed as a copy, so it has no effect until store() writes it back into
        // the sector.
        StrSectorHeader h = s.str_header();
        h.frame_number = 5000;
        h.store(s.user_data());
      }
    rewrite();
  }
  // Gives the highest frame number in a video sector, or 0 when the movie has none.
  std::uint32_t last_frame_number() const {
    std::uint32_t n = 0;
    for (const RawSector& s : sectors)
      if (is_video_sector(s)) n = std::max(n, s.str_header().frame_number);
    return n;
  }
};

// Built on first use and then shared by the tests that call it, so the movie is authored once. It
// is const because a change would leak from one test into the next.
const MovieFile& movie_150() {  // 10 s at 15 frames per second
  static const MovieFile m({.width = 32, .height = 32, .frames = 150});
  return m;
}
const MovieFile& movie_30() {
  static const MovieFile m({.width = 32, .height = 32, .frames = 30});
  return m;
}

// The picture frame `k` decodes to on its own.
std::vector<std::uint8_t> picture_of(const std::string& path, std::uint32_t k) {
  // The source hands out frames in order, so frames 0 to k are read one after another into the
  // same buffer and the last one read is the one decoded.
  MovieSource source;
  EXPECT_EQ(source.open(path, 0, 0), SourceError::kNone);
  std::vector<std::uint8_t> frame(1 << 18);
  std::size_t size = 0;
  for (std::uint32_t i = 0; i <= k; ++i) size = source.read_frame(frame);
  PicturePipeline p;
  p.set_picture_size(source.picture_header().width, source.picture_header().height);
  // The length handed over is a multiple of four, 13 to 16 bytes beyond the frame: a size of 2001
  // gives 2017 / 4 * 4 = 2016. The sum must stay within the 262144 bytes of the buffer.
  p.decode_frame(std::span(frame).first((size + 16) / 4 * 4));
  return {p.bitmap().begin(), p.bitmap().end()};
}

// Returns a copy, so a picture taken now can still be compared after the engine has decoded
// another one.
std::vector<std::uint8_t> shown(const EngineRig& rig) {
  return {rig.engine->pipeline().bitmap().begin(), rig.engine->pipeline().bitmap().end()};
}

// Adding an entry opens nothing by itself; the first idle() does that and leaves the movie stopped
// on frame 0. The second idle() returns false, which tells the caller that there is no work left.
TEST(PlaybackEngine, OpenShowsTheFirstFrameTotalTimeAndSlider) {
  EngineRig rig;
  rig.add(movie_150().path);
  EXPECT_TRUE(rig.engine->idle(false));  // opens the current entry
  ASSERT_TRUE(rig.engine->loaded());
  EXPECT_FALSE(rig.engine->playing());
  EXPECT_EQ(rig.shell.status[2], " 0:10");  // 150 x 3000 / (15 x 2990) = 10.03 s
  // The slider runs from 0, so 150 frames end at 149.
  EXPECT_EQ(rig.shell.slider_last, 149);
  EXPECT_TRUE(rig.shell.slider_enabled);
  EXPECT_EQ(rig.shell.picture.width, 32);
  EXPECT_EQ(rig.shell.buffer.width, 32);
  EXPECT_EQ(rig.shell.repaints, 1);
  // The exact period is 66.89 ms and the fraction is dropped.
  EXPECT_EQ(rig.engine->timer_period(), 66u);  // 3000 x 1000 / 44850
  EXPECT_EQ(rig.shell.opened, std::vector<std::string>{movie_150().path});
  EXPECT_EQ(shown(rig), picture_of(movie_150().path, 0));
  EXPECT_FALSE(rig.engine->idle(false));  // loaded, stopped, nothing to do
}

// A frame_count() of 0 stands for unknown. The limit is then 60000 frames, and the slider is
// disabled although its range is set to match. Playing brings the limit down to the 30 frames the
// file really holds.
TEST(PlaybackEngine, UnknownFrameCountGivesTheLimitAndNoSlider) {
  MovieFile m({.width = 32, .height = 32, .frames = 30});
  m.make_count_unknown();
  EngineRig rig;
  rig.add(m.path);
  rig.engine->idle(false);
  ASSERT_TRUE(rig.engine->loaded());
  EXPECT_EQ(rig.engine->frame_count(), 0u);
  EXPECT_EQ(rig.engine->frame_limit(), 60000u);
  EXPECT_EQ(rig.shell.slider_last, 59999);
  EXPECT_FALSE(rig.shell.slider_enabled);

  // Played, the source runs dry at its last frame and the movie ends there.
  rig.engine->play();
  rig.play_through();
  EXPECT_FALSE(rig.engine->playing());
  EXPECT_EQ(rig.engine->frame_limit(), 30u);
}

// A natural end does more than stop: the position returns to 0, frame 0 is decoded and shown
// again, and the time text and slider follow it. The slider is disabled while playing and enabled
// again afterwards.
TEST(PlaybackEngine, PlayingToTheEndStopsAtTheFirstFrame) {
  EngineRig rig;
  rig.add(movie_150().path);
  rig.engine->idle(false);
  rig.engine->play();
  EXPECT_TRUE(rig.engine->playing());
  EXPECT_FALSE(rig.shell.slider_enabled);
  EXPECT_EQ(rig.engine->frames_read(), 8u);  // read ahead before the clock starts
  rig.play_through();
  EXPECT_FALSE(rig.engine->playing());
  EXPECT_TRUE(rig.engine->ended());
  EXPECT_TRUE(rig.engine->loaded());  // a one-entry Playlist stays at frame 0
  EXPECT_EQ(rig.engine->frames_shown(), 0u);
  EXPECT_EQ(shown(rig), picture_of(movie_150().path, 0));
  EXPECT_EQ(rig.shell.status[1], " 0: 0");
  EXPECT_EQ(rig.shell.slider_position, 0);
  EXPECT_TRUE(rig.shell.slider_enabled);
  EXPECT_TRUE(rig.shell.messages.empty());  // no drop count on the first end
  EXPECT_FALSE(rig.engine->idle(false));
}

// Plays the same movie twice for each step length, because the count of dropped frames is given
// from the second end on. A frame lasts 66.9 ms, so steps of 10 ms meet every frame, while steps
// of 200 ms pass over about two of every three.
TEST(PlaybackEngine, TheSecondNaturalEndCountsTheFramesNotShown) {
  struct Case {
    std::uint64_t step_ms;
    bool drops;
  };
  for (const Case c : {Case{10, false}, Case{200, true}}) {
    EngineRig rig;
    rig.add(movie_150().path);
    rig.engine->idle(false);
    rig.engine->play();
    rig.play_through(c.step_ms);
    ASSERT_TRUE(rig.engine->ended());
    // Taken between the two runs, so that the difference below counts the repaints of the second
    // run alone.
    const int repaints = rig.shell.repaints;
    rig.engine->play();
    rig.play_through(c.step_ms);
    ASSERT_EQ(rig.shell.messages.size(), 1u);
    // Frame 0 was on screen before playing started, and stopping shows it again; every
    // other frame of the 150 read and not shown is a drop.
    const int shown_frames = rig.shell.repaints - repaints - 1;
    // With 10 ms steps there are 150 repaints, 149 of them new frames, and 150 - 149 - 1 = 0. The
    // message is sent for 0 drops as well.
    const int expected = 150 - shown_frames - 1;
    EXPECT_EQ(rig.shell.messages[0], "Drop Frame " + std::to_string(expected));
    EXPECT_EQ(expected == 0, !c.drops) << c.step_ms;
    if (!c.drops) {
      EXPECT_EQ(shown_frames, 149);
    }
  }
}

// 30 frames last about 2007 ms, so after 2500 ms the second round is some 490 ms old, near frame
// 7. A position below 15 therefore shows that counting began again.
TEST(PlaybackEngine, LoopRestartsAtTheFirstFrame) {
  EngineRig rig;
  rig.add(movie_30().path);
  rig.engine->loop = true;
  rig.engine->idle(false);
  rig.engine->play();
  for (int i = 0; i < 250; ++i) rig.step(10);  // 2.5 s of a 2 s movie
  EXPECT_TRUE(rig.engine->playing());
  EXPECT_FALSE(rig.engine->ended());
  EXPECT_LT(rig.engine->frames_shown(), 15u);
  EXPECT_GT(rig.engine->frames_shown(), 0u);
}

// Pins the limit from both sides. At frame 22 of 30 there are 8 left, so play() goes back to frame
// 0 without playing and clears auto_play and close_at_end. At frame 20 there are exactly 10 left,
// and play() starts from there.
TEST(PlaybackEngine, PlayWithFewerThanTenFramesLeftRewinds) {
  EngineRig rig;
  rig.add(movie_30().path);
  rig.engine->idle(false);
  // Set after the idle() that opened the movie, since opening with auto_play set would start
  // playing at once.
  rig.engine->auto_play = true;
  rig.engine->close_at_end = true;
  rig.engine->seek(22);  // 8 frames left
  EXPECT_EQ(rig.engine->frames_shown(), 22u);
  EXPECT_EQ(shown(rig), picture_of(movie_30().path, 22));
  rig.engine->play();
  EXPECT_FALSE(rig.engine->playing());
  EXPECT_EQ(rig.engine->frames_shown(), 0u);
  EXPECT_FALSE(rig.engine->auto_play);
  EXPECT_FALSE(rig.engine->close_at_end);
  EXPECT_EQ(shown(rig), picture_of(movie_30().path, 0));

  rig.engine->seek(20);  // 10 left: plays from there
  rig.engine->play();
  EXPECT_TRUE(rig.engine->playing());
  rig.step(1);
  EXPECT_EQ(rig.engine->frames_shown(), 20u);  // frame 20 is already on screen
  EXPECT_EQ(shown(rig), picture_of(movie_30().path, 20));
  // Brings the time played to about 71 ms, past the 66.9 ms of one frame and short of two, so
  // frame 21 is due.
  rig.step(70);
  EXPECT_EQ(shown(rig), picture_of(movie_30().path, 21));
}

// Time spent in pause must not count as movie time, neither for the picture nor for the sound.
TEST(PlaybackEngine, ResumingContinuesFromTheFrameDueAtThePause) {
  EngineRig rig;
  rig.add(movie_150().path);
  rig.engine->idle(false);
  rig.engine->play();
  for (int i = 0; i < 100; ++i) rig.step(10);  // 1 s: frame 14 is due
  const std::uint32_t before = rig.engine->frames_shown();
  const auto picture = shown(rig);
  rig.engine->toggle_pause();
  ASSERT_TRUE(rig.engine->paused());
  const std::size_t sound_before = rig.sound->bytes().size();
  for (int i = 0; i < 50; ++i) rig.step(100);  // 5 s of pause
  EXPECT_EQ(rig.engine->frames_shown(), before);
  EXPECT_EQ(shown(rig), picture);
  EXPECT_EQ(rig.sound->bytes().size(), sound_before);  // the device is paused too
  rig.engine->toggle_pause();
  // Without the pause, 1020 ms have been played, and frame 15 is due from 1003 ms. Had the 5 s of
  // pause counted, the frame due would be near 90.
  rig.step(10);
  rig.step(10);
  EXPECT_LE(rig.engine->frames_shown(), before + 1);
  EXPECT_EQ(shown(rig), picture_of(movie_150().path, 15));
}

// Compares what the device played with the movie's sound sectors decoded one after another by the
// XA decoder. The run of 1.5 s stops short of the 2 s movie, so the device is still open when the
// samples are taken.
TEST(PlaybackEngine, SoundIsTheMoviesSoundInOrder) {
  EngineRig rig;
  rig.add(movie_30().path);
  rig.engine->idle(false);
  rig.engine->play();
  ASSERT_TRUE(rig.engine->audio_open());
  ASSERT_EQ(rig.sound->opened_formats().size(), 1u);
  EXPECT_EQ(rig.sound->opened_formats()[0].sample_rate, 37800u);
  EXPECT_EQ(rig.sound->opened_formats()[0].channels, 2);
  for (int i = 0; i < 150; ++i) rig.step(10);

  std::vector<std::int16_t> expected;
  // Declared outside the loop because XA sound is ADPCM: each sector is decoded from the last
  // samples of the one before, and a fresh state per sector would give other values.
  xa::DecoderState state;
  std::array<std::int16_t, xa::kSamplesPerSector> pcm;
  for (const RawSector& s : movie_30().sectors)
    if (is_audio_sector(s)) {
      xa::decode_sector(s.bytes, true, state, pcm);
      expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
  const auto played = rig.sound->samples();
  // 1.5 s have passed: that much has played, and it is the movie's sound from its start.
  EXPECT_NEAR(static_cast<double>(played.size()), 1.5 * 37800 * 2, 37800 * 2 * 0.05);
  // Checked before the comparison because std::equal is given no end for expected and would read
  // past it if more had been played.
  ASSERT_LE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
  rig.play_through();
  EXPECT_FALSE(rig.engine->audio_open());
}

// Covers a whole unattended run: an entry is opened, played to its end and released, then the next
// one follows. An entry that cannot be opened is taken out of the Playlist and the walk goes on,
// so it appears neither in opened nor among the releases.
TEST(PlaybackEngine, ThePlaylistIsWalkedAndTheWindowClosedAfterTheLast) {
  const MovieFile second({.width = 32, .height = 32, .frames = 15}, "SECOND.STR");
  EngineRig rig;
  rig.add(movie_30().path);
  rig.add("/nonexistent/MISSING.STR");
  rig.add(second.path);
  rig.engine->auto_play = true;
  rig.engine->close_at_end = true;
  // The two movies need about 3 s together; the limit of 1000 steps, or 10 s, keeps a run that
  // never asks for closing from hanging the test.
  for (int i = 0; i < 1000 && !rig.shell.close_requested; ++i) rig.step(10);
  EXPECT_TRUE(rig.shell.close_requested);
  EXPECT_FALSE(rig.engine->loaded());
  EXPECT_EQ(rig.shell.opened, (std::vector<std::string>{movie_30().path, second.path}));
  EXPECT_EQ(rig.engine->playlist().size(), 2u);  // the entry that failed to open is gone
  EXPECT_EQ(rig.shell.releases, 2);
}

TEST(PlaybackEngine, WithoutCloseTheLastEntryStaysLoaded) {
  EngineRig rig;
  rig.add(movie_30().path);
  rig.add(movie_30().path);
  rig.engine->idle(false);
  rig.engine->play();  // more than one entry: playing goes on through the Playlist
  EXPECT_TRUE(rig.engine->auto_play);
  // 6 s are enough for both movies of 2 s each, with time left over to show that nothing more
  // happens after the last one.
  for (int i = 0; i < 600; ++i) rig.step(10);
  EXPECT_EQ(rig.engine->current_index(), 1);
  EXPECT_TRUE(rig.engine->loaded());
  EXPECT_FALSE(rig.engine->playing());
  EXPECT_FALSE(rig.shell.close_requested);
  // Stepping back closes the movie at once, but the entry before it is opened by the next idle().
  rig.engine->previous_entry();
  EXPECT_FALSE(rig.engine->loaded());
  rig.engine->idle(false);
  EXPECT_EQ(rig.engine->opened_index(), 0);
}

// A width field of 0 and one of 700 are both passed over, and the size is then worked out from the
// first frame, giving 64 x 48. When that frame cannot be decoded either, the size falls back to
// 320 x 224.
TEST(PlaybackEngine, GuessesAPictureSizeTheMovieDoesNotGive) {
  struct Case {
    std::uint16_t width_field;
    bool broken_first_frame;
    int width, height;
  };
  for (const Case c : {Case{0, false, 64, 48}, Case{700, false, 64, 48}, Case{0, true, 320, 224}}) {
    MovieFile m({.width = 64, .height = 48, .frames = 12});
    bool first = true;
    for (RawSector& s : m.sectors)
      if (is_video_sector(s)) {
        StrSectorHeader h = s.str_header();
        h.width = c.width_field;
        h.store(s.user_data());
        // Spoils just the first video sector, and so the first frame, while the width field is
        // replaced in every video sector.
        if (first && c.broken_first_frame) s.bytes[kVideoPayloadOffset + 6] = 9;  // version 9
        first = false;
      }
    m.rewrite();
    EngineRig rig;
    rig.add(m.path);
    rig.engine->idle(false);
    ASSERT_TRUE(rig.engine->loaded());
    EXPECT_EQ(rig.engine->picture_header().width, c.width);
    EXPECT_EQ(rig.engine->picture_header().height, c.height);
  }
}

// The override gives 89700 / 3000 = 29.9 frames per second, so the period is 33.4 ms cut to 33,
// and 150 frames last 5.02 s, shown as 5. Closing and opening the same entry brings back the rate
// of the movie itself.
TEST(PlaybackEngine, FrameRateOverrideLastsUntilTheNextOpen) {
  EngineRig rig;
  rig.add(movie_150().path);
  rig.engine->idle(false);
  rig.engine->set_frame_rate(89700, 3000);  // "30 fps"
  EXPECT_EQ(rig.engine->timer_period(), 33u);
  EXPECT_EQ(rig.engine->time_text(static_cast<std::uint32_t>(150 * 3000 / 89700.0)), " 0: 5");
  rig.engine->play();
  EXPECT_EQ(rig.timer->period(), 33u);
  rig.engine->stop_command();
  EXPECT_EQ(rig.shell.status[2], " 0: 5");
  rig.engine->close_movie();
  rig.engine->idle(false);
  EXPECT_EQ(rig.engine->timer_period(), 66u);
}

// A disc file whose reads can be held up, to catch the timer inside a slot.
class HeldCdFile final : public CdFile {
 public:
  struct Control {
    std::mutex m;
    std::condition_variable changed;
    // hold is set by the test to stop reads; held is set by a read that has stopped. Both are
    // guarded by m once two threads are running.
    bool hold = false, held = false;
  };
  HeldCdFile(const std::vector<RawSector>& sectors, Control& c) : sectors_(sectors), c_(c) {}
  bool open(std::string_view) override { return open_ = true; }
  // A closed file has size 0, so every seek on it fails.
  bool seek(std::uint32_t sector) override { return sector < size() ? (position_ = sector, true) : false; }
  std::uint32_t read(std::span<std::uint8_t> buffer, std::uint32_t n) override {
    {
      // The lock is let go before the sectors are copied; it covers the two flags and nothing
      // else. With hold unset a read passes straight through, which is what opening and reading
      // ahead rely on.
      std::unique_lock lock(c_.m);
      if (c_.hold) {
        c_.held = true;
        c_.changed.notify_all();
        c_.changed.wait(lock, [&] { return !c_.hold; });
      }
    }
    for (std::uint32_t i = 0; i < n; ++i)
      std::copy(sectors_[position_ + i].bytes.begin(), sectors_[position_ + i].bytes.end(),
                buffer.begin() + i * kRawSectorSize);
    position_ += n;
    return n;
  }
  std::uint32_t size() const override { return open_ ? static_cast<std::uint32_t>(sectors_.size()) : 0; }
  void close() override { open_ = false; }
  void raw_block_size(bool) override {}

 private:
  const std::vector<RawSector>& sectors_;
  Control& c_;
  bool open_ = false;
  std::uint32_t position_ = 0;
};

TEST(PlaybackEngine, ASlotBeingFilledIsNotShown) {
  // 27 sectors a frame (5 frames per second): every frame read refills the ring from the drive.
  const auto sectors =
      author_sectors({.width = 32, .height = 32, .rate = {150, 27}, .frames = 12, .audio = std::nullopt});
  // Declared before the rig, so it is destroyed after the engine and the HeldCdFile that refers to
  // it.
  HeldCdFile::Control control;
  EngineRig rig(false,
                [&]() -> std::unique_ptr<CdFile> { return std::make_unique<HeldCdFile>(sectors, control); });
  rig.add("\\MOVIE\\SLOW.STR");
  rig.engine->idle(false);
  ASSERT_TRUE(rig.engine->loaded());
  ASSERT_EQ(rig.engine->source().kind(), SourceKind::kRawCdFile);
  rig.engine->play();
  ASSERT_EQ(rig.engine->frames_read(), 8u);

  // Set before the thread is created, so the thread sees it without taking the lock.
  control.hold = true;
  std::thread timer([&] { rig.engine->tick(); });  // reads frame 8 into slot 8, held halfway
  {
    std::unique_lock lock(control.m);
    // Waits until the read has really stopped; moving the clock earlier could let idle() run
    // before the slot was being filled.
    control.changed.wait(lock, [&] { return control.held; });
  }
  // 1700 / 200.7 = 8.47, so frame 8 is the one due, and its slot is the one held.
  rig.clock.advance(1700);  // frame 8 is due (every 200.7 ms a frame)
  const auto before = std::vector<std::uint8_t>(rig.engine->pipeline().bitmap().begin(),
                                                rig.engine->pipeline().bitmap().end());
  EXPECT_TRUE(rig.engine->idle(false));
  EXPECT_EQ(rig.engine->frames_shown(), 0u);  // skipped, not waited for
  EXPECT_TRUE(std::equal(before.begin(), before.end(), rig.engine->pipeline().bitmap().begin()));
  {
    std::lock_guard lock(control.m);
    control.hold = false;
  }
  control.changed.notify_all();
  // The slot is complete once tick() has returned, so joining first makes the result of the next
  // idle() certain.
  timer.join();
  rig.engine->idle(false);
  // The position goes up by one for the picture shown, although the clock has passed eight frames.
  EXPECT_EQ(rig.engine->frames_shown(), 1u);
  rig.engine->stop_command();
}

// The next-due time is the first millisecond at which idle() shows the next frame or the
// next whole second: one millisecond earlier it has nothing to do.
TEST(PlaybackEngineNextDue, WakesExactlyWhenTheNextFrameOrSecondIsDue) {
  EngineRig rig;
  rig.add(movie_150().path);
  rig.engine->idle(false);
  rig.engine->play();
  rig.engine->idle(false);
  // Either a repaint or a new time text counts as work done, since next_due() covers both.
  const auto seen = [&] { return std::make_pair(rig.shell.repaints, rig.shell.status[1]); };
  int seconds_seen = 0;
  for (int i = 0; i < 40; ++i) {
    const auto due = rig.engine->next_due();
    ASSERT_TRUE(due) << i;
    // A due time of 0 would make the step below wrap round to a huge unsigned number.
    ASSERT_GT(due->count(), 0) << i;
    const auto before = seen();
    // Stops one millisecond early, where nothing may change yet; the single millisecond after it
    // must bring the change.
    rig.step(static_cast<std::uint64_t>(due->count()) - 1);
    ASSERT_EQ(seen(), before) << i;
    rig.step(1);
    ASSERT_NE(seen(), before) << i;
    seconds_seen += seen().second != before.second;
  }
  EXPECT_GT(rig.engine->frames_shown(), 30u);
  // Forty wake-ups at 66.9 ms a frame last more than 2 s and less than 3 s, so seconds 1 and 2 go
  // by.
  EXPECT_EQ(seconds_seen, 2);

  rig.engine->toggle_pause();
  EXPECT_FALSE(rig.engine->next_due());
  rig.engine->toggle_pause();
  EXPECT_TRUE(rig.engine->next_due());
  rig.engine->stop_command();
  EXPECT_FALSE(rig.engine->next_due());  // stopped: only a command plays again
}

// An empty result means there is nothing to wait for, while 0 means idle() should run now. The two
// differ here: an empty Playlist gives no time, and an entry waiting to be opened gives 0.
TEST(PlaybackEngineNextDue, AtOnceWhileThePlaylistHasWork) {
  EngineRig rig;
  EXPECT_FALSE(rig.engine->next_due());
  rig.add(movie_30().path);
  rig.add(movie_30().path);
  EXPECT_EQ(rig.engine->next_due(), std::chrono::milliseconds(0));  // an entry to open
  rig.engine->auto_play = true;
  rig.engine->idle(false);
  ASSERT_TRUE(rig.engine->playing());
  // Past the last frame: the idle driver stops at once, then opens the next entry.
  rig.clock.advance(10000);
  EXPECT_EQ(rig.engine->next_due(), std::chrono::milliseconds(0));
  // Ending one movie and opening the next take two calls of idle(), so the due time stays 0
  // between them.
  rig.engine->idle(false);
  ASSERT_TRUE(rig.engine->ended());
  EXPECT_EQ(rig.engine->next_due(), std::chrono::milliseconds(0));
  rig.engine->idle(false);
  EXPECT_EQ(rig.engine->current_index(), 1);
}

// Long work keeps the idle driver out: it must not open or play what the work reads.
TEST(PlaybackEngine, IdlesNotWhileLongWorkRuns) {
  EngineRig rig;
  rig.add(movie_30().path);
  // Starts as true so that the test fails if the work is not run at all.
  bool idled = true;
  std::optional<std::chrono::milliseconds> due;
  rig.engine->run_task({}, [&](platform::TaskProgress&) {
    idled = rig.engine->idle(false);
    due = rig.engine->next_due();
  });
  EXPECT_FALSE(idled);
  EXPECT_FALSE(due);
  EXPECT_FALSE(rig.engine->loaded());
  EXPECT_TRUE(rig.engine->idle(false));
  EXPECT_TRUE(rig.engine->loaded());
}

// The real timer thread and clock: the slots are shared between two threads here.
TEST(PlaybackEngine, PlaysOnTheTimerThread) {
  auto sound = std::make_shared<platform::CaptureLog>();
  // Declared before the engine, which holds on to it and is destroyed first.
  testing::RecordingShell shell;
  PlaybackOptions o;
  o.wave_opener = platform::CaptureWaveOut::opener(sound);
  PlaybackEngine engine(shell, std::move(o));
  engine.playlist().push_back({0, 0, movie_30().path});
  engine.auto_play = true;
  engine.close_at_end = true;
  // Runs in real time, about 2 s for this movie, and ends when the engine asks for the window to
  // be closed.
  while (!shell.close_requested) {
    if (!engine.idle(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(engine.loaded());
  EXPECT_GT(sound->bytes().size(), 0u);
}

}  // namespace
}  // namespace psx::reelix
