// The preview against a manual clock: which frame the clock picks, pause and resume, the
// slider, the stop on the last frame, the sound fed sector by sector at the movie's rate,
// a wave device that does not open, and the preview thread from start to stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/audio/capture_wave_out.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/preview.h"
#include "vidmora/core/tests/movie_fixture.h"

namespace psx::vidmora {
namespace {

using testing::TempDir;

// An authored movie, opened and analysed, with every frame decoded once for reference.
struct Movie {
  // The player reads its sectors through this same input, so decoding the reference frames in the
  // constructor, before a player exists, keeps the two from moving the read position under each
  // other.
  TempDir dir;
  std::vector<RawSector> sectors;
  MovieInput input;
  MovieAnalysis analysis;
  std::vector<std::vector<std::uint8_t>> pictures;  // rows of frame k's output picture

  explicit Movie(const testing::MovieShape& shape) : Movie(testing::author(shape)) {}
  explicit Movie(std::vector<RawSector> movie) : sectors(std::move(movie)) {
    EXPECT_GT(input.open_source(testing::write_movie(dir, "movie.str", sectors), ConvertMode::Normal), 0);
    std::atomic<bool> cancel{false};
    EXPECT_EQ(analyze_movie(input, cancel, {}, analysis), AnalysisOutcome::Done);
    // The reference pictures use the Integer path and gamma 100 at the movie's own size. Since
    // frame_in compares byte for byte, Harness asks the player for the Integer path too; another
    // path could give pictures that match none of these.
    FrameDecoder decoder(input.width(), input.height(), DecodePath::Integer, ConvertMode::Normal);
    decoder.set_gamma(make_gamma_table(100));
    const PictureScaler scaler(input.width(), input.height(), {}, input.width(), input.height());
    std::vector<std::uint8_t> frame(kFrameBufferSize);
    for (std::int32_t k = 0; k < analysis.frame_count; ++k) {
      input.seek_sector(analysis.start_at(k));
      const GatherResult g = gather_frame(input, FrameBuffer(frame.data(), kFrameBufferSize));
      decoder.decode_frame(std::span<const std::uint8_t>(frame.data(), g.bytes));
      OutputPicture picture(input.width(), input.height());
      scaler.convert(decoder.pixels(), decoder.stride(), picture);
      pictures.emplace_back(picture.rows().begin(), picture.rows().end());
    }
  }

  // The frame whose picture `picture` holds, -1 for none.
  int frame_in(const OutputPicture& picture) const {
    // The lowest matching index wins, so this tells frames apart only if their pictures differ.
    // The comparison takes its length from the stored picture, so `picture` must have the movie's
    // size.
    for (std::size_t k = 0; k < pictures.size(); ++k)
      if (std::equal(pictures[k].begin(), pictures[k].end(), picture.rows().begin()))
        return static_cast<int>(k);
    return -1;
  }

  // The track's sectors from `from` on, decoded in order as one continuing history.
  std::vector<DecodedAudio> decoded_track(std::int32_t from, std::size_t count, AdpcmHistory& history) const {
    // `from` must be a sector of the track, as the loop only steps by the track's interval. The
    // history belongs to the caller, so a second call can go on where an earlier one ended. A
    // sector that fails to decode counts as silence and leaves the history as it was.
    std::vector<DecodedAudio> out;
    const AudioTrack& t = analysis.audio;
    for (std::int32_t s = from; out.size() < count && s < static_cast<std::int32_t>(sectors.size());
         s += t.interval) {
      DecodedAudio d{};
      if (!decode_audio_sector(sectors[static_cast<std::size_t>(s)], t.channel, t.file, history, d))
        d.fill(0);
      out.push_back(d);
    }
    return out;
  }
};

// Counts what the preview hands to a capture sink: every write with its clock time, a copy
// of its bytes and how many of the preview's buffers were queued right after it.
struct WaveWatch {
  struct Write {
    std::uint64_t at_ms;
    std::vector<std::byte> bytes;
    int queued;
  };
  std::mutex mutex;
  std::vector<Write> writes;
  // Holds every buffer ever written, by address, so its size is the number of distinct buffers the
  // player uses and write() can count the queued ones among them.
  std::set<const platform::WaveBuffer*> buffers;
  int opens = 0;
};

class WatchedWaveOut final : public platform::WaveOut {
 public:
  WatchedWaveOut(std::unique_ptr<platform::WaveOut> inner, WaveWatch& watch,
                 const platform::MillisecondClock& clock)
      : inner_(std::move(inner)), watch_(watch), clock_(clock) {}
  const platform::PcmFormat& format() const override { return inner_->format(); }
  platform::WaveResult prepare(platform::WaveBuffer& b) override { return inner_->prepare(b); }
  platform::WaveResult unprepare(platform::WaveBuffer& b) override { return inner_->unprepare(b); }
  platform::WaveResult write(platform::WaveBuffer& b) override {
    // The inner write goes first so that the new buffer is already counted as queued: the very
    // first write is expected to record 1, not 0.
    const auto r = inner_->write(b);
    std::lock_guard lock(watch_.mutex);
    watch_.buffers.insert(&b);
    int queued = 0;
    for (const auto* q : watch_.buffers) queued += q->queued() ? 1 : 0;
    // The bytes are copied because the player reuses its few buffers, so a pointer kept here would
    // later show another sector's sound.
    watch_.writes.push_back(
        {clock_.now_ms64(), std::vector<std::byte>(b.data(), b.data() + b.length()), queued});
    return r;
  }
  std::uint64_t position() const override { return inner_->position(); }
  platform::WaveResult pause() override { return inner_->pause(); }
  platform::WaveResult restart() override { return inner_->restart(); }
  platform::WaveResult reset() override { return inner_->reset(); }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<platform::WaveOut> inner_;
  WaveWatch& watch_;
  const platform::MillisecondClock& clock_;
};

class Events : public RecordingFrontEnd {
 public:
  // May be called on the preview thread while a test waits on `cv`, hence the count changes under
  // the lock before the wake-up.
  void picture_changed() override {
    std::lock_guard lock(m);
    ++pictures;
    cv.notify_all();
  }
  void preview_paused() override { ends.fetch_add(1); }
  std::mutex m;
  std::condition_variable cv;
  int pictures = 0;
  std::atomic<int> ends{0};
};

// The player driven pass by pass on the test's thread.
struct Harness {
  Movie& movie;
  platform::ManualClock clock{5000};
  std::shared_ptr<platform::CaptureLog> log = std::make_shared<platform::CaptureLog>();
  WaveWatch watch;
  Events front;
  OutputPicture picture{movie.input.width(), movie.input.height()};
  // Order matters here: the player keeps using the clock, watch, front end and picture declared
  // above it, so it is built after them and destroyed before them. The opener's lambda captures
  // `this` but touches only those earlier members.
  PreviewPlayer player{movie.input, movie.analysis, picture, front, opener(), clock};
  std::uint64_t base = 0;

  explicit Harness(Movie& m, PreviewSettings settings = integer_settings()) : movie(m) {
    EXPECT_EQ(player.open(settings), 0);
    player.show_first_frame();
  }
  static PreviewSettings integer_settings() {
    PreviewSettings s;
    s.path = DecodePath::Integer;
    return s;
  }
  platform::WaveOpener opener() {
    return [this](const platform::PcmFormat& f, platform::WaveDoneCallback done) {
      auto r = platform::CaptureWaveOut::open(f, std::move(done), log, &clock);
      ++watch.opens;
      if (r.stream) r.stream = std::make_unique<WatchedWaveOut>(std::move(r.stream), watch, clock);
      return r;
    };
  }
  // Play; the clock is set on the next millisecond, which becomes `base`.
  void play() {
    // The clock moves between the two passes, so elapsed times in the tests count from the second
    // one, not from the call to play().
    player.play();
    player.pass();
    clock.advance(1);
    player.pass();
    base = clock.now_ms64();
  }
  // Passes every `step` ms until `elapsed` ms after base.
  void run_to(std::uint64_t elapsed, std::uint64_t step = 1) {
    while (clock.now_ms64() < base + elapsed) {
      // The last step is cut short so the clock lands exactly on the target: from 66 to 67 ms with
      // a step of 7 it advances by 1. Time is measured from `base`, so a target already passed
      // runs no pass at all.
      clock.advance(std::min(step, base + elapsed - clock.now_ms64()));
      player.pass();
    }
  }
  int shown() const { return movie.frame_in(picture); }
};

TEST(Preview, TheClockPicksTheFrameByIndexOrBySectorPosition) {
  Movie movie({.frames = 12, .fps = 15, .sound = false});
  ASSERT_EQ(movie.analysis.frame_count, 12);
  // At 150 sectors a second, 15 frames a second leaves 10 sectors a frame, and the variable cases
  // rest on this spacing. 73 ms is 10.95 sectors, cut to 10, where frame 1 starts; 74 ms is 11.1,
  // cut to 11, so the next frame at or after it is frame 2 at sector 20.
  for (int k = 0; k < 12; ++k) ASSERT_EQ(movie.analysis.pos_at(k) - movie.analysis.pos_at(0), 10 * k);
  struct Case {
    int frame_rate_setting;
    std::uint64_t elapsed;
    std::int32_t frame;
  };
  // Auto: trunc(ms x 15 / 1000). Variable: the first frame 0.15 x ms sectors on. Frames
  // that fall due together are skipped, not queued.
  const Case cases[] = {
      {kFrameRateAuto, 0, 0},       {kFrameRateAuto, 66, 0},       {kFrameRateAuto, 67, 1},
      {kFrameRateAuto, 400, 6},     {kFrameRateAuto, 733, 10},     {kFrameRateVariable, 0, 0},
      {kFrameRateVariable, 60, 1},  {kFrameRateVariable, 73, 1},   {kFrameRateVariable, 74, 2},
      {kFrameRateVariable, 400, 6}, {kFrameRateVariable, 700, 11},
  };
  for (int setting : {kFrameRateAuto, kFrameRateVariable}) {
    PreviewSettings s = Harness::integer_settings();
    s.frame_rate_setting = setting;
    Harness h(movie, s);
    EXPECT_EQ(h.shown(), 0);
    EXPECT_EQ(h.player.frame_rate(), 15);
    h.play();
    for (const Case& c : cases) {
      // One harness runs through all cases of its setting, so their times must ascend within a
      // setting; the clock cannot go back.
      if (c.frame_rate_setting != setting) continue;
      h.run_to(c.elapsed, 7);
      EXPECT_EQ(h.player.current_index(), c.frame) << setting << " at " << c.elapsed;
      EXPECT_EQ(h.shown(), c.frame) << setting << " at " << c.elapsed;
    }
  }
}

TEST(Preview, PauseKeepsThePositionAndPlayGoesOnFromIt) {
  Movie movie({.frames = 12, .fps = 15, .sound = false});
  for (int setting : {kFrameRateAuto, kFrameRateVariable}) {
    PreviewSettings s = Harness::integer_settings();
    s.frame_rate_setting = setting;
    Harness h(movie, s);
    h.play();
    h.run_to(270);  // frame 4 by index and by sector position
    EXPECT_FALSE(h.player.toggle_play());
    // Four seconds is far more than the movie's 800 ms, so a position that still followed the
    // clock while paused would end up on the last frame.
    h.clock.advance(2000);
    h.player.pass();
    h.clock.advance(2000);
    h.player.pass();
    EXPECT_EQ(h.player.current_index(), 4);
    // Frame 4 starts at 4 x 1000 / 15 = 266.67 ms. A resume time cut to 266 ms would give 266 x 15
    // / 1000 = 3.99, which is frame 3.
    EXPECT_TRUE(h.player.toggle_play());
    h.base = h.clock.now_ms64();
    h.run_to(1);
    h.run_to(2);
    h.player.pass();
    // On the very first millisecond again: frame 4, never frame 3 for a moment.
    EXPECT_EQ(h.player.current_index(), 4) << setting;
    EXPECT_EQ(h.shown(), 4) << setting;
    // A frame lasts 66.7 ms, so 67 ms after the two resuming steps is enough for frame 5 and too
    // little for frame 6.
    h.run_to(2 + 67);
    EXPECT_EQ(h.player.current_index(), 5) << setting;
  }
}

TEST(Preview, SliderMovesPauseButHomeAndEndKeepPlaying) {
  Movie movie({.frames = 40, .fps = 15, .sound = false});
  struct Case {
    SliderMove move;
    std::int32_t thumb;
    std::int32_t frame;  // from frame 6 while playing
    bool paused;
  };
  // A page is 15 frames: right goes from 6 to 21, left would reach -9 and is held at 0. Thumb 99
  // is held at the last frame, 39. The thumb value counts only for Thumb; LineLeft with 0 still
  // goes to 5. End lands on the last frame yet must still be playing after the two passes below.
  const Case cases[] = {
      {SliderMove::LineLeft, 0, 5, true}, {SliderMove::LineRight, 0, 7, true},
      {SliderMove::PageLeft, 0, 0, true}, {SliderMove::PageRight, 0, 21, true},
      {SliderMove::Thumb, 30, 30, true},  {SliderMove::Thumb, 99, 39, true},
      {SliderMove::Home, 0, 0, false},    {SliderMove::End, 0, 39, false},
  };
  for (const Case& c : cases) {
    // Each case needs its own player, since most moves leave it paused on another frame.
    Harness h(movie);
    h.play();
    h.run_to(400);
    ASSERT_EQ(h.player.current_index(), 6);
    EXPECT_EQ(h.player.slide(c.move, c.thumb), c.paused);
    h.player.pass();
    h.clock.advance(1);
    h.player.pass();
    EXPECT_EQ(h.player.current_index(), c.frame) << static_cast<int>(c.move);
    EXPECT_EQ(h.shown(), c.frame) << static_cast<int>(c.move);
    EXPECT_EQ(h.player.paused(), c.paused);
  }
  // Home while playing plays on from frame 0, not from the clock's old time.
  Harness h(movie);
  h.play();
  h.run_to(2000);
  ASSERT_EQ(h.player.current_index(), 30);
  h.player.slide(SliderMove::Home);
  h.player.pass();
  h.clock.advance(1);
  h.player.pass();
  h.base = h.clock.now_ms64();
  // 140 x 15 / 1000 = 2.1, so frame 2. Had the old 2000 ms still counted, the index would be 32.
  h.run_to(140);
  EXPECT_EQ(h.player.current_index(), 2);
  EXPECT_FALSE(h.player.paused());
}

TEST(Preview, StopsOnTheLastFrameEvenWhenTheClockSkipsIt) {
  Movie movie({.frames = 12, .fps = 15, .sound = false});
  Harness h(movie);
  h.play();
  h.run_to(600);  // frame 9
  ASSERT_EQ(h.shown(), 9);
  // With steps of 1000 ms the clock jumps from 600 to 1600 ms, index 24, and so never picks frame
  // 11 itself. The last frame must be shown all the same, and the end reported once.
  h.run_to(5000, 1000);
  EXPECT_TRUE(h.player.paused());
  EXPECT_EQ(h.player.current_index(), 11);
  EXPECT_EQ(h.shown(), 11);
  EXPECT_EQ(h.front.ends.load(), 1);
  // Further passes on the last frame must not report the end again; `ends` counts stops, not
  // passes.
  h.run_to(6000, 100);  // waits there
  EXPECT_EQ(h.player.current_index(), 11);
  EXPECT_EQ(h.front.ends.load(), 1);
  // Play from the end pauses again at once.
  EXPECT_TRUE(h.player.toggle_play());
  // Playback is already on after the toggle; this call is for `base`. With the old base the clock
  // would already be past 100 ms and run_to would make no pass.
  h.play();
  h.run_to(100);
  EXPECT_TRUE(h.player.paused());
  EXPECT_EQ(h.front.ends.load(), 2);
}

TEST(Preview, SoundIsFedSectorBySectorAtTheMoviesRateInSixBuffers) {
  struct Case {
    bool stereo;
    int rate;
  };
  for (const Case c : {Case{true, 37800}, Case{false, 18900}}) {
    Movie movie({.frames = 45, .fps = 15, .stereo = c.stereo, .sample_rate = c.rate});
    const AudioTrack& track = movie.analysis.audio;
    ASSERT_TRUE(track.present());
    Harness h(movie);
    EXPECT_TRUE(h.player.has_sound());
    const auto formats = h.log->opened_formats();
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].sample_rate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(formats[0].channels, c.stereo ? 2 : 1);
    h.play();
    h.run_to(2500, 5);

    // No pass may run while this lock is held: write() takes the same mutex on this same thread
    // and would deadlock.
    std::lock_guard lock(h.watch.mutex);
    const auto& writes = h.watch.writes;
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(h.watch.buffers.size(), 6u);
    // The first feed with the first picture, then at most every 100 ms.
    EXPECT_EQ(writes.front().at_ms, h.base);
    std::uint64_t feed = writes.front().at_ms;
    for (const auto& w : writes) {
      EXPECT_EQ(w.bytes.size(), 8064u);
      EXPECT_LE(w.queued, 6);
      // Writes with one time stamp belong to one feed. A later feed must come more than 100 ms
      // after the previous one, which with passes every 5 ms means 105 ms at the earliest.
      if (w.at_ms != feed) {
        EXPECT_GT(w.at_ms, feed + 100);
      }
      feed = w.at_ms;
    }
    EXPECT_EQ(writes.front().queued, 1);
    // The sixth write finds all six buffers queued, so the player fills its whole set before any
    // of them has played out.
    EXPECT_EQ(writes[5].queued, 6);
    // The track's sectors in order, and enough of them that the sound never ran dry.
    AdpcmHistory history;
    const auto expected = movie.decoded_track(track.first, writes.size(), history);
    ASSERT_EQ(expected.size(), writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i)
      EXPECT_EQ(std::memcmp(writes[i].bytes.data(), expected[i].data(), 8064), 0) << i;
    // A sector holds 4032 samples in 8064 bytes: 2016 pairs at 37,800 Hz last 53.3 ms, 4032 mono
    // samples at 18,900 Hz last 213.3 ms. Six stereo buffers thus cover 320 ms, well over the gap
    // between feeds. The logged bytes, turned into time this way, must keep up with the clock.
    const double sector_ms = 4032.0 / (c.stereo ? 2 : 1) * 1000.0 / c.rate;
    const auto played_ms = static_cast<double>(h.log->bytes().size()) / 8064.0 * sector_ms;
    EXPECT_NEAR(played_ms, static_cast<double>(h.clock.now_ms64() - writes.front().at_ms), 105.0);
  }
}

TEST(Preview, ResumedSoundStartsAtTheTracksSectorOfTheFrame) {
  Movie movie({.frames = 45, .fps = 15});
  const AudioTrack& track = movie.analysis.audio;
  Harness h(movie);
  h.play();
  h.run_to(500, 5);
  h.player.slide(SliderMove::Thumb, 30);
  h.player.pass();
  std::size_t before;
  {
    // The lock ends with this block because the passes below write again and need the mutex.
    std::lock_guard lock(h.watch.mutex);
    before = h.watch.writes.size();
  }
  const std::size_t played = h.log->bytes().size();
  h.run_to(1500, 5);  // paused: nothing more
  EXPECT_EQ(h.log->bytes().size(), played);
  h.player.play();
  h.player.pass();
  h.clock.advance(1);
  h.player.pass();
  h.base = h.clock.now_ms64();
  h.run_to(300, 5);

  // The track's sector at or before the frame's first sector carries the frame's time.
  std::int32_t resume = movie.analysis.start_at(30) - 1;
  while (!is_track_audio_sector(movie.sectors[static_cast<std::size_t>(resume)], track.channel, track.file))
    --resume;
  ASSERT_GE(resume, movie.analysis.start_at(30) - track.interval);
  AdpcmHistory history;
  // Decoded only for its effect on the history; the samples are dropped. The player does not clear
  // its history on a jump, so the expected sound after it depends on the `before` sectors, one per
  // write, that it decoded earlier. A fresh history would give other samples.
  movie.decoded_track(track.first, before, history);
  const auto expected = movie.decoded_track(resume, 6, history);
  std::lock_guard lock(h.watch.mutex);
  ASSERT_GE(h.watch.writes.size(), before + 6);
  // Resumed 500 ms into the movie's time: sound is due at once.
  EXPECT_EQ(h.watch.writes[before].at_ms, h.base);
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(std::memcmp(h.watch.writes[before + i].bytes.data(), expected[i].data(), 8064), 0) << i;
}

TEST(Preview, SoundThatStartsLateWaitsForItsTime) {
  Movie movie(testing::sound_from_sector(150, 45, 15));
  ASSERT_EQ(movie.analysis.audio.first, 150);
  Harness h(movie);
  h.play();
  h.run_to(1200, 5);
  std::lock_guard lock(h.watch.mutex);
  ASSERT_FALSE(h.watch.writes.empty());
  // Sector 150 at 150 sectors a second is due at 1000 ms; the extra 5 ms is one step of run_to.
  EXPECT_GE(h.watch.writes.front().at_ms, h.base + 1000);
  EXPECT_LE(h.watch.writes.front().at_ms, h.base + 1005);
}

TEST(Preview, WithoutAWaveDeviceItPlaysSilentlyByTheClock) {
  Movie movie({.frames = 12, .fps = 15});
  struct Case {
    bool pcm;
    bool device_opens;
    std::vector<std::string> notices;
  };
  // A device that fails to open gives one notice, yet open() still returns 0 and the preview plays
  // on. With sound switched off the opener must not even be called, so its result cannot matter.
  const Case cases[] = {
      {true, false, {text::kWaveOpenFailed}},
      {false, true, {}},
  };
  for (const Case& c : cases) {
    platform::ManualClock clock(100);
    Events front;
    int opens = 0;
    platform::WaveOpener opener = [&](const platform::PcmFormat&, platform::WaveDoneCallback) {
      ++opens;
      platform::WaveOpenResult r;
      r.result = c.device_opens ? platform::WaveResult::ok : platform::WaveResult::no_device;
      return r;
    };
    OutputPicture picture(movie.input.width(), movie.input.height());
    PreviewPlayer player(movie.input, movie.analysis, picture, front, opener, clock);
    PreviewSettings s = Harness::integer_settings();
    s.sound = c.pcm;
    EXPECT_EQ(player.open(s), 0);
    EXPECT_EQ(testing::texts(front), c.notices);
    if (!c.notices.empty()) {
      EXPECT_EQ(front.notices[0].caption, text::kCaptionError);
    }
    EXPECT_EQ(opens, c.pcm ? 1 : 0);
    EXPECT_FALSE(player.has_sound());
    player.show_first_frame();
    player.play();
    player.pass();
    clock.advance(1);
    player.pass();
    clock.advance(200);
    player.pass();
    // 200 x 15 / 1000 = 3: the frames follow the clock just as they do with sound.
    EXPECT_EQ(player.current_index(), 3);
    EXPECT_EQ(movie.frame_in(picture), 3);
  }
}

TEST(Preview, RunsOnItsThreadUntilStopped) {
  Movie movie({.frames = 30, .fps = 15});
  platform::ManualClock clock(100);
  auto log = std::make_shared<platform::CaptureLog>();
  Events front;
  OutputPicture picture(movie.input.width(), movie.input.height());
  Preview preview(movie.input, movie.analysis, picture, front, platform::CaptureWaveOut::opener(log, &clock),
                  clock);
  ASSERT_EQ(preview.start(Harness::integer_settings()), 0);
  EXPECT_TRUE(preview.running());
  EXPECT_TRUE(preview.player().paused());
  // The manual clock stands still unless someone moves it, so this loop advances it while the
  // preview thread makes its own passes. The deadline is in real time, so a stuck preview fails
  // the test after 20 seconds and does not hang it.
  const auto until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      clock.advance(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  {
    std::unique_lock lock(front.m);
    // The predicate also covers a first picture that arrived before the wait began, whose
    // notification would otherwise be missed.
    front.cv.wait(lock, [&] { return front.pictures >= 1; });
  }
  const auto copied = preview.player().copy_picture();
  ASSERT_EQ(copied.size(), 40 + picture.image_size());
  EXPECT_TRUE(std::equal(movie.pictures[0].begin(), movie.pictures[0].end(), copied.begin() + 40));
  preview.player().play();
  // At least 5, not exactly 5: the clock runs on while the thread works, and frames due together
  // are skipped.
  EXPECT_TRUE(until([&] { return preview.player().shown_index() >= 5; }));
  EXPECT_TRUE(until([&] { return !log->bytes().empty(); }));
  // The thread must have ended before the notices and the current index are read below.
  preview.stop();
  EXPECT_FALSE(preview.running());
  EXPECT_TRUE(front.notices.empty());
  const auto figures = preview_figures(preview.player().current_index(), 30, 15);
  // 30 frames at 15 a second make 2 seconds.
  EXPECT_EQ(figures.expected, " 00 : 00 : 02");
  // Stopping again, or destroying after a stop, is harmless.
  preview.stop();
}

}  // namespace
}  // namespace psx::vidmora
