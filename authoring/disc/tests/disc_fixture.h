// Small fixtures for tests that need a disc: movie-like XA sectors and a scratch folder.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/disc/iso9660_builder.h"
#include "formats/sector_ecc.h"
#include "formats/sector.h"

namespace psx::authoring::testing {

// Sectors as a movie has them: Form 1 video sectors with a stream header, every fourth one
// a Form 2 audio sector; the bytes depend on `seed` so that two files differ.
inline std::vector<RawSector> make_movie_sectors(std::size_t count, std::uint8_t seed) {
  std::vector<RawSector> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    RawSector& s = out[i];
    const bool audio = i % 4 == 3;
    const std::uint8_t sm = audio ? (submode::kRealTime | submode::kForm2 | submode::kAudio)
                                  : (submode::kRealTime | submode::kData);
    XaSubheader{1, 1, sm, static_cast<std::uint8_t>(audio ? 0x01 : 0)}.store(s.bytes.data() + kSubheaderOffset);
    const std::size_t end = audio ? kUserDataOffset + kForm2DataSize : kUserDataOffset + kForm1DataSize;
    for (std::size_t k = kUserDataOffset; k < end; ++k)
      s.bytes[k] = static_cast<std::uint8_t>(k * 31 + i * 7 + seed);
    if (!audio) {
      StrSectorHeader h;
      h.status = StrSectorHeader::kStatus;
      h.type = StrSectorHeader::kTypeMdec;
      h.sector_count = 3;
      h.sector_index = static_cast<std::uint16_t>(i % 4);
      h.frame_number = static_cast<std::uint32_t>(i / 4 + 1);
      h.frame_size = 4000;
      h.width = 320;
      h.height = 240;
      h.store(s.user_data());
    }
  }
  return out;
}

// The sectors as they must read back from the disc: finished at their place.
inline std::vector<RawSector> finished_at(std::vector<RawSector> sectors, std::uint32_t first_lba) {
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    std::copy_n(sectors[i].bytes.begin() + kSubheaderOffset, 4, sectors[i].bytes.begin() + kSubheaderOffset + 4);
    finish_mode2_sector(sectors[i], first_lba + static_cast<std::uint32_t>(i));
  }
  return sectors;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
inline void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace psx::authoring::testing
