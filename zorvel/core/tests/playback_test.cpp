/*
 * Plays small authored movies through the playback engine with a capture sink for the sound and a
 * clock moved by hand, then compares sound, pictures and events with what the movie's own sectors
 * predict. The pacing rules are first checked alone, with plain numbers. For whole runs a rig
 * writes the movie to a temporary folder, opens it, indexes it unless told otherwise and wires the
 * engine to recorders. The run goes on beside the test's thread, which either moves the clock
 * until the run ends or holds it and waits on a recorder.
 */
#include "zorvel/core/playback_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"
#include "zorvel/core/messages.h"
#include "zorvel/core/prescan.h"
#include "zorvel/core/tests/fixtures.h"

namespace psx::zorvel {
namespace {

using platform::CaptureLog;
using platform::CaptureWaveOut;
using platform::ManualClock;
using testing::author_sectors;
using testing::MovieShape;
using testing::TempDir;
using testing::write_movie;

// The per-sector time is the samples of one audio sector divided by the movie sectors since the
// audio sector before it, plus one: 2016 / (7 + 1) = 252, and 4032 / (0 + 1) = 4032 when audio
// sectors adjoin.
TEST(ZorvelPacing, PerSectorTimeFollowsTheSpacingOfAudioSectors) {
  struct Case {
    std::uint32_t samples;  // per audio sector
    int movie_between;
    std::uint32_t per_sector;
  } cases[] = {{2016, 7, 252}, {4032, 7, 504}, {2016, 15, 126}, {4032, 0, 4032}};
  for (const Case& c : cases) {
    StreamClock clock(c.samples);
    for (int period = 0; period < 3; ++period) {
      clock.audio_sector();
      for (int m = 0; m < c.movie_between; ++m) {
        clock.movie_sector();
        clock.other_sector_done();
      }
    }
    // The quotient is worked out when an audio sector arrives, so a fourth one has to close the
    // last spacing. It also brings the queued total to 4 * samples.
    clock.audio_sector();
    EXPECT_EQ(clock.per_sector_time(), c.per_sector) << c.samples << " " << c.movie_between;
    EXPECT_EQ(clock.samples_queued(), 4 * c.samples);
  }
  // Other sectors advance the stream time but do not count in the spacing.
  StreamClock clock(2016);
  clock.audio_sector();  // the first one sets the per-sector time to 2016 / 1
  clock.other_sector_done();
  for (int m = 0; m < 3; ++m) {
    clock.movie_sector();
    clock.other_sector_done();
  }
  // Neither sound nor movie: it adds 2016 to the stream time, yet the divisor below stays at 3 +
  // 1.
  clock.other_sector_done();
  EXPECT_EQ(clock.stream_time(), 5 * 2016u);
  clock.audio_sector();
  EXPECT_EQ(clock.per_sector_time(), 504u);  // 2016 / (3 movie sectors + 1)
  // The second audio sector adds 2016, the time in force before it, and not its own new 504.
  EXPECT_EQ(clock.stream_time(), 6 * 2016u);
  // Two audio sectors queue 4032 samples against a stream time of 12096, so the queued amount is
  // the result.
  EXPECT_EQ(clock.frame_time(), 2 * 2016u);  // the smaller of queued and read
}

// A frame is dropped when its lead, the frame's time less the sound position, is shorter than the
// interval between two sound positions. shown() tells the pacer the outcome, and that decides
// whether the next call measures a new interval.
TEST(ZorvelPacing, FrameDecisions) {
  SmoothPacer p;
  EXPECT_TRUE(p.frame_due(0, 1000));  // no interval measured yet
  p.shown(true);
  EXPECT_TRUE(p.frame_due(600, 2000));  // interval 600, lead 1400
  EXPECT_EQ(p.last_interval(), 600u);
  p.shown(true);
  EXPECT_FALSE(p.frame_due(1500, 2300));  // interval 900, lead 800: dropped
  p.shown(false);
  EXPECT_EQ(p.last_interval(), 900u);
  // Neither 1600 - 1500 = 100 nor 1600 - 600 = 1000 becomes the interval here; 900 is kept, and
  // the lead of 1400 covers it.
  EXPECT_TRUE(p.frame_due(1600, 3000));  // after a drop the interval stands
  EXPECT_EQ(p.last_interval(), 900u);
  p.shown(true);
  // Sound already past the read position: the unsigned lead is huge, so the frame is shown.
  EXPECT_TRUE(p.frame_due(5000, 4000));

  // A frame may be up to 2016 samples ahead of the sound: 0 + 2016 reaches 2016 but falls one
  // short of 2017.
  EXPECT_TRUE(SmoothPacer::moment_reached(0, 2016));
  EXPECT_FALSE(SmoothPacer::moment_reached(0, 2017));
  EXPECT_FALSE(queue_allows_frame(4));
  EXPECT_TRUE(queue_allows_frame(5));
}

// What a front end would see of the runs.
class RecordingEvents final : public FrontEnd {
 public:
  void notify(const platform::Notice& notice) override {
    with_lock([&] { errors.push_back(notice.text); });
  }
  // What the player does when the wave device does not open.
  void close_stream() {
    with_lock([&] { ++closes; });
    // The mutex is released by now, so closing the stream does not block a test that waits on the
    // records.
    if (source) source->close(true);
  }
  void playing_changed(bool playing) override {
    with_lock([&] { playing_states.push_back(playing); });
  }
  void seek_position(std::uint32_t frame) override {
    with_lock([&] { positions.push_back(frame); });
    // Runs after the position is stored and the lock released, so a hook can call into the engine,
    // as the seek test does, without holding the recorder's mutex.
    if (on_position) on_position(frame);
  }
  void index_completed(std::uint32_t frames) override {
    with_lock([&] { completed_index = frames; });
  }
  // The flag is true when the run reached the end of the stream; a stop or a device that fails to
  // open gives false.
  void run_ended(bool end_of_stream) override {
    with_lock([&] { ends.push_back(end_of_stream); });
  }

  // Changes the records under the mutex and wakes the waiters, so wait_for() checks its condition
  // again. The mutex is not recursive, so f must not enter with_lock() or wait_for() itself.
  template <class F>
  void with_lock(F f) {
    std::lock_guard lock(mutex);
    f();
    changed.notify_all();
  }
  // pred runs with the mutex held and can read the lists directly. The result is false if it still
  // fails after 20 seconds.
  template <class Pred>
  bool wait_for(Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), pred);  // a hang guard only
  }

  std::mutex mutex;
  std::condition_variable changed;
  StreamSource* source = nullptr;
  std::function<void(std::uint32_t)> on_position;
  std::vector<std::string> errors;
  int closes = 0;
  std::vector<bool> playing_states;
  std::vector<std::uint32_t> positions;
  std::vector<bool> ends;
  std::optional<std::uint32_t> completed_index;
};

// Counts pictures and, for each, the frame number and the sound position when shown.
class CountingTarget final : public PictureTarget {
 public:
  explicit CountingTarget(WindowBitmap& bitmap) : inner_(bitmap) {}
  PictureBuffer begin_picture() override { return inner_.begin_picture(); }
  void end_picture() override { inner_.end_picture(); }
  // Stores the frame number and the sound position at the moment of showing, so a test can compare
  // them with the frame's time afterwards. The call is not passed on to inner_, which just takes
  // the drawing.
  void show_picture() override {
    std::lock_guard lock(mutex);
    shown.push_back({source->index().current_frame, engine->sound_position()});
  }
  struct Shown {
    std::uint32_t frame;
    std::uint32_t position;
  };
  std::mutex mutex;
  std::vector<Shown> shown;
  StreamSource* source = nullptr;
  // Set once the engine exists, because the engine takes this target in its constructor.
  PlaybackEngine* engine = nullptr;

 private:
  BitmapTarget inner_;
};

// One stream, an engine playing it into a capture sink driven by a test clock.
struct Rig {
  // With prescan the index exists before the first run; without it that run has to build it. An
  // opener passed by the test replaces the capture sink.
  explicit Rig(const std::vector<RawSector>& movie, bool prescan = true,
               platform::WaveOpener opener_override = {})
      : sectors(movie) {
    path = write_movie(dir, "m.str", sectors);
    EXPECT_EQ(source.open(path), OpenError::None);
    if (prescan) load_or_build_index(source, {});
    geometry = PictureGeometry::from_size(source.probe().width, source.probe().height, true);
    bitmap.create(geometry);
    engine = std::make_unique<PlaybackEngine>(source, decoder, target,
                                              opener_override ? opener_override
                                                              : CaptureWaveOut::opener(log, &clock),
                                              events, [this] { events.close_stream(); });
    engine->set_geometry(geometry);
    events.source = &source;
    target.source = &source;
    target.engine = engine.get();
  }
  // Moves the clock until the run ends by itself.
  void play_to_end() {
    // Buffers come back as the clock moves, so it advances in small steps, and the sleep gives the
    // run time to react to them. The count bounds the loop: 500000 sleeps of 20 microseconds take
    // at least 10 seconds.
    for (int i = 0; i < 500000 && engine->running(); ++i) {
      clock.advance(2);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    engine->wait();
  }
  // The sound the run should have played: every audio sector in order, Zorvel's arithmetic.
  std::vector<std::int16_t> expected_sound(std::size_t from_sector = 0) const {
    std::vector<std::int16_t> out;
    // One history runs through all sectors, since ADPCM decoding continues from the samples before
    // it. It starts fresh on each call, even when from_sector lies in the middle of the stream.
    xa::zorvel::SoundHistory h;
    std::array<std::int16_t, xa::kSamplesPerSector> pcm;
    for (std::size_t i = from_sector; i < sectors.size(); ++i) {
      if (kind_of(sectors[i].subheader()) != SectorKind::Audio) continue;
      xa::zorvel::decode_audio_sector(
          std::span<const std::uint8_t, xa::kSoundGroupsSize>(sectors[i].user_data(), xa::kSoundGroupsSize),
          source.probe().channels, h, pcm);
      out.insert(out.end(), pcm.begin(), pcm.end());
    }
    return out;
  }
  // Counts a frame at its sector 0, so its further sectors do not count again.
  std::uint32_t frame_count() const {
    std::uint32_t n = 0;
    for (const RawSector& s : sectors)
      if (kind_of(s.subheader()) == SectorKind::Movie && s.str_header().sector_index == 0) ++n;
    return n;
  }

  // Members are destroyed in reverse order, so the folder outlives the source that reads a file in
  // it.
  TempDir dir;
  std::vector<RawSector> sectors;
  std::string path;
  StreamSource source;
  PictureGeometry geometry;
  WindowBitmap bitmap;
  CountingTarget target{bitmap};
  FrameDecoder decoder{DecoderKind::Integer};
  std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>();
  ManualClock clock;
  RecordingEvents events;
  // Declared last and so destroyed first, while the source, target, clock and events it was given
  // still exist.
  std::unique_ptr<PlaybackEngine> engine;
};

TEST(ZorvelPlayback, PlaysEveryAudioSectorInOrderAndShowsOrDropsEveryFrame) {
  struct Case {
    const char* name;
    MovieShape shape;
    std::vector<std::uint8_t> channels;
    bool smooth;
  } cases[] = {
      {"stereo, smooth", {.frames = 12}, {1}, true},
      {"mono 18.9, by the queue", {.frames = 12, .rate = 18900, .stereo = false}, {1}, false},
      {"two channels one after the other", {.frames = 12}, {1, 2}, true},
  };
  for (const Case& c : cases) {
    std::vector<RawSector> movie;
    if (c.channels.size() == 1) {
      movie = author_sectors(c.shape);
    } else {
      // Two tones of different lengths on two channels. expected_sound() does not look at channel
      // numbers, so the sectors of both are expected in file order, as one run of samples.
      authoring::MovieOptions o;
      o.stream.width = 64;
      o.stream.height = 48;
      o.frame_count = c.shape.frames;
      o.audio_channels = c.channels;
      o.stream.end_of_file = authoring::EndOfFileMark::LastSector;
      const std::vector<authoring::PcmAudio> tones = {authoring::test_tone(37800, 2, 30240),
                                                      authoring::test_tone(37800, 2, 20000)};
      movie = authoring::author_movie(
                  o, [](int f) { return authoring::test_picture(64, 48, f); }, tones)
                  .sectors;
    }
    Rig rig(movie);
    rig.engine->set_smooth(c.smooth);
    rig.engine->start();
    rig.play_to_end();
    EXPECT_EQ(rig.log->samples(), rig.expected_sound()) << c.name;
    EXPECT_EQ(rig.log->opened_formats().at(0).channels, c.shape.stereo ? 2 : 1) << c.name;
    // The target counts shown frames and the engine dropped ones, so the sum exposes a frame that
    // was lost or counted twice.
    EXPECT_EQ(rig.target.shown.size() + rig.engine->dropped_frames(), rig.frame_count()) << c.name;
    EXPECT_EQ(rig.events.positions.size(), rig.frame_count()) << c.name;
    EXPECT_EQ(rig.events.playing_states, (std::vector<bool>{true, false})) << c.name;
    EXPECT_EQ(rig.events.ends, (std::vector<bool>{true})) << c.name;
  }
}

TEST(ZorvelPlayback, SmoothShowsNoFrameBeforeItsMoment) {
  Rig rig(author_sectors({.frames = 15}));
  // Replay the stream time to know each frame's time.
  std::vector<std::uint32_t> frame_times;
  StreamClock clock(2016);
  for (const RawSector& s : rig.sectors) {
    switch (kind_of(s.subheader())) {
      case SectorKind::Audio: clock.audio_sector(); break;
      case SectorKind::Movie:
        clock.movie_sector();
        // Taken at the frame's first sector, before that sector adds its own time. Entry n
        // therefore belongs to frame n.
        if (s.str_header().sector_index == 0) frame_times.push_back(clock.frame_time());
        clock.other_sector_done();
        break;
      case SectorKind::Other: clock.other_sector_done(); break;
    }
  }
  rig.engine->start();
  rig.play_to_end();
  ASSERT_FALSE(rig.target.shown.empty());
  for (const auto& s : rig.target.shown) {
    ASSERT_LT(s.frame, frame_times.size());
    // The same margin as moment_reached(): a frame timed at 10080 may be shown from position 8064
    // on.
    EXPECT_GE(s.position + 2016u, frame_times[s.frame]) << "frame " << s.frame;
  }
}

TEST(ZorvelPlayback, ByTheQueueFramesAreDroppedWhileFourOrFewerBuffersAreQueued) {
  Rig rig(author_sectors({.frames = 12}));
  rig.engine->set_smooth(false);
  // With the clock held, no buffer comes back: the run stalls once eight are queued, and
  // every frame completed until then saw as many buffers queued as audio sectors read.
  std::vector<bool> expect_shown;
  int audio = 0;
  for (const RawSector& s : rig.sectors) {
    // Ends at the ninth audio sector. The increment sits behind the test for audio, so movie
    // sectors leave the count alone.
    if (kind_of(s.subheader()) == SectorKind::Audio && ++audio > 8) break;
    const StrSectorHeader h = s.str_header();
    // A frame is decided at its last sector: completed after four audio sectors it is expected to
    // drop, after five to show.
    if (kind_of(s.subheader()) == SectorKind::Movie && h.sector_index + 1 == h.sector_count)
      expect_shown.push_back(queue_allows_frame(audio));
  }
  rig.engine->start();
  // Dropped frames report a position too, so this waits for all the decisions and not just for
  // pictures.
  ASSERT_TRUE(rig.events.wait_for([&] { return rig.events.positions.size() == expect_shown.size(); }));
  rig.engine->stop();
  std::vector<bool> shown(expect_shown.size(), false);
  for (const auto& s : rig.target.shown) shown.at(s.frame) = true;
  EXPECT_EQ(shown, expect_shown);
  EXPECT_EQ(rig.engine->dropped_frames(),
            static_cast<std::uint32_t>(std::count(expect_shown.begin(), expect_shown.end(), false)));
}

TEST(ZorvelPlayback, WithoutAnIndexTheFirstFullRunBuildsItAndTheNextStartsAtFrameZero) {
  Rig rig(author_sectors({.frames = 8}), false);
  ASSERT_FALSE(rig.source.index().indexed);
  rig.engine->start();
  rig.play_to_end();
  const FrameIndex& index = rig.source.index();
  EXPECT_TRUE(index.indexed);
  EXPECT_EQ(index.frame_count, 8u);
  EXPECT_EQ(rig.events.completed_index, 8u);
  EXPECT_TRUE(rig.events.positions.empty());  // no thumb updates without an index

  // The same table as a pre-scan gives.
  StreamSource scanned;
  ASSERT_EQ(scanned.open(rig.path), OpenError::None);
  platform::TaskProgress quiet;
  // prescan() is called directly so that the table comes from a scan; load_or_build_index() could
  // take it from a stored file.
  ASSERT_TRUE(prescan(scanned, quiet).completed);
  EXPECT_EQ(index.audio_sectors, scanned.index().audio_sectors);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(index.table[i], scanned.index().table[i]) << i;

  // The log is not cleared between the runs, so the second one adds to this count.
  const std::size_t first_run = rig.log->samples().size();
  rig.engine->start();
  rig.play_to_end();
  EXPECT_EQ(rig.log->samples().size(), 2 * first_run);  // all of it again, from the start
  EXPECT_EQ(rig.events.positions.front(), 0u);
}

TEST(ZorvelPlayback, SeeksWhileTheFirstRunBuildsTheIndexAreIgnored) {
  Rig rig(author_sectors({.frames = 8}), false);
  rig.engine->start();
  // The window thread seeks while the run is still writing the index.
  for (int i = 0; i < 500000 && rig.engine->running(); ++i) {
    // Asked again on each pass, so that requests fall into different stages of the run. One that
    // was obeyed would skip or repeat sound and break the comparison below.
    rig.engine->request_seek(2);
    rig.clock.advance(2);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  rig.engine->wait();
  EXPECT_EQ(rig.source.index().frame_count, 8u);
  EXPECT_EQ(rig.log->samples(), rig.expected_sound());  // all of it, once, in order
}

TEST(ZorvelPlayback, ASeekWhilePlayingTakesEffectAfterTheCurrentFrame) {
  Rig rig(author_sectors({.frames = 12}));
  // The request is made from within the notification for frame 1, and frames 2 to 7 are then
  // absent from the positions.
  rig.events.on_position = [&](std::uint32_t frame) {
    if (frame == 1) rig.engine->request_seek(8);
  };
  rig.engine->start();
  rig.play_to_end();
  EXPECT_EQ(rig.events.positions, (std::vector<std::uint32_t>{0, 1, 8, 9, 10, 11}));
  // The sound goes on from frame 8's sectors after what was already queued.
  const auto played = rig.log->samples();
  // Just the lengths are compared: this decodes from frame 8's sector with a fresh history, so
  // sample values need not match.
  const auto tail = rig.expected_sound(rig.source.index().table[8]);
  ASSERT_GE(played.size(), tail.size());
  EXPECT_LT(played.size(), rig.expected_sound().size());
}

TEST(ZorvelPlayback, PausingContinuesWhereReadingStoppedAndDropsKeepCounting) {
  Rig rig(author_sectors({.frames = 12}));
  std::atomic<bool> reached{false};
  rig.events.on_position = [&](std::uint32_t frame) {
    if (frame == 3) reached = true;
  };
  rig.engine->set_smooth(false);  // the held clock makes early frames drop
  rig.engine->start();
  ASSERT_TRUE(rig.events.wait_for([&] { return reached.load(); }));
  rig.engine->stop();
  const std::uint32_t dropped = rig.engine->dropped_frames();
  // The run may get past frame 3 before stop() takes effect, so the last position is read here,
  // not assumed.
  const std::uint32_t last = rig.events.positions.back();
  EXPECT_GT(dropped, 0u);
  // Cleared so that front() is the first position of the second run.
  rig.events.positions.clear();
  rig.engine->start();
  rig.play_to_end();
  ASSERT_FALSE(rig.events.positions.empty());
  EXPECT_EQ(rig.events.positions.front(), last + 1);
  EXPECT_GE(rig.engine->dropped_frames(), dropped);
  EXPECT_EQ(rig.events.ends, (std::vector<bool>{false, true}));
}

TEST(ZorvelPlayback, AWaveDeviceThatCannotOpenShowsTheMessageAndClosesTheStream) {
  Rig rig(author_sectors({.frames = 3}), false, [](const platform::PcmFormat&, platform::WaveDoneCallback) {
    return platform::WaveOpenResult{platform::WaveResult::no_device, nullptr, "none"};
  });
  rig.engine->start();
  rig.engine->wait();
  EXPECT_EQ(rig.events.errors, (std::vector<std::string>{"waveデバイスのオープンに失敗しました"}));
  EXPECT_EQ(rig.events.closes, 1);
  EXPECT_FALSE(rig.source.is_open());
  // The run failed before it got to playing, so neither a start nor an end of playing was
  // reported.
  EXPECT_TRUE(rig.events.playing_states.empty());
  EXPECT_EQ(rig.events.ends, (std::vector<bool>{false}));
  rig.engine->start();  // no stream: no run, and no empty index made up
  rig.engine->wait();
  EXPECT_EQ(rig.events.ends.size(), 1u);
  EXPECT_FALSE(rig.source.index().indexed);
}

}  // namespace
}  // namespace psx::zorvel
