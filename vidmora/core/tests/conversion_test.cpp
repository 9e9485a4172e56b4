// Whole conversions of authored movies into AVI files, read back by our own reader and by
// ffprobe: picture and sample counts, frame choice, sound timing, threads, stopping, and
// the same movie from a disc image through the CD bridge library.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "authoring/disc/iso9660_builder.h"
#include "formats/byte_order.h"
#include "platform/avi/tests/ffprobe.h"
#include "vidmora/core/analysis_cache.h"
#include "vidmora/core/analysis_run.h"
#include "vidmora/core/conversion.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/sector_tests.h"
#include "vidmora/core/status_figures.h"
#include "vidmora/core/tests/avi_readback.h"
#include "vidmora/core/tests/movie_fixture.h"

namespace psx::vidmora {
namespace {

using testing::TempDir;

// Records notices; the end and every picture can be waited for.
class Events : public RecordingFrontEnd {
 public:
  // The base class records the notice before the flag is set, so whoever wakes from wait() finds
  // it already recorded. done_ is never cleared: one object serves one awaited run, and a later
  // wait() would return at once.
  void conversion_done() override {
    RecordingFrontEnd::conversion_done();
    std::lock_guard lock(m_);
    done_ = true;
    cv_.notify_all();
  }
  // Runs on the thread that reports the picture, so a hook that blocks holds that thread up. The
  // hook has to be set before the run starts, as it is read without a lock.
  void picture_changed() override {
    if (on_picture) on_picture();
  }
  void wait() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return done_; });
  }
  std::function<void()> on_picture;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
};

// Everything a conversion refers to, kept together so that it outlives the run. Events holds a
// mutex and cannot be moved, which is why prepare() hands this out through a unique_ptr.
struct Prepared {
  MovieInput input;
  MovieAnalysis analysis;
  Events front;
  // What open_source() returned: convert() takes a value above 0 as opened, and prepare() skips
  // the analysis for a negative one.
  int opened = 0;
  explicit Prepared(CdBridge* cd) : input(cd) {}
};

// Opens and analyses the movie with its cache in a folder of the test.
std::unique_ptr<Prepared> prepare(const std::string& in, const TempDir& dir, ConvertMode mode, CdBridge* cd) {
  auto p = std::make_unique<Prepared>(cd);
  p->opened = p->input.open_source(in, mode);
  if (p->opened < 0) return p;
  const auto folder = dir.path();
  const CacheFolders folders{folder / "program", folder / "user"};
  // The cache ends up in the program folder under the given directory; the frame table test looks
  // for it there by name.
  std::filesystem::create_directories(folders.program);
  EXPECT_EQ(run_analysis(p->input, folders, p->front, p->analysis).result, AnalysisResult::Done);
  return p;
}

// The result of convert(). When the start fails, avi and bytes stay empty and messages tells why.
struct Converted {
  bool started = false;
  testing::AviContent avi;
  std::vector<std::byte> bytes;
  std::vector<std::string> messages;
  int frame_count = 0;  // N
};

// Settings not named here keep the defaults of ConversionSettings, so a test changes just what it
// is about.
ConversionSettings settings_with(int threads, ConvertMode mode = ConvertMode::Normal,
                                 int frame_rate = kFrameRateAuto) {
  ConversionSettings s;
  s.threads = threads;
  s.mode = mode;
  s.frame_rate_setting = frame_rate;
  return s;
}

Converted convert(const std::string& in, const std::string& out, const ConversionSettings& settings,
                  CdBridge* cd = nullptr) {
  Converted c;
  // One folder for all calls in the process. Converting the same movie again can therefore take
  // its analysis from the cache that the first call left.
  static const TempDir caches;
  auto p = prepare(in, caches, settings.mode, cd);
  EXPECT_GT(p->opened, 0);
  if (p->opened <= 0) return c;
  c.frame_count = p->analysis.frame_count;
  // The picture has the corrected size, not the movie's, and has to exist before the run that
  // draws into it.
  OutputPicture picture(settings.size.output_width(p->input.width()),
                        settings.size.output_height(p->input.height()));
  Conversion run(p->input, p->analysis, picture, p->front);
  c.started = run.start(out, settings) == 0;
  // wait() returns once the end is announced and finish() then closes the run; the file is read
  // only after both. Without a successful start no end would be announced and wait() would hang.
  if (c.started) {
    p->front.wait();
    run.finish();
    c.avi = testing::read_avi(out);
    c.bytes = platform::testing::read_file(out);
  }
  // Collected in either case, since a failed start is judged by its messages.
  c.messages = testing::texts(p->front);
  return c;
}

// Compares the pictures byte for byte. Indexes are not checked, so callers assert the frame count
// first.
bool same_frame(const testing::AviContent& a, std::size_t i, std::size_t j) {
  return a.frames[i] == a.frames[j];
}

// Authors 12 frames at 15 a second and expects 13 pictures, because the first is written twice.
// The sound follows the pictures: 44100 / 15 = 2940 sample pairs for each, 13 x 2940 = 38220 in
// all.
TEST(Conversion, NormalModeWritesEveryFrameOnceAndTheFirstTwice) {
  TempDir dir;
  const auto movie = testing::author({.frames = 12, .fps = 15, .width = 64, .height = 48});
  const auto c =
      convert(testing::write_movie(dir, "movie.str", movie), dir.file("movie.avi"), settings_with(1));
  ASSERT_TRUE(c.started);
  ASSERT_EQ(c.frame_count, 12);
  const auto& avi = c.avi;
  ASSERT_EQ(avi.streams.size(), 2u);
  ASSERT_EQ(avi.frames.size(), 13u);
  EXPECT_EQ(avi.avih_frames, 13u);
  EXPECT_TRUE(same_frame(avi, 0, 1));
  // Starts at 1 because pictures 0 and 1 are the equal pair; from there on a repeated neighbour
  // would mean a frame written twice.
  for (std::size_t i = 1; i + 1 < avi.frames.size(); ++i) EXPECT_FALSE(same_frame(avi, i, i + 1)) << i;
  // A row is 64 x 3 = 192 bytes, already a multiple of 4, so no padding enters the size.
  EXPECT_EQ(avi.frames[0].size(), 64u * 48u * 3u);

  const auto& video = avi.streams[0];
  EXPECT_EQ(video.type, "vids");
  // Microseconds for a picture, cut off rather than rounded: 1000000 / 15 = 66666.67 becomes
  // 66666.
  EXPECT_EQ(video.scale, 66666u);
  EXPECT_EQ(video.rate, 1000000u);
  EXPECT_EQ(video.length, 13u);  // frames written, not scale x F
  // The format is a BITMAPINFOHEADER: its own size at byte 0, the bits per pixel at byte 14.
  EXPECT_EQ(read_le32(&video.format[0]), 40u);
  EXPECT_EQ(read_le16(&video.format[14]), 24u);

  const auto& sound = avi.streams[1];
  EXPECT_EQ(sound.type, "auds");
  EXPECT_EQ(sound.priority, 1u);
  EXPECT_EQ(sound.rate, 44100u);
  EXPECT_EQ(sound.sample_size, 4u);
  // Counted in units of sample_size, that is in left and right pairs and not in single values.
  EXPECT_EQ(sound.length, 13u * 2940u);
  // Wave format fields: channels at byte 2, rate at 4, bytes a second at 8 (44100 x 4 = 176400)
  // and bytes per sample pair at 12.
  EXPECT_EQ(read_le16(&sound.format[2]), 2u);
  EXPECT_EQ(read_le32(&sound.format[4]), 44100u);
  EXPECT_EQ(read_le32(&sound.format[8]), 176400u);
  EXPECT_EQ(read_le16(&sound.format[12]), 4u);
  EXPECT_EQ(avi.samples.size(), 13u * 2940u * 2u);
  // The tone is there (the interleaver starts the sound with the first sector).
  EXPECT_NE(std::count(avi.samples.begin(), avi.samples.end(), 0), static_cast<long>(avi.samples.size()));

  // Comes after the checks with our own reader, so those still count on a machine without ffprobe.
  if (!platform::testing::have_ffprobe()) GTEST_SKIP() << "ffprobe not on PATH";
  const auto probed = platform::testing::probe_streams(dir.file("movie.avi"));
  ASSERT_EQ(probed.size(), 2u);
  EXPECT_EQ(probed[0].at("codec_type"), "video");
  EXPECT_EQ(probed[0].at("nb_read_frames"), "13");
  EXPECT_EQ(probed[0].at("width"), "64");
  EXPECT_EQ(probed[1].at("sample_rate"), "44100");
  EXPECT_EQ(probed[1].at("channels"), "2");
  const auto pcm = platform::testing::decode_audio(dir.file("movie.avi"));
  ASSERT_TRUE(pcm);
  // The decoded sound is raw bytes: two channels of two bytes make 4 for each sample pair.
  EXPECT_EQ(pcm->size(), 13u * 2940u * 4u);
}

// The format fields shrink with the channel count: one channel gives 2 bytes per sample and 44100
// x 2 = 88200 bytes a second.
TEST(Conversion, MonoSoundAndNoSound) {
  TempDir dir;
  const auto mono =
      convert(testing::write_movie(dir, "mono.str", testing::author({.frames = 6, .stereo = false})),
              dir.file("mono.avi"), settings_with(1));
  ASSERT_EQ(mono.avi.streams.size(), 2u);
  EXPECT_EQ(read_le16(&mono.avi.streams[1].format[2]), 1u);
  EXPECT_EQ(read_le32(&mono.avi.streams[1].format[8]), 88200u);
  EXPECT_EQ(read_le16(&mono.avi.streams[1].format[12]), 2u);
  // Six frames make seven pictures with 2940 samples each; there is no factor of 2 as in the
  // stereo test.
  EXPECT_EQ(mono.avi.samples.size(), 7u * 2940u);

  const auto silent =
      convert(testing::write_movie(dir, "silent.str", testing::author({.frames = 6, .sound = false})),
              dir.file("silent.avi"), settings_with(1));
  // A movie without sound gets no audio stream at all, rather than an empty one.
  ASSERT_EQ(silent.avi.streams.size(), 1u);
  EXPECT_EQ(silent.avi.frames.size(), 7u);
}

// The disc delivers 150 sectors a second at double speed, so sound that starts at sector 150 is
// one second late. That second has to be in the file as zeros, or the sound would run ahead of the
// picture.
TEST(Conversion, SoundStartingAtSector150BeginsWithOneSecondOfSilence) {
  TempDir dir;
  const auto movie = testing::sound_from_sector(150, 30, 15);
  const auto c =
      convert(testing::write_movie(dir, "late.str", movie), dir.file("late.avi"), settings_with(1));
  ASSERT_TRUE(c.started);
  const auto& s = c.avi.samples;
  // Asserted first because the ranges below reach to 88200 + 4000 values. One second of stereo is
  // 2 x 44100 = 88200.
  ASSERT_GT(s.size(), 2u * 44100u + 5000u);
  EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 2 * 44100, [](std::int16_t v) { return v == 0; }));
  // The tone has to start right behind the silence. A sine passes through zero now and then, so
  // 3000 of 4000 values are enough.
  EXPECT_GT(std::count_if(s.begin() + 2 * 44100, s.begin() + 2 * 44100 + 4000,
                          [](std::int16_t v) { return v != 0; }),
            3000);
}

// The movie is authored at 30 frames a second, but setting 4 makes it 15: the picture time becomes
// 66666 and each picture takes 2940 sample pairs instead of 1470. The frame count stays 10 + 1, so
// the rate changes the timing and not the choice of frames.
TEST(Conversion, FrameRateSettingReplacesTheAnalysedRate) {
  TempDir dir;
  const auto c = convert(testing::write_movie(dir, "fast.str", testing::author({.frames = 10, .fps = 30})),
                         dir.file("fast.avi"), settings_with(1, ConvertMode::Normal, 4));
  ASSERT_TRUE(c.started);
  EXPECT_EQ(c.avi.frames.size(), 11u);
  EXPECT_EQ(c.avi.streams[0].scale, 66666u);
  EXPECT_EQ(c.avi.samples.size(), 11u * 2940u * 2u);
}

std::vector<RawSector> vedud(std::vector<RawSector> movie) {
  // Only sectors whose user data, from byte 24 of the raw sector, begins with 0x60 are changed.
  // The vector is a copy, so the caller's movie stays as it was.
  for (auto& s : movie)
    if (s.bytes[24] == 0x60) write_le16(&s.bytes[26], 0x0000);
  return movie;
}

// In this mode the distance between frame starts decides how often a frame is written, measured
// against 5 sectors for one picture. The rate of the stream is then 30 a second, whatever the
// movie's own rate.
TEST(Conversion, VedudTimesFramesBySectorPosition) {
  TempDir dir;
  // 5 sectors apart (30 a second): each frame once.
  const auto even = convert(
      testing::write_movie(dir, "v5.str",
                           vedud(testing::author(
                               {.frames = 10, .fps = 30, .width = 320, .height = 224, .sound = false}))),
      dir.file("v5.avi"), settings_with(1, ConvertMode::Vedud));
  ASSERT_TRUE(even.started);
  // Ten frames give ten pictures: the doubled first frame of the normal mode is absent here.
  ASSERT_EQ(even.avi.frames.size(), 10u);
  for (std::size_t i = 0; i + 1 < 10; ++i) EXPECT_FALSE(same_frame(even.avi, i, i + 1)) << i;
  EXPECT_EQ(even.avi.streams[0].scale, 33333u);

  // 10 sectors apart: frame 0 once, every later frame twice.
  const auto slow = convert(
      testing::write_movie(dir, "v10.str",
                           vedud(testing::author(
                               {.frames = 6, .fps = 15, .width = 320, .height = 224, .sound = false}))),
      dir.file("v10.avi"), settings_with(1, ConvertMode::Vedud));
  // 1 + 5 x 2 = 11 pictures from 6 frames.
  ASSERT_EQ(slow.avi.frames.size(), 11u);
  EXPECT_FALSE(same_frame(slow.avi, 0, 1));
  // The equal pairs are (1,2), (3,4) up to (9,10); the next loop checks the borders between them,
  // (2,3) up to (8,9).
  for (std::size_t i = 1; i < 11; i += 2) EXPECT_TRUE(same_frame(slow.avi, i, i + 1)) << i;
  for (std::size_t i = 2; i + 1 < 11; i += 2) EXPECT_FALSE(same_frame(slow.avi, i, i + 1)) << i;

  // Variable on a normal movie times it the same way.
  const auto variable =
      convert(testing::write_movie(dir, "var.str", testing::author({.frames = 6, .fps = 15, .sound = false})),
              dir.file("var.avi"), settings_with(1, ConvertMode::Normal, kFrameRateVariable));
  EXPECT_EQ(variable.avi.frames.size(), 11u);
}

// A movie with broken frames: one of version 4 (nothing decodes, so the whole picture is
// the last macroblock of the frame before) and one whose bitstream turns to zeros.
std::vector<RawSector> damaged_movie() {
  auto movie = testing::author({.frames = 16, .fps = 15, .width = 96, .height = 64});
  int frame = 0;
  for (auto& s : movie) {
    // Passes over sound sectors and later sectors of a frame: the halfword at byte 28 is 0 only in
    // a frame's first sector. So frame counts frames, and the damage hits the start of the
    // bitstream.
    if (s.bytes[24] != 0x60 || read_le16(&s.bytes[28]) != 0) continue;
    // The bitstream starts at 56, after 24 bytes of raw sector header and 32 of frame header; its
    // version is the halfword 6 bytes in.
    if (frame == 5) write_le16(&s.bytes[56 + 6], 4);
    // Leaves the 8 bytes of bitstream header intact, so decoding starts normally and then meets
    // 192 zero bytes.
    if (frame == 9) std::fill(s.bytes.begin() + 56 + 8, s.bytes.begin() + 56 + 200, 0);
    ++frame;
  }
  return movie;
}

// The pictures one decoder gives when it decodes the movie's frames 0, 0, 1, 2, ... in
// turn, carrying its last macroblock from frame to frame.
std::vector<std::vector<std::byte>> decoded_in_order(const std::string& path, int frames) {
  MovieInput input;
  EXPECT_EQ(input.open_source(path, ConvertMode::Normal), 1);
  MovieAnalysis a;
  const std::atomic<bool> cancel{false};
  // Analyses the movie directly, without a cache, so the reference doesn't depend on what
  // convert() stored.
  EXPECT_EQ(analyze_movie(input, cancel, {}, a), AnalysisOutcome::Done);
  // One decoder for all frames, made outside the loop: the carried macroblock lives in it and
  // would be lost with a new one.
  FrameDecoder decoder(input.width(), input.height(), processor_decode_path(), ConvertMode::Normal);
  OutputPicture picture(input.width(), input.height());
  const PictureScaler scaler(input.width(), input.height(), SizeCorrection{}, input.width(), input.height());
  std::vector<std::uint8_t> buffer(kFrameBufferSize);
  std::vector<std::vector<std::byte>> out;
  // The bound is inclusive because frame 0 comes twice: for 16 frames i runs from 0 to 16 and
  // max(0, i - 1) gives 0, 0, 1 up to 15.
  for (int i = 0; i <= frames; ++i) {
    input.seek_sector(a.start_at(std::max(0, i - 1)));
    const auto g = gather_frame(input, FrameBuffer(buffer.data(), kFrameBufferSize));
    decoder.decode_frame(std::span(buffer.data(), g.bytes));
    scaler.convert(decoder.pixels(), decoder.stride(), picture);
    const auto rows = picture.rows();
    // A copy is kept because the next pass draws into the same picture.
    out.emplace_back(reinterpret_cast<const std::byte*>(rows.data()),
                     reinterpret_cast<const std::byte*>(rows.data() + rows.size()));
  }
  return out;
}

// A damaged frame needs the last macroblock of the frame before, which another thread may have
// decoded. Frames 5 and 9 of the damaged movie bring that about, so the bytes agree only if the
// macroblock is handed on in movie order.
TEST(Conversion, ThreadsWriteTheSameFileAsOneThread) {
  TempDir dir;
  const auto path = testing::write_movie(dir, "damaged.str", damaged_movie());
  const auto one = convert(path, dir.file("one.avi"), settings_with(1));
  ASSERT_TRUE(one.started);
  ASSERT_EQ(one.avi.frames.size(), 17u);
  // Ties the single thread to the plain sequential decoder; otherwise all thread counts could
  // agree on the same wrong pictures.
  EXPECT_TRUE(one.avi.frames == decoded_in_order(path, 16));
  for (int threads : {2, 7}) {
    const auto many = convert(path, dir.file("many.avi"), settings_with(threads));
    ASSERT_TRUE(many.started);
    // Compares the whole file, so headers, sound and the order of chunks have to agree too.
    EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
  }
  // The same holds with size correction and on the integer path.
  auto scaled = settings_with(1);
  // This correction turns the 96 x 64 movie into 320 x 240, as the frame size below confirms.
  scaled.size = {true, 2, 2, Sampling::Bilinear};
  scaled.path = DecodePath::Integer;
  const auto scaled_one = convert(path, dir.file("s1.avi"), scaled);
  scaled.threads = 5;
  const auto scaled_many = convert(path, dir.file("s5.avi"), scaled);
  ASSERT_EQ(scaled_one.avi.frames.size(), 17u);
  EXPECT_EQ(scaled_one.avi.frames[0].size(), 320u * 240u * 3u);
  EXPECT_TRUE(scaled_one.bytes == scaled_many.bytes);
}

// Holds the run at its first reported picture until the test is about to stop it, so that it
// cannot reach the end on its own. Headers, pictures and sound must then all agree with the number
// of frames written.
TEST(Conversion, StoppingLeavesAValidFileWithWhatWasWritten) {
  TempDir dir;
  const std::string in = testing::write_movie(dir, "long.str", testing::author({.frames = 120, .fps = 15}));
  const std::string out = dir.file("stopped.avi");
  for (int threads : {1, 4}) {
    auto p = prepare(in, dir, ConvertMode::Normal, nullptr);
    OutputPicture picture(p->input.width(), p->input.height());
    std::mutex m;
    std::condition_variable cv;
    bool reached = false, stopping = false;
    // Called on a thread of the run: it reports the first picture and then sleeps until the test
    // lets go. stopping stays true afterwards, so later pictures pass without waiting.
    p->front.on_picture = [&] {
      std::unique_lock lock(m);
      reached = true;
      cv.notify_all();
      cv.wait(lock, [&] { return stopping; });
    };
    // Declared after the mutex, the condition variable and the flags, so it is destroyed before
    // the objects its callback uses.
    Conversion run(p->input, p->analysis, picture, p->front);
    ASSERT_EQ(run.start(out, settings_with(threads)), 0);
    {
      // The block gives the lock back before stop() is called. The sleeping callback needs the
      // mutex to wake up, so a stop() that waits for the run while holding it would never return.
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return reached; });
      stopping = true;
      cv.notify_all();
    }
    run.stop();
    EXPECT_FALSE(run.finished());
    const auto written = run.frames_written();
    // A full run writes 120 + 1 = 121 pictures.
    EXPECT_LT(written, 121);
    const auto avi = testing::read_avi(out);
    EXPECT_EQ(static_cast<std::int64_t>(avi.frames.size()), written);
    // Sound is cut at the same point as the pictures: 2940 sample pairs for each one written.
    EXPECT_EQ(static_cast<std::int64_t>(avi.samples.size()), written * 2940 * 2);
    if (platform::testing::have_ffprobe()) {
      const auto probed = platform::testing::probe_streams(out);
      ASSERT_EQ(probed.size(), 2u);
      EXPECT_EQ(probed[0].at("nb_read_frames"), std::to_string(written));
    }
  }
}

// Started and stopped over and over, at any point of the run: every stop leaves a file
// with exactly what was written (and the sanitizer build sees no thread or byte lost).
TEST(Conversion, StartingAndStoppingAHundredTimesLosesNothing) {
  TempDir dir;
  const std::string in = testing::write_movie(dir, "m.str", testing::author({.frames = 30, .fps = 15}));
  auto p = prepare(in, dir, ConvertMode::Normal, nullptr);
  OutputPicture picture(p->input.width(), p->input.height());
  // One object for all the rounds, so every start also has to clear what the round before left,
  // the count of written frames included.
  Conversion run(p->input, p->analysis, picture, p->front);
  const std::string out = dir.file("again.avi");
  for (int i = 0; i < 100; ++i) {
    // Cycles through 1, 2 and 3 threads, while the loop below waits for 0 to 7 frames; the two
    // periods differ, so the pairings change from round to round.
    ASSERT_EQ(run.start(out, settings_with(1 + i % 3)), 0) << i;
    while (run.frames_written() < i % 8 && run.running()) std::this_thread::yield();
    // A run that has already reached its end must also give 0 here, since the test does not
    // control how far it gets.
    ASSERT_EQ(run.stop(), 0) << i;
    const auto avi = testing::read_avi(out);
    ASSERT_EQ(static_cast<std::int64_t>(avi.frames.size()), run.frames_written()) << i;
    ASSERT_EQ(static_cast<std::int64_t>(avi.samples.size()), run.frames_written() * 2940 * 2) << i;
  }
  // Stopping is no error: a hundred stops may not leave one message.
  EXPECT_TRUE(testing::texts(p->front).empty());
}

// The run's end as a window gets it: posted from the run thread with the flags already
// final, while the owner's thread is busy elsewhere (here: already in finish()).
TEST(Conversion, TheEndIsPostedFromTheRunThreadAndNeverWaitsForTheOwner) {
  TempDir dir;
  const std::string in = testing::write_movie(dir, "m.str", testing::author({.frames = 6, .fps = 15}));
  auto p = prepare(in, dir, ConvertMode::Normal, nullptr);
  // What the notice saw at the moment it arrived; reading the flags after finish() would not show
  // whether they were final in time.
  struct Posted {
    std::thread::id thread;
    bool running, finished;
  };
  class Queue : public RecordingFrontEnd {
   public:
    // Stores the state and returns without handing anything to the owner. The base class is not
    // called, as the test only needs the snapshot.
    void conversion_done() override {
      std::lock_guard lock(m);
      posted.push_back({std::this_thread::get_id(), run->running(), run->finished()});
    }
    // Set after construction because each object needs the other: the conversion takes the front
    // end, and the front end asks the conversion. It must be in place before start().
    Conversion* run = nullptr;
    std::mutex m;
    std::vector<Posted> posted;
  } queue;
  OutputPicture picture(p->input.width(), p->input.height());
  Conversion run(p->input, p->analysis, picture, queue);
  queue.run = &run;
  ASSERT_EQ(run.start(dir.file("m.avi"), settings_with(2)), 0);
  // Called without waiting for the notice first. If the run needed an answer from this thread to
  // announce its end, both would wait for each other here.
  run.finish();
  // Exactly one notice, and it is there by the time finish() returns. The run is over, so the list
  // is read without the lock.
  ASSERT_EQ(queue.posted.size(), 1u);
  EXPECT_NE(queue.posted[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(queue.posted[0].running);
  EXPECT_TRUE(queue.posted[0].finished);
  EXPECT_EQ(testing::read_avi(dir.file("m.avi")).frames.size(), 7u);
}

// Two ways for start() to fail, each with one message of its own. Both movies open and analyse
// normally first, which convert() checks, so the failure belongs to the start.
TEST(Conversion, StartFailuresAreShown) {
  TempDir dir;
  const std::string in = testing::write_movie(dir, "m.str", testing::author({.frames = 4}));
  const auto c = convert(in, dir.file("no/such/folder/m.avi"), settings_with(2));
  EXPECT_FALSE(c.started);
  EXPECT_EQ(c.messages, std::vector<std::string>{text::kAviFileOpen});

  // A movie that claims no picture size has no frame buffer.
  auto flat = testing::author({.frames = 4});
  // Clears the width, the halfword at byte 40, in all the video sectors, so no sector of a frame
  // still carries the real one.
  for (auto& s : flat)
    if (s.bytes[24] == 0x60) write_le16(&s.bytes[40], 0);
  const auto zero =
      convert(testing::write_movie(dir, "zero.str", flat), dir.file("zero.avi"), settings_with(1));
  EXPECT_FALSE(zero.started);
  EXPECT_EQ(zero.messages, std::vector<std::string>{text::kBufferCreateFailed});
}

// A full disk, as a file size limit makes it: the failure is shown, the run ends early and
// no broken file stays behind.
TEST(Conversion, AFailedWriteIsShownAndRemovesTheFile) {
  TempDir dir;
  const std::string in =
      testing::write_movie(dir, "m.str",
                           testing::author({.frames = 40, .fps = 15, .width = 160, .height = 112}));
  const std::string out = dir.file("full.avi");
  auto p = prepare(in, dir, ConvertMode::Normal, nullptr);
  OutputPicture picture(p->input.width(), p->input.height());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // fails with an error instead, as it would on a full disk.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // A picture takes 160 x 112 x 3 = 53760 bytes, so one fits into 65536 bytes and the second
  // already fails.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int finished;
  {
    // The inner block destroys the conversion while the small limit still holds; the limit is put
    // back before the results are checked.
    Conversion run(p->input, p->analysis, picture, p->front);
    ASSERT_EQ(run.start(out, settings_with(2)), 0);
    // Returns only if the end is announced after a failure too.
    p->front.wait();
    finished = run.finish();
    EXPECT_FALSE(run.finished());
    EXPECT_LT(run.frames_written(), 41);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(finished, -1);
  // One message for the whole run, although 40 frames were still to come when the first write
  // failed.
  EXPECT_EQ(testing::texts(p->front), std::vector<std::string>{text::kAviFileWrite});
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A cache that passes its checks but is wrong for the movie between the frames it samples
// (another file of the same name, size and first sectors can be): the conversion finds a
// frame where there is none and removes the cache.
TEST(Conversion, AFrameTableWrongForTheMovieRemovesItsCache) {
  TempDir dir;
  const auto movie = testing::author({.frames = 20, .fps = 15});
  const std::string in = testing::write_movie(dir, "m.str", movie);
  const auto cache = dir.path() / "program" / "m.krz";
  // The first call writes the cache that is altered below. An empty cache_file means that the
  // analysis was not taken from one.
  EXPECT_TRUE(prepare(in, dir, ConvertMode::Normal, nullptr)->analysis.cache_file.empty());  // a fresh pass
  ASSERT_TRUE(std::filesystem::exists(cache));

  // Frame 9 is not among the 16 of 20 read back; move its start onto a sound sector.
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream f(cache, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), {});
  }
  const std::uint32_t n = read_le32(&bytes[16]);
  ASSERT_EQ(n, 20u);
  // Behind the cache header lies a table of 32-bit start sectors, one for each frame; a second
  // table of the same length follows, so entry k of that one is at n + k.
  const auto start_at = [&](std::size_t k) { return read_le32(&bytes[kCacheHeaderSize + 4 * k]); };
  // Looks for the first sector after the start of frame 8 that is not video. Staying below the
  // start of frame 10 keeps the start sectors in rising order.
  std::uint32_t sound = start_at(8) + 1;
  while (sound < start_at(10) && is_video_sector(movie[sound], kMdecSectorType)) ++sound;
  ASSERT_LT(sound, start_at(10));
  write_le32(&bytes[kCacheHeaderSize + 4 * 9], sound);
  // Frame 9 gets the next sector in the second table too, so both entries point to the false
  // place.
  write_le32(&bytes[kCacheHeaderSize + 4 * (n + 9)], sound + 1);
  std::ofstream(cache, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  auto p = prepare(in, dir, ConvertMode::Normal, nullptr);
  // Shows that the altered cache was accepted; otherwise the run would use a fresh analysis and
  // the test would prove nothing.
  ASSERT_EQ(p->analysis.cache_file, cache);
  OutputPicture picture(p->input.width(), p->input.height());
  Conversion run(p->input, p->analysis, picture, p->front);
  ASSERT_EQ(run.start(dir.file("m.avi"), settings_with(2)), 0);
  p->front.wait();
  // A frame that is not found does not fail the run: it ends normally, and only the cache is
  // removed.
  EXPECT_EQ(run.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST(Conversion, GarbageFramesConvertWithoutHarm) {
  TempDir dir;
  auto movie = testing::author({.frames = 8, .fps = 15});
  // A fixed seed gives the same garbage in every run, so a failure can be repeated. Bytes 56 to
  // 2071 are the whole bitstream part of a sector, its header included, while the sector's frame
  // header stays intact. The frames are still found and counted, giving 8 + 1 pictures.
  std::uint32_t seed = 1;
  for (auto& s : movie)
    if (s.bytes[24] == 0x60)
      for (std::size_t i = 56; i < 2072; ++i)
        s.bytes[i] = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  const auto c =
      convert(testing::write_movie(dir, "garbage.str", movie), dir.file("garbage.avi"), settings_with(3));
  ASSERT_TRUE(c.started);
  EXPECT_EQ(c.avi.frames.size(), 9u);
}

TEST(StatusFigures, AsTheStatusWindowShowsThem) {
  EXPECT_EQ(now_frame_text(12, 300), "   12 /   300");
  // 3725 seconds are 1 x 3600 + 2 x 60 + 5.
  EXPECT_EQ(clock_text(3725), " 01 : 02 : 05");
  EXPECT_EQ(expected_seconds(4, 10, 100), std::nullopt);  // not before 5 seconds
  EXPECT_EQ(expected_seconds(9, 0, 100), std::nullopt);   // nor before the first frame
  EXPECT_EQ(expected_seconds(5, 30, 100), 16);            // trunc(5 / 30 x 100)
}

#ifdef QUORRA_LIBRARY_FILE
// Converts the same sectors once through the bridge from a disc image and once from a plain file.
// Equal bytes mean that neither the way of reading nor the thread count, 3 against 1, leaves a
// trace in the output.
TEST(Conversion, AMovieOnADiscImageConvertsAsItsFileDoes) {
  TempDir dir;
  const auto movie = testing::author({.frames = 10, .fps = 15});
  authoring::DiscImageBuilder disc;
  ASSERT_EQ(disc.add_file("/SYSTEM.CNF", std::vector<std::uint8_t>(64, 'x')),
            authoring::DiscBuildError::None);
  ASSERT_EQ(disc.add_xa_file("/MOVIE/OPEN.STR", movie), authoring::DiscBuildError::None);
  ASSERT_EQ(disc.write_bin_cue(dir.file("game.bin"), dir.file("game.cue")), authoring::DiscBuildError::None);
  // Gives drive E to the cue sheet just written, which is why the movie's path below starts with
  // that letter.
  setenv("PSXMEDIA_DRIVES", ("E=" + dir.file("game.cue")).c_str(), 1);

  QuorraLibrary quorra;
  RecordingFrontEnd messages;
  ASSERT_EQ(quorra.bind({QUORRA_LIBRARY_FILE}, messages), BindResult::Ok);
  const auto from_disc = convert("E:\\MOVIE\\OPEN.STR", dir.file("disc.avi"), settings_with(3), &quorra);
  ASSERT_TRUE(from_disc.started);
  const auto from_file =
      convert(testing::write_movie(dir, "OPEN.STR", movie), dir.file("file.avi"), settings_with(1));
  EXPECT_EQ(from_disc.avi.frames.size(), 11u);
  EXPECT_TRUE(from_disc.bytes == from_file.bytes);

  QuorraLibrary missing;
  EXPECT_EQ(missing.bind({dir.file("libquorra.so")}, messages), BindResult::LoadFailed);
  // The list holds one message although both libraries reported to the same front end, so the
  // successful bind was silent.
  EXPECT_EQ(testing::texts(messages), std::vector<std::string>{"QUORRA.DLL not found."});
}
#endif

}  // namespace
}  // namespace psx::vidmora
