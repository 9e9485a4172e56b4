/*
 * Writes small XA files into a temporary folder and reads them back, through the channel scan and
 * through XaFile directly. Scan cases are lists with one entry per sector, a channel number,
 * kMovie or kOther, which XaFixture turns into sectors before the file is opened. The other file
 * tests build headers by hand or cut a finished file short to reach the refusals and the end of
 * the data.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "lunaud/core/channel_scan.h"
#include "lunaud/core/xa_file.h"
#include "tests/xa_fixture.h"
#include "testsupport/temp_dir.h"

namespace psx::lunaud {
namespace {

using namespace testing;
using testsupport::TempDir;

// The interleave is the distance in sectors between the two sectors of the first channel that
// comes round again, or 1 when none does. A scan that meets a repeat goes back to sector 0; one
// that doesn't stays at the end, which is 3 for a three-sector layout.
struct ScanCase {
  const char* name;
  std::vector<int> layout;
  std::vector<std::uint8_t> channels;
  std::uint32_t interleave;
  std::uint64_t position_after;  // where the scan leaves the file
};

class ChannelScanTest : public ::testing::TestWithParam<ScanCase> {};

std::vector<int> twenty_channels() {
  std::vector<int> period;
  for (int c = 0; c < 20; ++c) period.push_back(c);
  // Two rounds, so channel 0 returns at sector 20.
  return repeat(period, 2);
}

TEST_P(ChannelScanTest, FindsChannelsInOrderAndTheInterleave) {
  const ScanCase& c = GetParam();
  TempDir dir;
  XaFixture(c.layout).write(dir / "a.xa");
  XaFile file;
  ASSERT_EQ(file.open((dir / "a.xa").string()), XaOpenError::None);
  const ChannelScan scan = scan_channels(file);
  EXPECT_EQ(scan.channels.numbers(), c.channels);
  EXPECT_EQ(scan.interleave(), c.interleave);
  EXPECT_EQ(file.sector_position(), c.position_after);
  // Without an audio sector there is no coding to compare.
  if (!c.channels.empty()) {
    EXPECT_EQ(scan.coding, kStereo37800);
  }
}

std::vector<std::uint8_t> iota_channels(int n) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(i));
  return v;
}

const std::vector<int> kSevenMovie = {kMovie, kMovie, kMovie, kMovie, kMovie, kMovie, kMovie};

// Channel 0 stands at sectors 0 and 16 and channel 1 at 8, so the interleave is 16 and not the 8
// between neighbours.
std::vector<int> two_channels_with_movie() {
  std::vector<int> l = {0};
  l.insert(l.end(), kSevenMovie.begin(), kSevenMovie.end());
  l.push_back(1);
  l.insert(l.end(), kSevenMovie.begin(), kSevenMovie.end());
  l.push_back(0);
  return l;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChannelScanTest,
    ::testing::Values(ScanCase{"EightChannelsNoMovie", repeat({0, 1, 2, 3, 4, 5, 6, 7}, 3), iota_channels(8),
                               8, 0},
                      ScanCase{"TwoChannelsSevenMovieSectorsApart", two_channels_with_movie(), {0, 1}, 16, 0},
                      ScanCase{"SingleAudioSector", {kMovie, 3, kOther}, {3}, 1, 3},
                      ScanCase{"NoAudio", {kMovie, kOther, kMovie}, {}, 1, 3},
                      // Only 16 are listed; the interleave still spans all twenty.
                      ScanCase{"TwentyChannels", twenty_channels(), iota_channels(16), 20, 0},
                      // A repeat of an unlisted channel ends the scan like any other.
                      ScanCase{"RepeatOfUnlistedChannel",
                               {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16},
                               iota_channels(16),
                               1,
                               0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(XaFileTest, OpensOnlyCdxaFiles) {
  TempDir dir;
  auto write = [&](const std::string& name, std::string bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  std::string header(44, '\0');
  header.replace(0, 4, "RIFF");
  header.replace(8, 4, "CDXA");
  std::string wave = header;
  wave.replace(8, 4, "WAVE");
  // Only bytes 8..11 are looked at.
  std::string no_riff = header;
  no_riff.replace(0, 4, "XXXX");

  XaFile file;
  EXPECT_EQ(file.open((dir / "missing.xa").string()), XaOpenError::CannotOpen);
  EXPECT_EQ(file.open(write("wave.xa", wave)), XaOpenError::NotXa);
  // 43 bytes, one short of a full header.
  EXPECT_EQ(file.open(write("short.xa", header.substr(0, 43))), XaOpenError::NotXa);
  EXPECT_EQ(file.open(write("noriff.xa", no_riff)), XaOpenError::None);
  // Two whole sectors and a partial third.
  EXPECT_EQ(file.open(write("ok.xa", header + std::string(2352 * 2 + 100, '\0'))), XaOpenError::None);
  EXPECT_EQ(file.sector_count(), 2u);
  EXPECT_EQ(file.title_name(), "ok.xa");
}

TEST(XaFileTest, TitleNameAndSeekShift) {
  EXPECT_EQ(XaFile::title_name_of("C:\\XA\\MUSIC.XA"), "MUSIC.XA");
  EXPECT_EQ(XaFile::title_name_of("D:SOUND.XA"), "SOUND.XA");
  EXPECT_EQ(XaFile::title_name_of("/tmp/xa/a.str"), "a.str");
  EXPECT_EQ(XaFile::title_name_of("plain"), "plain");

  // The counts sit beside the limits: 65535 >> 1 is 32767 and fits, while 65536 >> 1 is 32768 and
  // needs a second halving.
  const std::pair<std::uint32_t, int> shifts[] = {{0, 0},     {32767, 0}, {32768, 1},
                                                  {65535, 1}, {65536, 2}, {0xFFFFFFFFu, 17}};
  for (const auto& [count, shift] : shifts) EXPECT_EQ(XaFile::seek_shift_for(count), shift) << count;
}

TEST(XaFileTest, CutSectorsReadAsTheEnd) {
  TempDir dir;
  XaFixture fx({0, 0});
  fx.write(dir / "a.xa");
  // Cut the second sector inside its body.
  std::filesystem::resize_file(dir / "a.xa", 44 + 2352 + 1000);
  XaFile file;
  ASSERT_EQ(file.open((dir / "a.xa").string()), XaOpenError::None);
  SectorHead head;
  std::array<std::uint8_t, kBodySize> body;
  ASSERT_TRUE(file.read_head(head));
  EXPECT_TRUE(head.has_sync());
  EXPECT_TRUE(head.is_audio());
  ASSERT_TRUE(file.read_body(body));
  // The 24-byte head survived the cut, but only 976 of the 2328 body bytes did.
  ASSERT_TRUE(file.read_head(head));
  EXPECT_FALSE(file.read_body(body));
  // Seeking past the end does no harm by itself; the next read fails.
  file.seek_sector(5);
  EXPECT_FALSE(file.read_head(head));
}

}  // namespace
}  // namespace psx::lunaud
