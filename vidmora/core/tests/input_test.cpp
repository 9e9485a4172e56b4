// Opening movies from files and from a CD, reading sectors, and gathering frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "vidmora/core/frame_gather.h"
#include "vidmora/core/iso9660_lookup.h"
#include "vidmora/core/movie_input.h"
#include "vidmora/core/tests/cd_fixture.h"
#include "vidmora/core/tests/movie_fixture.h"

namespace psx::vidmora {
namespace {

using testing::TempDir;
using testsupport::write_bytes;

// Keeps the whole file in memory so a case can damage it before it reaches the disk.
std::vector<std::uint8_t> riff_bytes(const std::vector<RawSector>& sectors) {
  return authoring::serialize_sectors(sectors, SectorForm::Riff);
}

TEST(OpenSource, RefusesWhatIsNoMovieWithItsMessage) {
  TempDir dir;
  const auto movie = testing::author({.frames = 4, .sound = false});
  // The only video sector stands at index 33, behind sectors 0 to 32. The expected answer is
  // kNotMovie, so the search has to give up while there are still sectors to read; no_video_short
  // below runs out of file first and gets kReadFailed.
  std::vector<RawSector> late_video(33, testing::empty_sector());
  late_video.push_back(testing::video_sector(1, 1));

  auto not_cdxa = riff_bytes(movie);
  // Bytes 8 to 11 of a RIFF file name its form type. Only these change, so the sectors behind them
  // are still a good movie.
  std::memcpy(&not_cdxa[8], "WAVE", 4);
  std::vector<std::uint8_t> text;
  // 300 times 10 bytes is 3000, far longer than the 30 bytes of short_header, so this one fails on
  // its content and not on its length.
  for (int i = 0; i < 300; ++i) text.insert(text.end(), {'s', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't', '\n'});
  auto ragged = riff_bytes(movie);
  // 1000 bytes are less than a sector in any form, so the data no longer ends on a sector
  // boundary.
  ragged.resize(ragged.size() + 1000);
  // Picture sizes no stream holds, as the first video sector claims them (0xFFFF was -1).
  const auto sized = [&](std::uint16_t width, std::uint16_t height) {
    // Works on a copy, so each case starts from the undamaged movie.
    auto m = movie;
    // User data begins at byte 24, and a video sector's header opens with 0x60 there. Width and
    // height lie 16 and 18 bytes further on, at 40 and 42.
    for (auto& s : m)
      if (s.bytes[24] == 0x60) write_le16(&s.bytes[40], width), write_le16(&s.bytes[42], height);
    return riff_bytes(m);
  };

  struct Case {
    // Serves as the file's name in the temporary directory and as the label of a failed check.
    const char* name;
    std::vector<std::uint8_t> bytes;
    ConvertMode mode;
    int code;
  };
  // The last two size cases step just past 640 x 480 in one direction each, so either limit is
  // tested without the other.
  const std::vector<Case> cases = {
      {"not_cdxa", not_cdxa, ConvertMode::Normal, kNotMovie},
      {"ragged", ragged, ConvertMode::Normal, kNotMovie},
      {"late_video", riff_bytes(late_video), ConvertMode::Normal, kNotMovie},
      {"short_header", std::vector<std::uint8_t>(30, 'x'), ConvertMode::Normal, kReadFailed},
      {"text_file", text, ConvertMode::Normal, kNotMovie},
      {"normal_movie_as_vedud", riff_bytes(movie), ConvertMode::Vedud, kNotMovie},
      {"height_ffff", sized(64, 0xFFFF), ConvertMode::Normal, kNotMovie},
      {"size_4095", sized(4095, 4095), ConvertMode::Normal, kNotMovie},
      {"width_32767", sized(32767, 480), ConvertMode::Normal, kNotMovie},
      {"width_641", sized(641, 480), ConvertMode::Normal, kNotMovie},
      {"height_481", sized(640, 481), ConvertMode::Normal, kNotMovie},
      // Three sectors only: the search for the first video sector runs off the end.
      {"no_video_short", riff_bytes(std::vector<RawSector>(3, testing::empty_sector())), ConvertMode::Normal,
       kReadFailed},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    write_bytes(path, c.bytes);
    // A new input for each case, so is_open() cannot reflect an earlier one.
    MovieInput input;
    EXPECT_EQ(input.open_source(path, c.mode), c.code) << c.name;
    EXPECT_FALSE(input.is_open()) << c.name;
  }
  MovieInput input;
  EXPECT_EQ(input.open_source(dir.file("missing.str"), ConvertMode::Normal), kOpenFailed);

  EXPECT_STREQ(open_error_text(kSeekFailed), "File seek ERROR.");
  EXPECT_STREQ(open_error_text(kReadFailed), "File read ERROR.");
  EXPECT_STREQ(open_error_text(kNotMovie), "This file isn't PSX movie file format.");
  EXPECT_STREQ(open_error_text(kOpenFailed), "File open ERROR.");
}

TEST(OpenSource, ReadsRiffAndBareSectorFilesAlike) {
  TempDir dir;
  const auto movie = testing::author({.frames = 4, .width = 80, .height = 32});
  for (SectorForm form : {SectorForm::Riff, SectorForm::Raw2352, SectorForm::Raw2336}) {
    MovieInput input;
    const std::string path = testing::write_movie(dir,
                                                  form == SectorForm::Riff      ? "m.str"
                                                  : form == SectorForm::Raw2352 ? "m.2352"
                                                                                : "m.2336",
                                                  movie, form);
    // A movie from a file answers 1; one from the CD answers its sector count, as the CD test
    // below expects.
    ASSERT_EQ(input.open_source(path, ConvertMode::Normal), 1) << sector_form_name(form);
    EXPECT_EQ(input.total_sectors(), static_cast<std::int32_t>(movie.size()));
    EXPECT_EQ(input.width(), 80);
    EXPECT_EQ(input.height(), 32);
    RawSector s, at;
    // Success is 1 for a seek but 0 for a read.
    ASSERT_EQ(input.seek_sector(2), 1);
    // This read comes between the seek to 2 and the plain read on purpose: sector 2 must still be
    // next.
    ASSERT_EQ(input.read_sector_at(5, at), 0);
    ASSERT_EQ(input.read_sector(s), 0);  // the position did not move
    // The 2336-byte form leaves out the 12 sync and 4 header bytes (2352 - 16), so the comparison
    // starts behind them.
    const std::size_t from = form == SectorForm::Raw2336 ? 16 : 0;
    EXPECT_TRUE(std::equal(s.bytes.begin() + from, s.bytes.end(), movie[2].bytes.begin() + from));
    EXPECT_TRUE(std::equal(at.bytes.begin() + from, at.bytes.end(), movie[5].bytes.begin() + from));
  }
}

TEST(OpenSource, VedudMovieHasFixedPictureSize) {
  TempDir dir;
  auto movie = testing::author({.frames = 6, .width = 64, .height = 48, .sound = false});
  // Clears the type field at byte 26 of each video sector. The headers still say 64 x 48, so the
  // 320 x 224 expected below cannot come from them.
  for (auto& s : movie)
    if (s.bytes[24] == 0x60) write_le16(&s.bytes[26], 0x0000);
  MovieInput input;
  const std::string path = testing::write_movie(dir, "vedud.str", movie);
  ASSERT_EQ(input.open_source(path, ConvertMode::Vedud), 1);
  EXPECT_EQ(input.width(), 320);
  EXPECT_EQ(input.height(), 224);
  // The same file is refused in the other mode, the reverse of normal_movie_as_vedud above.
  EXPECT_EQ(input.open_source(path, ConvertMode::Normal), kNotMovie);
}

TEST(Iso9660, ComponentsAreUpperCasedWithVersion) {
  // The drive is dropped and both slashes separate. Only the last part gets the version, and a
  // name without a dot gets one first: README becomes README.;1.
  EXPECT_EQ(iso9660_components("d:\\movie\\open.str"), (std::vector<std::string>{"MOVIE", "OPEN.STR;1"}));
  EXPECT_EQ(iso9660_components("D:/Movie/sub/README"),
            (std::vector<std::string>{"MOVIE", "SUB", "README.;1"}));
}

TEST(OpenSource, FindsAFileOnTheCdAndReadsItRaw) {
  const auto movie = testing::author({.frames = 5, .sound = true});
  authoring::DiscImageBuilder disc;
  ASSERT_EQ(disc.add_file("/SYSTEM.CNF", std::vector<std::uint8_t>(100, 'c')),
            authoring::DiscBuildError::None);
  ASSERT_EQ(disc.add_xa_file("/MOVIE/OPEN.STR", movie), authoring::DiscBuildError::None);
  // Declared before the input that is given its address, so it is destroyed after it.
  testing::MemoryCd cd(disc);
  MovieInput input(&cd);
  ASSERT_EQ(input.open_source("d:/movie/open.str", ConvertMode::Normal), static_cast<int>(movie.size()));
  EXPECT_EQ(input.kind(), SourceKind::CdFile);
  // The title is spelled as in the path asked for, not as on the disc.
  EXPECT_EQ(input.title(), "open.str");
  RawSector s;
  // Sector 3 counts from the start of the movie, not of the disc.
  ASSERT_EQ(input.seek_sector(3), 1);
  ASSERT_EQ(input.read_sector(s), 0);
  // The disc gives each sector its own header and EDC; the subheader and data are the movie's.
  EXPECT_TRUE(std::equal(s.bytes.begin() + 16, s.bytes.begin() + 2072, movie[3].bytes.begin() + 16));

  // Not on the disc, not a file either; another drive letter is no CD drive.
  EXPECT_EQ(input.open_source("D:\\MOVIE\\NONE.STR", ConvertMode::Normal), kOpenFailed);
  EXPECT_EQ(input.open_source("E:\\MOVIE\\OPEN.STR", ConvertMode::Normal), kOpenFailed);
  // Without a bridge the path is only a file name.
  MovieInput plain;
  EXPECT_EQ(plain.open_source("d:/movie/open.str", ConvertMode::Normal), kOpenFailed);
}

TEST(GatherFrame, CollectsPayloadsAcrossOneForeignSector) {
  TempDir dir;
  std::vector<RawSector> s = {testing::empty_sector(), testing::video_sector(1, 3, 0),
                              testing::audio_sector(), testing::video_sector(1, 3, 1),
                              testing::video_sector(1, 3, 2)};
  // Fills the 2016 payload bytes, from 56 to 2072, with the sector's own index, so the gathered
  // bytes tell where they came from.
  for (std::size_t i = 0; i < s.size(); ++i)
    std::fill(s[i].bytes.begin() + 56, s[i].bytes.begin() + 2072, static_cast<std::uint8_t>(i));
  MovieInput input;
  ASSERT_EQ(input.open_source(testing::write_movie(dir, "g.str", s), ConvertMode::Normal), 1);
  std::vector<std::uint8_t> buffer(kFrameBufferSize);
  const auto r = gather_frame(input, FrameBuffer(buffer.data(), kFrameBufferSize));
  ASSERT_EQ(r.code, 1);
  // Three payloads make 6048 bytes; the leading empty sector and the audio sector add nothing.
  ASSERT_EQ(r.bytes, 3 * kVideoPayloadSize);
  // Sector 2 (audio) was stepped over and sector 3 taken as it is.
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[kVideoPayloadSize], 3);
  EXPECT_EQ(buffer[2 * kVideoPayloadSize], 4);
  // The first call used up the file's last sector, so a second frame meets the end.
  EXPECT_EQ(gather_frame(input, FrameBuffer(buffer.data(), kFrameBufferSize)).code, kReadFailed);
}

TEST(GatherFrame, FrameClaimingMoreThanTheBufferIsCut) {
  TempDir dir;
  // The frame claims 300 x 2016 = 604800 bytes, and the file really holds that many sectors, so
  // the buffer and not the end of the file stops the gathering.
  std::vector<RawSector> s(300, testing::video_sector(1, 300));
  MovieInput input;
  ASSERT_EQ(input.open_source(testing::write_movie(dir, "long.str", s), ConvertMode::Normal), 1);
  std::vector<std::uint8_t> buffer(kFrameBufferSize);
  const auto r = gather_frame(input, FrameBuffer(buffer.data(), kFrameBufferSize));
  // A cut frame still counts as a success; the byte count stops at the buffer's size.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.bytes, kFrameBufferSize);
}

}  // namespace
}  // namespace psx::vidmora
