/*
 * Exports stills and AVI files from an engine that has a small authored movie loaded, and checks
 * the results. Tests write the movie to a temporary folder, have the engine load it through
 * idle(), then export and compare the file with the engine's own picture buffer or with what
 * ffprobe reports. Checks of AVI contents are skipped when ffprobe is missing. An export needs a
 * movie that is not playing; the tests for a refused compressor, an empty entry and a full disk
 * also check that no file stays behind.
 */
#include "reelix/engine/movie_export.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <set>

#include "platform/image/bmp.h"
#include "reelix/engine/tests/engine_rig.h"
#include "reelix/engine/tests/movie_fixtures.h"

namespace psx::reelix {
namespace {

using testing::author_sectors;
using testing::EngineRig;
using testing::MovieShape;
using testing::TempDir;

// wants_packed is set before idle(), the call that gets the movie loaded, so the load already sees
// it. Members are destroyed in reverse order, so the engine goes before the folder.
struct Loaded {
  TempDir dir{"reelix-export"};
  std::vector<RawSector> sectors;
  EngineRig rig;
  explicit Loaded(const MovieShape& shape, bool packed_view = false) : sectors(author_sectors(shape)) {
    rig.shell.wants_packed = packed_view;
    rig.add(testing::write_movie(dir, "OPEN.STR", sectors));
    rig.engine->idle(false);
  }
  std::string path() const { return rig.engine->playlist()[0].path; }
};

TEST(MovieExport, NameProposals) {
  std::set<std::string> existing;
  const auto exists = [&](const std::string& n) { return existing.count(n) != 0; };
  EXPECT_EQ(propose_bmp_name("/movies/OPEN.STR", exists), "/movies/OPEN.bmp");
  // With the plain name and 0001 both taken, the search has to go on to the next four-digit
  // number, 0002.
  existing = {"/movies/OPEN.bmp", "/movies/OPEN0001.bmp"};
  EXPECT_EQ(propose_bmp_name("/movies/OPEN.STR", exists), "/movies/OPEN0002.bmp");
  // The only dot sits in the folder name, so it must not be taken for the start of an extension.
  EXPECT_EQ(propose_bmp_name("/a.b/OPEN", [](const std::string&) { return false; }), "/a.b/OPEN.bmp");
  EXPECT_EQ(propose_avi_name("C:\\MOVIE\\OPEN.STR"), "C:\\MOVIE\\OPEN.avi");
  EXPECT_EQ(propose_avi_name("/movies/OPEN"), "/movies/OPEN.avi");
}

TEST(MovieExport, SaveBmpWritesThePictureShownLast) {
  struct Case {
    int width, height;
    std::uintmax_t file_size;
  };
  // A 24-bit BMP has 54 bytes of headers and rows padded to a multiple of 4: 320 x 3 = 960 needs
  // no padding and gives 54 + 960 x 224 = 215094, while 250 x 3 = 750 is padded to 752.
  for (const Case c : {Case{320, 224, 215094}, Case{250, 32, 54 + 752 * 32}}) {
    Loaded m({.width = c.width, .height = c.height, .frames = 12});
    ASSERT_TRUE(m.rig.engine->loaded());
    m.rig.engine->seek(3);
    const auto file = m.dir / "still.bmp";
    ASSERT_EQ(save_bmp(*m.rig.engine, file), ExportResult::kOk);
    EXPECT_EQ(std::filesystem::file_size(file), c.file_size) << c.width;

    platform::BmpPicture picture;
    ASSERT_EQ(platform::read_bmp(file, picture), platform::BmpReadResult::Ok);
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    // The picture is the top H lines and the right W columns of the decoded buffer.
    const PicturePipeline& p = m.rig.engine->pipeline();
    const auto bitmap = p.bitmap();
    for (int y = 0; y < c.height; y += 7)
      for (int x = 0; x < c.width; x += 5) {
        // The buffer stores its rows bottom up with 4 bytes a pixel, so picture row 0 is read from
        // row height16() - 1. Columns beyond the picture's width lie on the left and are skipped
        // by adding width16() - W.
        const std::uint8_t* px = bitmap.data() + static_cast<std::size_t>(p.height16() - 1 - y) * p.stride() +
                                 static_cast<std::size_t>(p.width16() - c.width + x) * 4;
        ASSERT_EQ(picture.pixel(x, y), (std::array<std::uint8_t, 3>{px[0], px[1], px[2]})) << x << "," << y;
      }
  }
}

// Saves the same frame from a packed and from an RGB view and expects identical files. Saving must
// also leave the view as it was, which is why the packed flag and the bitmap bytes are checked
// before and after.
TEST(MovieExport, SaveBmpDecodesToRgbWhileTheViewShowsYuy2) {
  Loaded yuy2({.width = 64, .height = 48, .frames = 12}, true);
  Loaded rgb({.width = 64, .height = 48, .frames = 12});
  ASSERT_TRUE(yuy2.rig.engine->pipeline().flags.packed);
  const std::vector<std::uint8_t> shown(yuy2.rig.engine->pipeline().bitmap().begin(),
                                        yuy2.rig.engine->pipeline().bitmap().end());
  ASSERT_EQ(save_bmp(*yuy2.rig.engine, yuy2.dir / "a.bmp"), ExportResult::kOk);
  ASSERT_EQ(save_bmp(*rgb.rig.engine, rgb.dir / "b.bmp"), ExportResult::kOk);
  EXPECT_EQ(testsupport::read_bytes(yuy2.dir / "a.bmp"), testsupport::read_bytes(rgb.dir / "b.bmp"));
  EXPECT_TRUE(yuy2.rig.engine->pipeline().flags.packed);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), yuy2.rig.engine->pipeline().bitmap().begin()));

  yuy2.rig.engine->play();
  EXPECT_EQ(save_bmp(*yuy2.rig.engine, yuy2.dir / "c.bmp"), ExportResult::kNotReady);
  yuy2.rig.engine->toggle_pause();
  EXPECT_EQ(save_bmp(*yuy2.rig.engine, yuy2.dir / "c.bmp"), ExportResult::kOk);
}

// ffprobe's view of a file: "key=value" lines of the chosen entries.
std::string probe(const std::filesystem::path& file, const std::string& args) {
  const std::string command =
      "ffprobe -v error " + args + " -of default=noprint_wrappers=1 '" + file.string() + "'";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ::pclose(p);
  return out;
}
// The shell returns 0 only when ffprobe was found and ran, so a missing program leads to a skip,
// not to a failure.
bool has_ffprobe() { return std::system("ffprobe -version > /dev/null 2>&1") == 0; }

// Each search restarts one character after the last hit, so overlapping hits count as well: "aa"
// occurs twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MovieExport, FullFramesAndSoundStreams) {
  if (!has_ffprobe()) GTEST_SKIP() << "ffprobe not installed";
  Loaded m({.width = 64, .height = 48, .frames = 30});
  std::size_t audio_sectors = 0;
  for (const RawSector& s : m.sectors) audio_sectors += is_audio_sector(s);
  const auto file = m.dir / "OPEN.avi";
  const AviExportReport report = export_avi(*m.rig.engine, file, {});
  ASSERT_EQ(report.result, ExportResult::kOk);
  EXPECT_EQ(report.frames, 30u);
  // A stereo sector decodes to 8064 bytes, which is 2016 samples of 4 bytes, counted once for both
  // channels.
  EXPECT_EQ(report.audio_samples, audio_sectors * 2016);
  EXPECT_EQ(m.rig.shell.status[0], "変換終了");
  EXPECT_EQ(m.rig.shell.messages[1], "変換中(操作不可) 0");
  EXPECT_FALSE(m.rig.engine->playing());
  EXPECT_EQ(m.rig.engine->frames_shown(), 0u);

  const std::string video = probe(
      file,
      "-select_streams v -show_entries stream=codec_name,width,height,r_frame_rate,nb_frames:stream_tags=title");
  EXPECT_NE(video.find("codec_name=rawvideo"), std::string::npos) << video;
  EXPECT_NE(video.find("width=64"), std::string::npos) << video;
  EXPECT_NE(video.find("height=48"), std::string::npos) << video;
  EXPECT_NE(video.find("r_frame_rate=299/20"), std::string::npos) << video;  // 44850 / 3000
  EXPECT_NE(video.find("nb_frames=30"), std::string::npos) << video;
  EXPECT_NE(video.find("title=PlayStation Movie"), std::string::npos) << video;
  const std::string audio = probe(
      file,
      "-select_streams a -show_entries stream=codec_name,sample_rate,channels,block_align:stream_tags=title");
  EXPECT_NE(audio.find("codec_name=pcm_s16le"), std::string::npos) << audio;
  EXPECT_NE(audio.find("sample_rate=37800"), std::string::npos) << audio;
  EXPECT_NE(audio.find("channels=2"), std::string::npos) << audio;
  EXPECT_NE(audio.find("title=PlayStaion Audio #1"), std::string::npos) << audio;
  // Every frame is a key frame of H x S bytes.
  const std::string packets = probe(file, "-select_streams v -show_entries packet=size,flags");
  // A row of 64 pixels takes 64 x 3 = 192 bytes, so a frame has 48 x 192 = 9216. The newline in
  // the pattern keeps a longer number that starts with the same digits from counting.
  EXPECT_EQ(count_of(packets, "size=" + std::to_string(48 * 192) + "\n"), 30u) << packets;
  EXPECT_EQ(count_of(packets, "flags=K"), 30u) << packets;
}

TEST(MovieExport, RateOverrideAndUnknownFrameCount) {
  if (!has_ffprobe()) GTEST_SKIP() << "ffprobe not installed";
  Loaded m({.width = 32, .height = 32, .frames = 20, .audio = std::nullopt});
  // 89700 / 3000 is 29.9 frames a second, twice the 14.95 that a movie authored at 15 gets by
  // itself; ffprobe reduces it to 299/10.
  m.rig.engine->set_frame_rate(89700, 3000);  // "30 fps"
  const platform::AviStreamInfo info = video_stream_info(*m.rig.engine, platform::kDibHandler);
  EXPECT_EQ(info.scale, 3000u);
  EXPECT_EQ(info.rate, 89700u);
  EXPECT_EQ(info.length, 20u);
  const auto file = m.dir / "OPEN.avi";
  ASSERT_EQ(export_avi(*m.rig.engine, file, {}).result, ExportResult::kOk);
  const std::string video = probe(file, "-select_streams v -show_entries stream=r_frame_rate,nb_frames");
  EXPECT_NE(video.find("r_frame_rate=299/10"), std::string::npos) << video;
  // Without sound the audio stream is still there, PCM 16 bits, and empty.
  const std::string audio = probe(file, "-select_streams a -show_entries stream=codec_name,bits_per_sample");
  EXPECT_NE(audio.find("codec_name=pcm_s16le"), std::string::npos) << audio;
  EXPECT_EQ(probe(file, "-select_streams a -show_entries packet=size"), "");
}

TEST(MovieExport, WithoutAFrameCountTheSourceEndDecides) {
  TempDir dir("reelix-export-unknown");
  auto sectors = author_sectors({.width = 32, .height = 32, .frames = 25});
  for (RawSector& s : sectors)
    if (is_video_sector(s) && s.str_header().frame_number == 25) {
      StrSectorHeader h = s.str_header();
      // 25 frames at 15 a second last under 2 seconds, so a last frame numbered 9000 cannot fit
      // and the engine gives up its frame count.
      h.frame_number = 9000;
      h.store(s.user_data());
    }
  EngineRig rig;
  rig.add(testing::write_movie(dir, "OPEN.STR", sectors));
  rig.engine->idle(false);
  ASSERT_EQ(rig.engine->frame_count(), 0u);
  const AviExportReport report = export_avi(*rig.engine, dir / "OPEN.avi", {});
  EXPECT_EQ(report.result, ExportResult::kOk);
  EXPECT_EQ(report.frames, 25u);
}

// The conversion runs through the front end's task host; its texts are the status pane's,
// and a cancel leaves a finished file with the frames written so far.
TEST(MovieExport, RunsAsLongWorkThatCanBeCancelled) {
  Loaded m({.width = 32, .height = 32, .frames = 30});
  testing::PaneTaskHost& tasks = m.rig.shell.tasks;
  tasks.cancel_after = 4;  // the first text and three frames
  const auto file = m.dir / "OPEN.avi";
  const AviExportReport report = export_avi(*m.rig.engine, file, {});
  EXPECT_EQ(report.result, ExportResult::kCancelled);
  EXPECT_EQ(report.frames, 3u);
  ASSERT_EQ(tasks.task_specs.size(), 1u);
  EXPECT_TRUE(tasks.task_specs[0].cancellable);
  // The range is the movie's frame count, and the position is the number of frames written, not
  // the number in the last progress text.
  EXPECT_EQ(tasks.range, 30u);
  EXPECT_EQ(tasks.position, 3u);
  EXPECT_EQ(m.rig.shell.messages,
            (std::vector<std::string>{"変換中(操作不可)", "変換中(操作不可) 0", "変換中(操作不可) 1",
                                      "変換中(操作不可) 2", "変換終了"}));
  EXPECT_FALSE(m.rig.engine->playing());
  EXPECT_EQ(m.rig.engine->frames_shown(), 0u);
  if (has_ffprobe()) {
    const std::string video = probe(file, "-select_streams v -show_entries stream=nb_frames");
    EXPECT_NE(video.find("nb_frames=3"), std::string::npos) << video;
  }
}

TEST(MovieExport, ARefusedCompressorMakesNoFile) {
  Loaded m({.width = 32, .height = 32, .frames = 12});
  platform::CompressorChoice choice;
  choice.handler = platform::FourCC{"XVID"};
  const auto file = m.dir / "OPEN.avi";
  EXPECT_EQ(export_avi(*m.rig.engine, file, choice).result, ExportResult::kCodecRefused);
  EXPECT_FALSE(std::filesystem::exists(file));
  m.rig.engine->play();
  EXPECT_EQ(export_avi(*m.rig.engine, file, {}).result, ExportResult::kNotReady);
}

// An entry whose top lies after its end opens, but neither export may pass a cleared
// picture or an AVI without video for a result.
TEST(MovieExport, NothingIsWrittenWithoutAFrame) {
  TempDir dir("reelix-export-empty");
  EngineRig rig;
  // The entry begins at sector 20 and ends at 10, so there is no sector to read a frame from.
  rig.add(testing::write_movie(dir, "OPEN.STR", author_sectors({.width = 32, .height = 32, .frames = 12})),
          20, 10);
  rig.engine->idle(false);
  ASSERT_TRUE(rig.engine->loaded());
  EXPECT_EQ(save_bmp(*rig.engine, dir / "OPEN.bmp"), ExportResult::kNoFrame);
  EXPECT_FALSE(std::filesystem::exists(dir / "OPEN.bmp"));
  const AviExportReport report = export_avi(*rig.engine, dir / "OPEN.avi", {});
  EXPECT_EQ(report.result, ExportResult::kNoFrame);
  EXPECT_FALSE(std::filesystem::exists(dir / "OPEN.avi"));
}

// A full disk (a file size limit here) fails the export and leaves no file.
TEST(MovieExport, AFailedWriteLeavesNoFile) {
  // The movie has to be written before the limit is lowered, because the limit holds for the whole
  // process. One frame of 320 x 240 x 3 = 230400 bytes already exceeds the 64 KiB allowed later.
  Loaded m({.width = 320, .height = 240, .frames = 30});
  const auto file = m.dir / "OPEN.avi";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; once it is ignored, the write past the limit fails with
  // an error that the export can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit changes. The hard limit stays, so the process may raise the soft one again
  // afterwards.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const AviExportReport report = export_avi(*m.rig.engine, file, {});
  // The limit and the signal handler are restored before the checks, so a failing check cannot
  // leave them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(report.result, ExportResult::kFileFailed);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(MovieExport, AudioFormatForTheStream) {
  platform::WaveFormatEx adpcm = platform::pcm16_format(1, 18900);
  adpcm.format_tag = 2;
  adpcm.bits_per_sample = 4;
  const platform::WaveFormatEx f = export_audio_format(adpcm);
  EXPECT_EQ(f.format_tag, 1);
  EXPECT_EQ(f.bits_per_sample, 16);
  EXPECT_EQ(f.block_align, 2);
  EXPECT_EQ(f.average_bytes_per_second, 37800u);
  const platform::AviStreamInfo a = audio_stream_info({}, f, 8064);
  // Scale is the block size and rate the bytes per second, so rate / scale = 37800 / 2 = 18900
  // samples a second.
  EXPECT_EQ(a.scale, 2u);
  EXPECT_EQ(a.rate, 37800u);
  EXPECT_EQ(a.sample_size, 2u);
  EXPECT_EQ(a.suggested_buffer_size, 8064u);
  EXPECT_EQ(a.type, platform::FourCC{"auds"});
}

}  // namespace
}  // namespace psx::reelix
