/*
 * Checks that a movie's sectors survive being written to disk and read back in three file forms,
 * that the RIFF header agrees with the sectors it describes, and that failed writes, pipes and
 * links leave the folder as it should be. The sectors come from one small interleaved movie, built
 * afresh by the tests that need it. Files go into a scratch folder that lasts as long as the test
 * body.
 */
#include "authoring/stream_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "authoring/interleaver.h"
#include "formats/sector_file.h"
#include "testsupport/temp_dir.h"

namespace psx::authoring {
namespace {

// A small movie: Form 1 video and Form 2 sound, file number 7.
std::vector<RawSector> small_movie() {
  InterleaveOptions o;
  o.file_number = 7;
  Interleaver il(o, {AudioTrack{1, std::vector<XaSectorData>(2)}});
  // At 5000 bytes a frame is larger than the 2048 data bytes of a Form 1 sector, so it has to be
  // spread over several.
  std::vector<std::uint8_t> frame(5000, 0x5A);
  // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
  // returning a vector cannot do.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(il.add_frame(frame), InterleaveError::None);
  return il.finish();
}

class SectorFileForms : public ::testing::TestWithParam<SectorForm> {};

TEST_P(SectorFileForms, ReaderGetsTheSectorsBack) {
  const SectorForm form = GetParam();
  const auto sectors = small_movie();
  testsupport::TempDir dir;
  const std::string path = dir.file("movie.str");
  ASSERT_EQ(write_sector_file(path, sectors, form), WriteError::None);

  const std::size_t sector_bytes = form == SectorForm::Raw2336 ? kSectorSize2336 : kRawSectorSize;
  EXPECT_EQ(std::filesystem::file_size(path),
            (form == SectorForm::Riff ? kRiffHeaderSize : 0) + sectors.size() * sector_bytes);
  SectorFile file;
  ASSERT_EQ(file.open(path), SectorFileError::None);
  EXPECT_EQ(file.form(), form);
  ASSERT_EQ(file.sector_count(), sectors.size());
  RawSector s;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    ASSERT_TRUE(file.read(i, s));
    // The 2336-byte form stores 16 bytes fewer per sector, yet the whole sector is compared, so
    // the reader has to supply the missing ones exactly.
    EXPECT_EQ(s.bytes, sectors[i].bytes) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, SectorFileForms,
                         ::testing::Values(SectorForm::Riff, SectorForm::Raw2352, SectorForm::Raw2336));

TEST(StreamWriter, RiffHeaderDescribesTheFile) {
  const auto sectors = small_movie();
  const auto h = riff_cdxa_header(sectors);
  const std::uint32_t data = static_cast<std::uint32_t>(sectors.size() * kRawSectorSize);
  EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
  // A RIFF length leaves out the 8 bytes of its own id and length field: 44 - 8 = 36, plus the
  // data.
  EXPECT_EQ(read_le32(&h[4]), data + 36);
  EXPECT_EQ(std::memcmp(&h[8], "CDXAfmt ", 8), 0);
  EXPECT_EQ(read_le32(&h[16]), 16u);
  // Form 1 and Form 2 sectors interleaved, readable by all: 0x3D55, big-endian.
  EXPECT_EQ(h[24], 0x3D);
  EXPECT_EQ(h[25], 0x55);
  EXPECT_EQ(std::memcmp(&h[26], "XA", 2), 0);
  EXPECT_EQ(h[28], 7);
  EXPECT_EQ(std::memcmp(&h[36], "data", 4), 0);
  EXPECT_EQ(read_le32(&h[40]), data);
}

TEST(StreamWriter, FailedWriteIsReportedAndLeavesNoFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("missing/folder/movie.str");
  EXPECT_EQ(write_sector_file(path, small_movie(), SectorForm::Riff), WriteError::CannotOpen);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Writing to a pipe or device must write through it: renaming a finished temporary file
// over it would replace the node (/dev/null among them) with a plain file.
TEST(StreamWriter, PipesAndLinksAreWrittenThroughNotReplaced) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe blocks until its other end is opened too, so the reader needs its own thread. A
  // deferred task would start only at get(), after write_file had already blocked.
  auto reader = std::async(std::launch::async, [&] {
    std::ifstream in(fifo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  });
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  EXPECT_EQ(write_file(fifo, bytes), WriteError::None);
  EXPECT_EQ(reader.get(), std::string("\1\2\3\4\5"));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  const std::string target = dir.file("target.bin"), link = dir.file("link.bin");
  ASSERT_EQ(write_file(target, bytes), WriteError::None);
  std::filesystem::create_symlink(target, link);
  // The one-byte write shrinks the target from 5 bytes to 1, which shows that the link was
  // followed and the old contents dropped.
  ASSERT_EQ(write_file(link, std::vector<std::uint8_t>{9}), WriteError::None);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::file_size(target), 1u);
}

}  // namespace
}  // namespace psx::authoring
