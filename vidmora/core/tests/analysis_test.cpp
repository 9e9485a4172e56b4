// The audio probe, the analysis pass with its frame table and vote, and the cache.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "vidmora/core/analysis.h"
#include "vidmora/core/analysis_cache.h"
#include "vidmora/core/analysis_run.h"
#include "vidmora/core/tests/movie_fixture.h"

namespace psx::vidmora {
namespace {

using testing::TempDir;

// A movie written to a temporary folder of its own and opened in Normal mode. The folder is
// declared before the input, so it is destroyed after it. A failed open is recorded as a test
// failure, but the test body still runs.
struct Opened {
  TempDir dir;
  MovieInput input;
  std::string path;
  explicit Opened(const std::vector<RawSector>& sectors, const std::string& name = "movie.str") {
    path = testing::write_movie(dir, name, sectors);
    EXPECT_EQ(input.open_source(path, ConvertMode::Normal), 1);
  }
};

// The whole pass with a cancel flag that stays clear and no progress callback, for tests that look
// only at the result.
AnalysisOutcome analyze(MovieInput& input, MovieAnalysis& out) {
  const std::atomic<bool> cancel{false};
  return analyze_movie(input, cancel, {}, out);
}

TEST(ProbeAudio, FindsTheFirstAudioSectorAndTheDistanceToAnyNext) {
  std::vector<RawSector> s(20, testing::empty_sector());
  s[0] = testing::video_sector(1, 1);
  s[4] = testing::audio_sector(1, 1, 0x05);  // stereo, 18900 Hz
  s[4].bytes[18] = 0x20;                     // only the subheader copy says audio
  s[9] = testing::audio_sector(7, 1, 0x00);  // another channel still ends the probe
  s[12] = testing::audio_sector(1, 1, 0x05);
  Opened m(s);
  AudioTrack t;
  ASSERT_EQ(probe_audio(m.input, t), 1);
  EXPECT_EQ(t.first, 4);
  // 9 - 4: the sector of channel 7 sets the distance. Waiting for channel 1 to return at sector 12
  // would have given 8.
  EXPECT_EQ(t.interval, 5);
  EXPECT_EQ(t.rate, 18900);
  EXPECT_EQ(t.channels, 2);
  EXPECT_EQ(t.channel, 1);

  Opened silent(std::vector<RawSector>(40, testing::video_sector(1, 1)), "silent.str");
  // The result 1 does not mean that sound was found. `t` still holds the first movie's track here,
  // so the probe also has to clear what an earlier call left.
  ASSERT_EQ(probe_audio(silent.input, t), 1);
  EXPECT_FALSE(t.present());
}

TEST(AnalyzeMovie, BuildsTheFrameTableFromAcceptedFrameNumbers) {
  // Frame numbers as the video sectors carry them: a fall-back, a jump of 5 and a gap.
  const std::vector<std::uint32_t> numbers = {1, 1, 2, 2, 1, 3, 8, 3, 5, 6};
  std::vector<RawSector> s;
  for (auto n : numbers) {
    s.push_back(testing::video_sector(n, 2));
    s.push_back(testing::empty_sector());
  }
  Opened m(s);
  MovieAnalysis a;
  ASSERT_EQ(analyze(m.input, a), AnalysisOutcome::Done);
  // Only five different numbers are accepted (1, 2, 3, 5 and 6), but the missing 4 keeps its place
  // in the table, so the count is 6.
  EXPECT_EQ(a.frame_count, 6);
  // Entry k is where the frame after the k-th accepted number begins.
  EXPECT_EQ(a.frames.start[0], 0);
  // An empty sector follows each video sector, so the n-th number in the list, counted from 0,
  // sits at sector 2n: frame 2 first appears at 4 and frame 3 at 10. The 1 at sector 8 and the 8
  // at sector 12 are passed over; had the 8 been accepted after 3, start[3] would be 12 and not
  // 16.
  EXPECT_EQ(a.frames.start[1], 4);
  EXPECT_EQ(a.frames.start[2], 10);
  EXPECT_EQ(a.frames.start[3], 16);  // frame 5 after 3: entry 4 is never written...
  EXPECT_EQ(a.frames.start[4], 16);  // ...and repeats the one before
  EXPECT_EQ(a.frames.start[5], 18);
  // The repeated entry 4 keeps this relation as well, with position 17 beside start 16.
  for (int k = 0; k < a.frame_count; ++k)
    EXPECT_EQ(a.frames.pos[static_cast<std::size_t>(k)], a.frames.start[static_cast<std::size_t>(k)] + 1);
}

TEST(AnalyzeMovie, FrameNumbersFarFromTheLastAreNeverTaken) {
  std::vector<RawSector> s;
  // Neighbouring numbers differ by just 1, but that does not help them: a number is measured
  // against the last accepted one, and none of the forty gets accepted. The pass still ends as
  // Done, with an empty table.
  for (std::uint32_t n = 70000; n < 70040; ++n) s.push_back(testing::video_sector(n, 1));
  Opened m(s);
  MovieAnalysis a;
  ASSERT_EQ(analyze(m.input, a), AnalysisOutcome::Done);
  EXPECT_EQ(a.frame_count, 0);
}

TEST(AnalyzeMovie, VotesTheFrameRateFromSectorCounts) {
  struct Case {
    std::vector<std::uint16_t> counts;  // one video sector each
    int rate;
  };
  // At 150 sectors a second, 5 sectors a frame make 30 frames and 10 make 15. Other counts go to a
  // nearby rate: 7 would be 21.4 and votes for 20, 12 would be 12.5 and votes for 10. In the last
  // case 30 wins with two votes against one for 15.
  const std::vector<Case> cases = {
      {{5, 5, 5}, 30},  {{10, 10}, 15}, {{7, 7}, 20},
      {{12}, 10},       {{16, 16}, 10}, {{10, 7}, 15},  // a tie keeps the lower rate
      {{10, 5, 5}, 30},
  };
  for (const auto& c : cases) {
    std::vector<RawSector> s;
    std::uint32_t number = 1;
    // Numbers rise by one from 1 so that the pass accepts each sector as a new frame and its count
    // gets a vote. The empty sectors added below bring no votes.
    for (auto n : c.counts) s.push_back(testing::video_sector(number++, n));
    while (s.size() < 32) s.push_back(testing::empty_sector());
    Opened m(s);
    MovieAnalysis a;
    ASSERT_EQ(analyze(m.input, a), AnalysisOutcome::Done);
    EXPECT_EQ(a.frame_rate, c.rate) << c.counts.size() << " frames of " << c.counts[0];
  }
}

TEST(AnalyzeMovie, StopsWhenCancelledAndReportsProgress) {
  Opened m(testing::author({.frames = 10, .fps = 15}));
  MovieAnalysis a;
  std::vector<int> seen;
  std::atomic<bool> cancel{false};
  EXPECT_EQ(analyze_movie(
                m.input, cancel, [&](int p) { seen.push_back(p); }, a),
            AnalysisOutcome::Done);
  ASSERT_FALSE(seen.empty());
  // Repeated percentages are allowed; only a step back fails.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), 100);
  cancel = true;
  // The flag is set before the call, so the pass has to notice it without any progress callback to
  // raise it.
  EXPECT_EQ(analyze_movie(m.input, cancel, {}, a), AnalysisOutcome::Cancelled);
}

TEST(AnalysisCache, ChecksumIsX25) {
  const char* text = "123456789";
  // 0x906E is the standard check value of CRC-16/X-25 for these nine digits, so one comparison
  // covers the polynomial, bit order, start value and final inversion. The length 9 leaves out the
  // terminating zero.
  EXPECT_EQ(crc16_x25({reinterpret_cast<const std::uint8_t*>(text), 9}), 0x906E);
}

// A file that cannot be opened gives an empty vector, which the size assertion after the call
// catches before any byte is indexed.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AnalysisCache, IsWrittenOnceAndUsedWhileTheMovieIsUnchanged) {
  const auto movie = testing::author({.frames = 10, .fps = 15});
  Opened m(movie, "OPEN.MOV.STR");
  const CacheFolders folders{m.dir.path() / "program", m.dir.path() / "user"};
  std::filesystem::create_directories(folders.program);
  RecordingFrontEnd messages;

  MovieAnalysis fresh;
  auto report = run_analysis(m.input, folders, messages, fresh);
  ASSERT_EQ(report.result, AnalysisResult::Done);
  EXPECT_FALSE(report.from_cache);
  EXPECT_EQ(fresh.frame_count, 10);
  // The cache takes the movie's name up to the first dot, not the last: OPEN.MOV.STR gives
  // OPEN.krz and not OPEN.MOV.krz.
  const auto cache = folders.program / "OPEN.krz";
  ASSERT_TRUE(std::filesystem::exists(cache));
  const auto bytes = file_bytes(cache);
  // Eight bytes of signature, three 32-bit words and 32 sector checksums of 4 bytes make 148. A
  // frame adds a 4-byte start and a 4-byte position, so 10 frames give 228 bytes.
  ASSERT_EQ(bytes.size(), 148u + 8u * 10u);
  EXPECT_EQ(std::memcmp(bytes.data(), "KRZ_120j", 8), 0);
  // The length is counted in sectors, not bytes; the frame rate follows it at 12, and the
  // checksums begin at 20.
  EXPECT_EQ(read_le32(&bytes[8]), movie.size());
  EXPECT_EQ(read_le32(&bytes[12]), 15u);
  EXPECT_EQ(read_le32(&bytes[20 + 4 * 5]), crc16_x25(movie[5].bytes));
  EXPECT_EQ(read_le32(&bytes[148 + 4 * 3]), static_cast<std::uint32_t>(fresh.frames.start[3]));
  // The positions follow as a block after all ten starts, at 148 + 40 = 188, so entry 3 is at 200.
  EXPECT_EQ(read_le32(&bytes[148 + 40 + 4 * 3]), static_cast<std::uint32_t>(fresh.frames.pos[3]));

  MovieAnalysis cached;
  report = run_analysis(m.input, folders, messages, cached);
  ASSERT_EQ(report.result, AnalysisResult::Done);
  EXPECT_TRUE(report.from_cache);
  EXPECT_EQ(cached.frame_count, fresh.frame_count);
  EXPECT_EQ(cached.frame_rate, fresh.frame_rate);
  EXPECT_EQ(cached.frames.start, fresh.frames.start);
  EXPECT_EQ(cached.audio.first, fresh.audio.first);
  EXPECT_TRUE(messages.notices.empty());

  // One byte of sector 5 changes: the cache no longer describes the movie.
  auto changed = movie;
  changed[5].bytes[1000] ^= 0x01;
  authoring::write_sector_file(m.path, changed, SectorForm::Riff);
  // The changed movie is read through a new input, because m.input was opened before the file was
  // rewritten.
  MovieInput again;
  ASSERT_EQ(again.open_source(m.path, ConvertMode::Normal), 1);
  MovieAnalysis redone;
  EXPECT_EQ(read_cache(cache, again, redone, messages), CacheRead::NotUsed);
  // The old cache still lies under the right name, so run_analysis() has to turn it down itself
  // and go through the movie again.
  report = run_analysis(again, folders, messages, redone);
  EXPECT_FALSE(report.from_cache);
}

// Files that share the cached movie's name, size and first 32 sectors, and differ after.
TEST(AnalysisCache, AnotherMovieWithTheSameFirstSectorsIsNotUsed) {
  const auto movie = testing::author({.frames = 40, .fps = 15});
  Opened m(movie);
  MovieAnalysis a;
  ASSERT_EQ(analyze(m.input, a), AnalysisOutcome::Done);
  const auto path = m.dir.path() / "movie.krz";
  ASSERT_TRUE(write_cache(path, m.input, a));
  RecordingFrontEnd messages;
  MovieAnalysis same;
  // Shows that the file is accepted for its own movie, so the refusals below come from the changed
  // sectors and not from a bad cache.
  ASSERT_EQ(read_cache(path, m.input, same, messages), CacheRead::Used);

  // Joins the cached movie's first 32 sectors to another movie's sectors from 32 on, then cuts or
  // pads to the old length. Length and checksums then agree with the cache, and only what follows
  // sector 31 can tell the movies apart. `tail` must have at least 32 sectors.
  const auto with_tail = [&](std::vector<RawSector> tail) {
    std::vector<RawSector> s(movie.begin(), movie.begin() + 32);
    s.insert(s.end(), tail.begin() + 32, tail.end());
    s.resize(movie.size(), testing::empty_sector());
    return s;
  };
  auto shifted = movie;
  // Sector 40 lies beyond the checked ones, so the checksums still match while the sectors after
  // it move by one.
  shifted.insert(shifted.begin() + 40, testing::empty_sector());
  auto shorter = movie;
  // The sectors are blanked and not removed, since a shorter file would already be refused for its
  // length.
  std::fill(shorter.end() - 40, shorter.end(), testing::empty_sector());
  const std::vector<std::pair<const char*, std::vector<RawSector>>> others = {
      {"another movie's sectors", with_tail(testing::author({.frames = 40, .fps = 10}))},
      {"one sector more after the checked ones", with_tail(shifted)},
      {"the last frames gone", shorter},
  };
  for (const auto& [what, sectors] : others) {
    authoring::write_sector_file(m.path, sectors, SectorForm::Riff);
    MovieInput other;
    ASSERT_EQ(other.open_source(m.path, ConvertMode::Normal), 1);
    MovieAnalysis read;
    EXPECT_EQ(read_cache(path, other, read, messages), CacheRead::NotUsed) << what;
  }
  // A cache that does not fit is passed over without a message to the user.
  EXPECT_TRUE(messages.notices.empty());
}

TEST(AnalysisCache, DamagedFilesAreNotUsed) {
  const auto movie = testing::author({.frames = 6, .fps = 15});
  Opened m(movie);
  MovieAnalysis a;
  ASSERT_EQ(analyze(m.input, a), AnalysisOutcome::Done);
  const auto path = m.dir.path() / "movie.krz";
  ASSERT_TRUE(write_cache(path, m.input, a));
  const auto good = file_bytes(path);
  RecordingFrontEnd messages;
  // A copy of the good file with one 32-bit word replaced, low byte first as the cache stores it.
  const auto with = [&](std::size_t at, std::uint32_t value) {
    auto b = good;
    for (std::size_t i = 0; i < 4 && at + i < b.size(); ++i)
      b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  // Apart from the damage named, an entry keeps the good file's bytes, 148 + 8 x 6 = 196 in all.
  // 0xFFFFFFF0 is -16 when read as signed. With six starts the positions begin at 172, so offset
  // 180 is position 2. The last entry keeps 192 bytes but still announces six frames.
  const std::vector<std::vector<std::uint8_t>> damaged = {
      std::vector<std::uint8_t>(good.begin(), good.begin() + 40),  // short
      with(8, static_cast<std::uint32_t>(movie.size() + 1)),       // another length
      with(12, 0),                                                 // no such frame rate
      with(16, 70000),                                             // more frames than the table
      with(148, 0xFFFFFFF0u),                                      // a start before the movie
      with(148 + 4 * 6 + 4 * 2, 1),                                // a position going back
      std::vector<std::uint8_t>(good.begin(), good.end() - 4),     // table cut short
  };
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before read_cache() opens it. Opening it also truncates it, so nothing of a longer earlier
    // entry remains.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged[i].data()),
               static_cast<std::streamsize>(damaged[i].size()));
    MovieAnalysis read;
    EXPECT_EQ(read_cache(path, m.input, read, messages), CacheRead::NotUsed) << i;
  }
  EXPECT_TRUE(messages.notices.empty());
}

TEST(AnalysisCache, GoesToTheUserFolderWhenTheProgramFolderCannotBeWritten) {
  Opened m(testing::author({.frames = 6, .fps = 15}));
  // The parents of the program folder do not exist either, so a file cannot be created there.
  const CacheFolders folders{m.dir.path() / "no" / "such" / "folder", m.dir.path() / "user"};
  RecordingFrontEnd messages;
  MovieAnalysis a;
  ASSERT_EQ(run_analysis(m.input, folders, messages, a).result, AnalysisResult::Done);
  EXPECT_TRUE(std::filesystem::exists(folders.user / "movie.krz"));
  // The second run has to look in the user folder as well, or the cache written there would be of
  // no use.
  EXPECT_TRUE(run_analysis(m.input, folders, messages, a).from_cache);
}

// As a window runs a task: on a thread of its own while the caller waits, recording what
// the progress dialog would show, and pressing Cancel once the bar reaches `cancel_at`.
class WorkerTaskHost final : public platform::TaskHost {
 public:
  struct Report {
    std::string text;
    std::uint32_t position;
    int policy;  // of the thread that reported
  };

  // The worker is joined before returning. That keeps `progress` and `work` alive for as long as
  // the thread uses them, and lets the test read the recorded fields afterwards without a lock.
  // The end comes from the cancel flag alone, so a cancel at the very last report still counts as
  // Cancelled.
  platform::TaskEnd run(const platform::TaskSpec& task, const platform::TaskWork& work) override {
    task_spec = task;
    Progress progress(*this);
    std::thread worker([&] {
      worker_id = std::this_thread::get_id();
      work(progress);
    });
    worker.join();
    return progress.cancelled() ? platform::TaskEnd::Cancelled : platform::TaskEnd::Completed;
  }

  platform::TaskSpec task_spec;
  std::uint32_t range = 0;
  std::vector<Report> reports;
  std::thread::id worker_id;
  // Above the range of 100, so nothing is cancelled unless a test lowers it.
  std::uint32_t cancel_at = 1000;

 private:
  class Progress final : public platform::TaskProgress {
   public:
    explicit Progress(WorkerTaskHost& host) : host_(host) {}
    void set_range(std::uint32_t maximum) override { host_.range = maximum; }
    void report(std::string_view text, std::uint32_t position) override {
      // Argument 0 asks for the calling thread's policy, so this must be called here, on the
      // worker, and not by the test afterwards.
      host_.reports.push_back({std::string(text), position, sched_getscheduler(0)});
      if (position >= host_.cancel_at) cancel();
    }

   private:
    WorkerTaskHost& host_;
  };
};

TEST(AnalysisRun, RunsAsATaskOfTheFrontEndsHostAtIdlePriority) {
  Opened m(testing::author({.frames = 10, .fps = 15}), "OPEN.STR");
  const CacheFolders folders{m.dir.path() / "program", m.dir.path() / "user"};
  std::filesystem::create_directories(folders.program);
  WorkerTaskHost host;
  RecordingFrontEnd front;
  front.host = &host;
  MovieAnalysis a;
  ASSERT_EQ(run_analysis(m.input, folders, front, a).result, AnalysisResult::Done);
  EXPECT_EQ(a.frame_count, 10);
  EXPECT_EQ(host.task_spec.title, "Now Searcing....");
  EXPECT_EQ(host.task_spec.text, "OPEN.STR   0%");
  EXPECT_TRUE(host.task_spec.cancellable);
  EXPECT_EQ(host.range, 100u);
  EXPECT_NE(host.worker_id, std::this_thread::get_id());
  // Guards the indexing below and shows that the bar moves in steps instead of jumping to the end.
  ASSERT_GT(host.reports.size(), 10u);
  EXPECT_EQ(host.reports[0].text, "OPEN.STR   0%");
  for (std::size_t i = 1; i < host.reports.size(); ++i)
    EXPECT_LE(host.reports[i - 1].position, host.reports[i].position);
  EXPECT_LE(host.reports.back().position, 100u);
  for (const auto& r : host.reports) {
    const std::string percent = std::to_string(r.position);
    // The number is padded to three places, so the text keeps its length: 7 gets two spaces before
    // it, 42 one and 100 none.
    EXPECT_EQ(r.text, "OPEN.STR " + std::string(3 - percent.size(), ' ') + percent + "%");
    EXPECT_EQ(r.policy, SCHED_IDLE) << r.text;
  }
  EXPECT_TRUE(front.notices.empty());

  // In place the caller's own thread keeps its priority.
  const int before = sched_getscheduler(0);
  RecordingFrontEnd inline_front;
  // Without this the run would be answered from the cache written above, and the analysis whose
  // effect on the priority is tested would not take place.
  std::filesystem::remove(folders.program / "OPEN.krz");
  ASSERT_EQ(run_analysis(m.input, folders, inline_front, a).result, AnalysisResult::Done);
  EXPECT_EQ(sched_getscheduler(0), before);
}

TEST(AnalysisRun, ACancelledTaskEndsSilentlyWithoutACache) {
  Opened m(testing::author({.frames = 10, .fps = 15}));
  const CacheFolders folders{m.dir.path() / "program", m.dir.path() / "user"};
  std::filesystem::create_directories(folders.program);
  WorkerTaskHost host;
  host.cancel_at = 30;
  RecordingFrontEnd front;
  front.host = &host;
  MovieAnalysis a;
  EXPECT_EQ(run_analysis(m.input, folders, front, a).result, AnalysisResult::Cancelled);
  // The first report at 30 or more presses Cancel; the margin up to 40 leaves room for a few
  // reports before the pass notices.
  EXPECT_LT(host.reports.back().position, 40u);  // the pass stopped soon after
  EXPECT_TRUE(front.notices.empty());
  // Both folders are checked, because a cancelled run must not fall through to the user folder and
  // leave a partial table there.
  EXPECT_FALSE(std::filesystem::exists(folders.program / "movie.krz"));
  EXPECT_FALSE(std::filesystem::exists(folders.user / "movie.krz"));

  // Ctrl-C before the task starts: the pass never runs.
  const std::atomic<bool> interrupted{true};
  // This host runs the work in place and takes its cancel from the flag, which is already set, so
  // no report has to reach a limit first.
  platform::InlineTaskHost interrupted_host(&interrupted);
  front.host = &interrupted_host;
  EXPECT_EQ(run_analysis(m.input, folders, front, a).result, AnalysisResult::Cancelled);
  EXPECT_TRUE(front.notices.empty());
}

}  // namespace
}  // namespace psx::vidmora
