/*
 * Builds made-up movie sectors in memory and writes them to files. make_movie_sectors() fills in
 * one subheader, the payload and, for video, a stream header. finished_at() takes such sectors by
 * value and completes that copy for a given disc position, so a test can keep the originals to
 * write and compare what it reads back.
 */
#include "testsupport/movie_sectors.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "authoring/stream_writer.h"
#include "formats/sector_ecc.h"

namespace psx::testsupport {

std::vector<RawSector> make_movie_sectors(std::size_t count, std::uint8_t seed) {
  std::vector<RawSector> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    RawSector& s = out[i];
    // Sectors 0 to 2 are video, 3 is audio, and 4 starts the next group.
    const bool audio = i % 4 == 3;
    const std::uint8_t sm = audio ? (submode::kRealTime | submode::kForm2 | submode::kAudio)
                                  : (submode::kRealTime | submode::kData);
    XaSubheader{1, 1, sm, static_cast<std::uint8_t>(audio ? 0x01 : 0)}.store(s.bytes.data() +
                                                                             kSubheaderOffset);
    const std::size_t end = audio ? kUserDataOffset + kForm2DataSize : kUserDataOffset + kForm1DataSize;
    // The stream header is stored over the start of this pattern, so the fill comes first.
    for (std::size_t k = kUserDataOffset; k < end; ++k)
      s.bytes[k] = static_cast<std::uint8_t>(k * 31 + i * 7 + seed);
    if (!audio) {
      StrSectorHeader h;
      h.status = StrSectorHeader::kStatus;
      h.type = StrSectorHeader::kTypeMdec;
      h.sector_count = 3;
      h.sector_index = static_cast<std::uint16_t>(i % 4);
      // Sector 5 is index 1 of frame 2, as frames count from 1.
      h.frame_number = static_cast<std::uint32_t>(i / 4 + 1);
      h.frame_size = 4000;
      h.width = 320;
      h.height = 240;
      h.store(s.user_data());
    }
  }
  return out;
}

std::vector<RawSector> finished_at(std::vector<RawSector> sectors, std::uint32_t first_lba) {
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    // A Mode 2 sector's EDC covers both subheader copies, so the second must be in place before
    // finishing.
    std::copy_n(sectors[i].bytes.begin() + kSubheaderOffset, 4,
                sectors[i].bytes.begin() + kSubheaderOffset + 4);
    finish_mode2_sector(sectors[i], first_lba + static_cast<std::uint32_t>(i));
  }
  return sectors;
}

std::string write_movie(const TempDir& dir, const std::string& name, const std::vector<RawSector>& sectors,
                        SectorForm form) {
  const std::string path = dir.file(name);
  // EXPECT does not end the test, so the path is returned even after a failed write.
  EXPECT_EQ(authoring::write_sector_file(path, sectors, form), authoring::WriteError::None) << path;
  return path;
}

}  // namespace psx::testsupport
