/*
 * Checks that sectors read back identically from three file layouts, and that bad input is refused
 * with the matching error. write_file lays down sectors made by numbered_sector, and the test
 * builds the same sectors again from their number to compare, so no expected data is stored. The
 * files live in a temporary directory, and a writing stream has to be closed before its file is
 * opened for reading.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "formats/sector_file.h"
#include "testsupport/temp_dir.h"

namespace psx {
namespace {

// The byte at offset i from 24 on is i + lba modulo 256, so neighbouring sectors differ throughout
// their payload: byte 24 is 27 in sector 3 and 28 in sector 4.
RawSector numbered_sector(std::uint32_t lba) {
  RawSector s;
  synthesise_sector_prefix(s, lba);
  XaSubheader{1, 0, 0x64, 1}.store(s.bytes.data() + 16);
  XaSubheader{1, 0, 0x64, 1}.store(s.bytes.data() + 20);
  for (std::size_t i = 24; i < kRawSectorSize; ++i) s.bytes[i] = static_cast<std::uint8_t>(i + lba);
  return s;
}

void write_file(const std::filesystem::path& p, SectorForm form, int sectors, int extra_bytes) {
  std::ofstream out(p, std::ios::binary);
  if (form == SectorForm::Riff) {
    char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'X', 'A'};
    out.write(header, sizeof header);
  }
  for (int i = 0; i < sectors; ++i) {
    const RawSector s = numbered_sector(static_cast<std::uint32_t>(i));
    // A Raw2336 file lacks the first 16 bytes of each sector, so the later comparison holds only
    // if the reader rebuilds them from the sector number.
    const std::size_t skip = form == SectorForm::Raw2336 ? 16 : 0;
    out.write(reinterpret_cast<const char*>(s.bytes.data() + skip),
              static_cast<std::streamsize>(kRawSectorSize - skip));
  }
  out.write(std::string(static_cast<std::size_t>(extra_bytes), '\0').data(), extra_bytes);
}

TEST(SectorFile, EveryFormReadsTheSameSectors) {
  const testsupport::TempDir dir("psx_sector_file");
  for (SectorForm form : {SectorForm::Riff, SectorForm::Raw2352, SectorForm::Raw2336}) {
    const auto p = dir / (sector_form_name(form)[0] == 'R' ? "riff" : "raw");
    write_file(p, form, 5, 1000);
    SectorFile f;
    ASSERT_EQ(f.open(p.string()), SectorFileError::None) << sector_form_name(form);
    EXPECT_EQ(f.form(), form);
    // The 1000 extra bytes fall short of a sector, so they set the trailing flag without raising
    // the count.
    EXPECT_EQ(f.sector_count(), 5u);
    EXPECT_TRUE(f.has_trailing_bytes());
    RawSector s;
    for (std::uint32_t i : {3u, 4u, 0u, 1u}) {  // out of order, then sequential
      ASSERT_TRUE(f.read(i, s));
      EXPECT_EQ(s.bytes, numbered_sector(i).bytes) << sector_form_name(form) << " sector " << i;
    }
    EXPECT_FALSE(f.read(5, s));
  }
}

TEST(SectorFile, BadFiles) {
  SectorFile f;
  EXPECT_EQ(f.open("/nonexistent/file.str"), SectorFileError::CannotOpen);
  const testsupport::TempDir dir("psx_sector_file");
  const auto p = dir / "garbage";
  {
    // The inner scope destroys the stream, which flushes the text before open reads the file.
    std::ofstream out(p, std::ios::binary);
    out << "this is a text file, not sectors\n";
  }
  EXPECT_EQ(f.open(p.string()), SectorFileError::NotAStream);
  write_file(p, SectorForm::Riff, 0, 100);  // RIFF header and less than one sector
  EXPECT_EQ(f.open(p.string()), SectorFileError::Truncated);
}

// Only what ends: a regular file (or a drive). A FIFO without a writer is refused at once
// instead of blocking the open, and an endless device is refused.
TEST(OpenStreamFile, TakesRegularFilesOnly) {
  const testsupport::TempDir dir("psx_sector_file");
  const auto file = dir / "plain";
  const auto fifo = dir / "fifo";
  std::ofstream(file) << "x";
  // mkfifo fails on an existing path, so a leftover goes first; remove does not throw when nothing
  // is there.
  std::filesystem::remove(fifo);
  ASSERT_EQ(std::system(("mkfifo '" + fifo.string() + "'").c_str()), 0);
  std::FILE* f = open_stream_file(file.string());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  for (const std::string& refused :
       {fifo.string(), std::string("/dev/zero"), std::string("/tmp"), (dir / "missing").string()})
    EXPECT_EQ(open_stream_file(refused), nullptr) << refused;
  SectorFile sectors;
  EXPECT_EQ(sectors.open(fifo.string()), SectorFileError::CannotOpen);
  std::filesystem::remove(file);
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace psx
