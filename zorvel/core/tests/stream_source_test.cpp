/*
 * Checks how a stream is opened and probed, how its frame index is scanned, stored and loaded
 * again, and how sectors and whole frames are read back. Movies are authored in memory and written
 * to a temporary folder, or put into a simulated drive for the disc tests. The expected index is
 * worked out separately from the authored sectors. A test host stands in for the scan's dialog, to
 * count the scans and cancel them. The disc tests follow the temporary copy from the scan that
 * writes it to the closing that may erase it.
 */
#include "zorvel/core/stream_source.h"

#include <gtest/gtest.h>

#include <fstream>

#include "zorvel/core/messages.h"
#include "zorvel/core/prescan.h"
#include "zorvel/core/sif_file.h"
#include "zorvel/core/tests/fixtures.h"

namespace psx::zorvel {
namespace {

namespace fs = std::filesystem;
using testing::author_sectors;
using testing::CdRig;
using testing::MovieShape;
using testing::TempDir;
using testing::write_movie;

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened gives
// an empty vector.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The sector numbers that start a frame, and the audio sector count, as a playback sees them.
struct Layout {
  std::vector<std::uint32_t> frame_starts;
  std::uint32_t audio = 0;
};
// Walks the sectors without the scanning code, so it can serve as an independent expectation for
// it.
Layout layout_of(const std::vector<RawSector>& sectors) {
  Layout l;
  for (std::uint32_t i = 0; i < sectors.size(); ++i) {
    const XaSubheader s = sectors[i].subheader();
    if (kind_of(s) == SectorKind::Audio) ++l.audio;
    if (kind_of(s) == SectorKind::Movie && sectors[i].str_header().sector_index == 0)
      l.frame_starts.push_back(i);
    // Checked last, so the sector with the end mark still counts as audio or as a frame start.
    if (ends_stream(s)) break;
  }
  return l;
}

// A scan host that counts its runs and can cancel after a number of progress reports.
class TestHost final : public platform::TaskHost {
 public:
  // With the default of -1 the scan is not cancelled, because shown counts up from 0 and does not
  // meet a negative number.
  explicit TestHost(int cancel_after = -1) : cancel_after_(cancel_after) {}
  platform::TaskEnd run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) override {
    ++runs;
    title = task_spec.title;
    struct Progress final : platform::TaskProgress {
      TestHost& host;
      explicit Progress(TestHost& h) : host(h) {}
      void set_range(std::uint32_t maximum) override { host.range = maximum; }
      void report(std::string_view text, std::uint32_t) override {
        // Copied into a string, since the view's text may be gone once the report returns.
        host.last_text = text;
        // The count goes up before the comparison, so cancel_after 2 cancels during the second
        // report. The work has to notice the request and return by itself.
        if (++host.shown == host.cancel_after_) cancel();
      }
    } progress(*this);
    std::thread worker([&] { work(progress); });  // as the dialog does
    // Joined before run() returns, so a test can read the host's fields without a lock.
    worker.join();
    return progress.cancelled() ? platform::TaskEnd::Cancelled : platform::TaskEnd::Completed;
  }
  int runs = 0;
  int shown = 0;
  std::uint32_t range = 0;
  std::string title;
  std::string last_text;

 private:
  int cancel_after_;
};

TEST(ZorvelStream, FormAndProbeFollowTheFileAndItsFirstAudioSector) {
  TempDir dir;
  struct Case {
    const char* name;
    SectorForm written;
    SourceForm form;
    int rate;
    bool stereo;
    authoring::AudioStart start;
  } cases[] = {
      {"riff stereo 37.8", SectorForm::Riff, SourceForm::RiffXaFile, 37800, true,
       authoring::AudioStart::BeforeFirstPicture},
      {"2336 mono 18.9", SectorForm::Raw2336, SourceForm::RawXaFile, 18900, false,
       authoring::AudioStart::BeforeFirstPicture},
      {"stereo 18.9 (coding 0x05)", SectorForm::Riff, SourceForm::RiffXaFile, 18900, true,
       authoring::AudioStart::AfterFirstPicture},
      {"mono 37.8 (coding 0x00)", SectorForm::Raw2336, SourceForm::RawXaFile, 37800, false,
       authoring::AudioStart::AfterFirstPicture},
  };
  // The four cases combine both rates with stereo and mono, and put the first audio before or
  // after the first picture, so the probe meets the two kinds of sector in either order.
  for (const Case& c : cases) {
    const auto sectors = author_sectors(
        {.width = 80, .height = 48, .frames = 4, .rate = c.rate, .stereo = c.stereo, .audio_start = c.start});
    StreamSource source;
    ASSERT_EQ(source.open(write_movie(dir, "movie.str", sectors, c.written)), OpenError::None) << c.name;
    EXPECT_EQ(source.form(), c.form) << c.name;
    EXPECT_EQ(source.probe().rate, static_cast<std::uint32_t>(c.rate)) << c.name;
    EXPECT_EQ(source.probe().channels, c.stereo ? 2 : 1) << c.name;
    // Audio leads in the first cases: the probe still goes on to a movie sector.
    EXPECT_EQ(source.probe().width, 80) << c.name;
    EXPECT_EQ(source.probe().height, 48) << c.name;
    EXPECT_EQ(source.title(), "movie.str");
    ASSERT_NE(source.read_sector_header(), 0u);  // rewound to the first sector
    EXPECT_EQ(source.subheader(), sectors[0].subheader()) << c.name;
  }
}

TEST(ZorvelStream, OpenFailuresAndTheirMessages) {
  TempDir dir;
  const std::string missing = dir.file("none.str");
  StreamSource source;
  EXPECT_EQ(source.open(missing), OpenError::CannotOpen);
  EXPECT_EQ(open_error_message(OpenError::CannotOpen, missing), missing + "のオープンに失敗しました");

  const std::string text = dir.file("notes.txt");
  std::ofstream(text) << "neither form of stream";
  EXPECT_EQ(source.open(text), OpenError::NotAStream);
  EXPECT_EQ(open_error_message(OpenError::NotAStream, text), text + "はSTRファイルではありません");
  EXPECT_FALSE(source.is_open());

  // Movie sectors only, fewer than the probe's 65: it ends without a message.
  std::vector<RawSector> few;
  for (std::uint16_t i = 0; i < 3; ++i) few.push_back(testing::movie_sector(i, 3, 64, 48));
  EXPECT_EQ(source.open(write_movie(dir, "few.str", few)), OpenError::TooShort);
  EXPECT_EQ(open_error_message(OpenError::TooShort, "few.str"), "");

  // 65 movie sectors are enough; without sound the last sector's coding byte (0) counts.
  std::vector<RawSector> many;
  // Sectors 0 to 63 carry height 64 and those from index 64 on carry 32. A probe that ended one
  // sector earlier would report 64, so the height shows where it stopped.
  for (std::uint16_t i = 0; i < 70; ++i)
    many.push_back(testing::movie_sector(i % 10, 10, 96, i < 64 ? 64 : 32));
  ASSERT_EQ(source.open(write_movie(dir, "many.str", many)), OpenError::None);
  EXPECT_EQ(source.probe().height, 32);  // the 65th, the last one read
  EXPECT_EQ(source.probe().channels, 1);
  EXPECT_EQ(source.probe().rate, 37800u);
}

TEST(ZorvelStream, SoundOnlyStreamsOpenWithoutAPictureAndSizesOutOfRangeAreDropped) {
  TempDir dir;
  // One hundred sectors without a picture: the opening succeeds, the width stays 0 and the coding
  // byte 0x01 gives two channels.
  std::vector<RawSector> sound(100, testing::audio_sector(0x01));
  StreamSource source;
  ASSERT_EQ(source.open(write_movie(dir, "sound.xa", sound)), OpenError::None);
  EXPECT_EQ(source.probe().width, 0);
  EXPECT_EQ(source.probe().channels, 2);

  // A size that is out of range does not fail the opening; both dimensions are set to 0, as for a
  // stream with sound alone.
  std::vector<RawSector> huge = {testing::audio_sector(0), testing::movie_sector(0, 1, 65535, 65535)};
  ASSERT_EQ(source.open(write_movie(dir, "huge.str", huge)), OpenError::None);
  EXPECT_EQ(source.probe().width, 0);
  EXPECT_EQ(source.probe().height, 0);
}

TEST(ZorvelStream, ATruncatedLastSectorReadsAsZerosAndThenEnds) {
  TempDir dir;
  const auto sectors = author_sectors({.frames = 2});
  const std::string path = write_movie(dir, "cut.str", sectors);
  fs::resize_file(path, fs::file_size(path) - 2000);
  StreamSource source;
  ASSERT_EQ(source.open(path), OpenError::None);
  // The total counts whole sectors, so the cut one is left out here, although the loop below still
  // reads it.
  EXPECT_EQ(source.sector_total(), sectors.size() - 1);
  std::size_t read = 0;
  std::array<std::uint8_t, kFrameDataSize> data{};
  while (source.read_sector_header() != 0) {
    ++read;
    // For the cut sector the body ends early. The test relies on this call coming back so that the
    // next header read can return 0.
    source.read_movie_body(data);
  }
  EXPECT_EQ(read, sectors.size());                   // the cut sector's head is still there
  fs::resize_file(path, fs::file_size(path) - 340);  // now even its head is partial
  // Opened again because the file changed size. A head that cannot be read whole ends the loop, so
  // one sector fewer is read than before.
  ASSERT_EQ(source.open(path), OpenError::None);
  read = 0;
  while (source.read_sector_header() != 0) {
    ++read;
    source.skip_body();
  }
  EXPECT_EQ(read, sectors.size() - 1);
}

// The last dot after the last separator, slash or backslash, starts the extension. In "/m.d/movie"
// the dot belongs to the folder, so .SIF is appended, and in "X.Y.STR" just the last part is
// replaced.
TEST(ZorvelStream, SifPathsReplaceOnlyTheFileNamesExtension) {
  EXPECT_EQ(sif_path_for("/m/OPEN.STR"), "/m/OPEN.SIF");
  EXPECT_EQ(sif_path_for("/m/movie"), "/m/movie.SIF");
  EXPECT_EQ(sif_path_for("/m.d/movie"), "/m.d/movie.SIF");
  EXPECT_EQ(sif_path_for("C:\\A.B\\X.Y.STR"), "C:\\A.B\\X.Y.SIF");
}

TEST(ZorvelStream, PreScanGivesTheSameTableFromBothFileFormsAndStopsAtTheEndMark) {
  TempDir dir;
  auto sectors = author_sectors({.frames = 10});
  // An end mark in the middle: the scan stops after that sector.
  const Layout whole = layout_of(sectors);
  // The first sector of frame 6. With the end mark set there, that frame still gets an entry, so 7
  // of the 10 frames are expected, as the last progress text says.
  const std::uint32_t cut = whole.frame_starts[6];
  // Sets one bit in the subheader's submode byte and keeps the others, so the sector is still
  // recognised as a movie sector.
  sectors[cut].bytes[kSubheaderOffset + 2] |= submode::kEndOfRecord;
  const Layout expected = layout_of(sectors);
  std::vector<std::vector<std::uint8_t>> sifs;
  for (SectorForm form : {SectorForm::Riff, SectorForm::Raw2336}) {
    const std::string path = write_movie(dir, form == SectorForm::Riff ? "a.str" : "b.str", sectors, form);
    StreamSource source;
    ASSERT_EQ(source.open(path), OpenError::None);
    TestHost host;
    EXPECT_EQ(load_or_build_index(source, {}, host), IndexOutcome::Scanned);
    EXPECT_EQ(host.runs, 1);
    EXPECT_EQ(host.title, kScanCaption);
    EXPECT_EQ(host.range, source.sector_total());
    EXPECT_EQ(host.last_text, "7 Frame scanning.");
    EXPECT_TRUE(source.index().indexed);
    // Asserted before the loop, so the entries are not compared when the counts differ.
    ASSERT_EQ(source.index().frame_count, expected.frame_starts.size());
    EXPECT_EQ(source.index().audio_sectors, expected.audio);
    for (std::size_t i = 0; i < expected.frame_starts.size(); ++i)
      EXPECT_EQ(source.index().table[i], expected.frame_starts[i]);
    sifs.push_back(file_bytes(sif_path_for(path)));
  }
  // A header of 16 bytes and 4 bytes for each frame: 16 + 4 * 7 = 44.
  ASSERT_EQ(sifs[0].size(), 16 + 4 * expected.frame_starts.size());
  // Entries are sector numbers and not byte offsets, so both file forms give identical files.
  EXPECT_EQ(sifs[0], sifs[1]);
  // The length of 8 is given because a string built from the literal alone would stop before its
  // zero byte.
  EXPECT_EQ(std::string(sifs[0].begin(), sifs[0].begin() + 8), std::string("STRINFO\0", 8));
}

TEST(ZorvelStream, TheNextOpeningLoadsTheSifFileAndBadFilesAreIgnored) {
  TempDir dir;
  const std::string path = write_movie(dir, "m.str", author_sectors({.frames = 5}));
  {
    StreamSource source;
    ASSERT_EQ(source.open(path), OpenError::None);
    // This scan writes the index file that the rest of the test loads and spoils; the block then
    // closes its source.
    ASSERT_EQ(load_or_build_index(source, {}), IndexOutcome::Scanned);
  }
  const std::vector<std::uint8_t> good = file_bytes(sif_path_for(path));
  StreamSource source;
  ASSERT_EQ(source.open(path), OpenError::None);
  TestHost host;
  EXPECT_EQ(load_or_build_index(source, {}, host), IndexOutcome::Loaded);
  // No scan was run, so the index came from the file.
  EXPECT_EQ(host.runs, 0);
  EXPECT_EQ(source.index().frame_count, 5u);

  struct Bad {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*spoil)(std::vector<std::uint8_t>&);
  } bad[] = {
      {"signature", [](std::vector<std::uint8_t>& b) { b[6] = 'X'; }},
      {"count above the table", [](std::vector<std::uint8_t>& b) { write_le32(b.data() + 8, 40000); }},
      {"count beyond the file", [](std::vector<std::uint8_t>& b) { b.erase(b.end() - 4, b.end()); }},
      {"shorter than its header", [](std::vector<std::uint8_t>& b) { b.erase(b.begin() + 12, b.end()); }},
  };
  for (const Bad& b : bad) {
    std::vector<std::uint8_t> bytes = good;
    b.spoil(bytes);
    // The temporary stream object closes at the end of the statement, so the spoiled file is
    // complete before the index is loaded.
    std::ofstream(sif_path_for(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(source.open(path), OpenError::None);
    // Scanning is switched off so that a rejected file shows as NotBuilt; a new scan would hide
    // the rejection behind a good index.
    EXPECT_EQ(load_or_build_index(source, {.prescan = false, .tmp_path = {}}), IndexOutcome::NotBuilt)
        << b.name;
    EXPECT_FALSE(source.index().indexed) << b.name;
  }
  // Anything after the zero of the signature is not looked at.
  std::vector<std::uint8_t> bytes = good;
  bytes[7] = 0;
  ASSERT_EQ(source.open(path), OpenError::None);
  std::ofstream(sif_path_for(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(load_or_build_index(source, {.prescan = false, .tmp_path = {}}), IndexOutcome::Loaded);
}

TEST(ZorvelStream, ReadFrameGathersOneFrameFromItsIndexEntryOrFromTheStart) {
  TempDir dir;
  const auto sectors = author_sectors({.frames = 6});
  const Layout l = layout_of(sectors);
  StreamSource source;
  ASSERT_EQ(source.open(write_movie(dir, "m.str", sectors)), OpenError::None);
  std::vector<std::uint8_t> buffer(kFrameBufferSize);
  // Checks the size of the whole frame but the content of its first sector alone, which is enough
  // to tell which frame was read.
  const auto expect_frame = [&](std::size_t n, std::uint32_t frame) {
    const std::uint32_t first = l.frame_starts[frame];
    const std::size_t count = sectors[first].str_header().sector_count;
    ASSERT_EQ(n, count * kFrameDataSize);
    EXPECT_TRUE(
        std::equal(buffer.begin(), buffer.begin() + kFrameDataSize, sectors[first].video_payload().begin()));
  };
  // Without an index there is no entry to go to, so the request for frame 4 yields frame 0, and
  // current_frame records what was read, not what was asked for.
  expect_frame(source.read_frame(4, buffer), 0);  // not indexed: frame 0
  EXPECT_EQ(source.index().current_frame, 0u);
  load_or_build_index(source, {});
  expect_frame(source.read_frame(4, buffer), 4);
  EXPECT_EQ(source.index().current_frame, 4u);
  // Frame 6 is one past the last of six frames: nothing is read and current_frame stays at 4.
  EXPECT_EQ(source.read_frame(6, buffer), 0u);
  EXPECT_EQ(source.index().current_frame, 4u);
}

TEST(ZorvelStream, AFrameOfMoreThanThirtyTwoSectorsStaysInsideTheBuffer) {
  TempDir dir;
  std::vector<RawSector> sectors = {testing::audio_sector(1)};
  // Forty sectors for one frame, while the buffer takes 32 sectors of data. The last eight must be
  // left out, not written past its end.
  for (std::uint16_t i = 0; i < 40; ++i) sectors.push_back(testing::movie_sector(i, 40, 64, 48));
  StreamSource source;
  ASSERT_EQ(source.open(write_movie(dir, "long.str", sectors)), OpenError::None);
  std::vector<std::uint8_t> buffer(kFrameBufferSize);
  EXPECT_EQ(source.read_frame(0, buffer), 32 * kFrameDataSize);
}

// A disc stream: the pre-scan copies it into the TempCopy, which playback then reads.
class ZorvelDiscStream : public ::testing::Test {
 protected:
  void SetUp() override {
    sectors = author_sectors({.frames = 5});
    // The drive and its disc have to be in place before a test opens the stream; the reader itself
    // was built with the members.
    rig.insert(rig.add_drive(), dir, {{"/MOVIE/OPEN.STR", sectors}});
    fs::create_directories(tmp);
  }
  TempDir dir;
  CdRig rig;
  // Takes its binder from rig, so rig has to stay declared before it.
  AspiCdReader aspi{rig.binder(), {std::chrono::milliseconds(50)}};
  std::vector<RawSector> sectors;
  std::string tmp = dir.file("tmp");
  // The copy and its index file keep the name of the stream on the disc, which is how a later
  // opening finds the index.
  std::string copy = tmp + "/OPEN.STR";
  std::string sif = tmp + "/OPEN.SIF";
};

// The scan reads the disc once and writes the copy as it goes; afterwards the source has switched
// over, so reading_from_disc() turns false without a new opening.
TEST_F(ZorvelDiscStream, ScanCopiesTheSectorsAndPlaybackReadsTheCopy) {
  StreamSource source(&aspi);
  ASSERT_EQ(source.open("E:\\MOVIE\\OPEN.STR"), OpenError::None);
  EXPECT_EQ(source.form(), SourceForm::AspiCd);
  EXPECT_TRUE(source.reading_from_disc());
  EXPECT_EQ(load_or_build_index(source, {.prescan = true, .tmp_path = tmp}), IndexOutcome::Scanned);
  EXPECT_TRUE(source.temp_copy_in_use());
  EXPECT_FALSE(source.reading_from_disc());
  // The copy holds plain 2336-byte sectors with no file header, so its size is an exact multiple.
  ASSERT_EQ(fs::file_size(copy), sectors.size() * kSectorSize2336);
  EXPECT_TRUE(fs::exists(sif));
  // The copy reads like the disc.
  ASSERT_TRUE(source.seek_to_frame(2));
  ASSERT_NE(source.read_sector_header(), 0u);
  // Compares a sector read from the copy with the authored one at the same number, which shows
  // that the index fits the copy as well as the disc.
  EXPECT_EQ(source.subheader(), sectors[source.index().table[2]].subheader());
  // The true asks for erasing, and as this source is using the copy, both the copy and its index
  // file go.
  source.close(true);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(sif));
}

TEST_F(ZorvelDiscStream, WithoutEraseTheNextOpeningLoadsTheIndexAndReadsTheDisc) {
  {
    StreamSource source(&aspi);
    ASSERT_EQ(source.open("E:\\MOVIE\\OPEN.STR"), OpenError::None);
    ASSERT_EQ(load_or_build_index(source, {.prescan = true, .tmp_path = tmp}), IndexOutcome::Scanned);
    // The false keeps both files, which leaves the index for the next opening to find.
    source.close(false);
  }
  EXPECT_TRUE(fs::exists(copy));
  StreamSource source(&aspi);
  ASSERT_EQ(source.open("D:/MOVIE/OPEN.STR"), OpenError::None);  // another letter, the same title
  EXPECT_EQ(load_or_build_index(source, {.prescan = true, .tmp_path = tmp}), IndexOutcome::Loaded);
  EXPECT_EQ(source.index().frame_count, 5u);
  // Loading the index does not bring the old copy back into use; sectors still come from the disc.
  EXPECT_TRUE(source.reading_from_disc());
  source.close(true);  // not in use, so nothing is erased
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(ZorvelDiscStream, ACancelledScanLeavesNoFileAndNoIndex) {
  StreamSource source(&aspi);
  ASSERT_EQ(source.open("E:\\MOVIE\\OPEN.STR"), OpenError::None);
  // Cancels at the second report, when the scan has begun but not finished, so a partly written
  // copy would be left behind if it were not removed.
  TestHost host(2);
  EXPECT_EQ(load_or_build_index(source, {.prescan = true, .tmp_path = tmp}, host), IndexOutcome::Cancelled);
  EXPECT_FALSE(source.index().indexed);
  // The source has not switched to the copy, so the stream goes on reading from the disc.
  EXPECT_TRUE(source.reading_from_disc());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(sif));
}

TEST_F(ZorvelDiscStream, AnUnwritableTmpFolderStillGivesAnIndexForThisOpening) {
  StreamSource source(&aspi);
  ASSERT_EQ(source.open("E:\\MOVIE\\OPEN.STR"), OpenError::None);
  // The folder does not exist, so neither the copy nor the index file can be written. The scan
  // still completes and the index lives in memory, which ScannedOnly tells apart from Scanned.
  EXPECT_EQ(load_or_build_index(source, {.prescan = true, .tmp_path = dir.file("missing")}),
            IndexOutcome::ScannedOnly);
  EXPECT_TRUE(source.index().indexed);
  EXPECT_EQ(source.index().frame_count, 5u);
  EXPECT_TRUE(source.reading_from_disc());
}

}  // namespace
}  // namespace psx::zorvel
