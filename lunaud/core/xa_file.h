// The open XA sound file: a 44-byte RIFF/CDXA header, then 2352-byte sectors, each read as
// a 24-byte head (sync, address, mode, subheader and its copy) and a 2328-byte body.
//
// Reading is sequential from a file position the caller moves; only one thread reads at a
// time (the playback thread while it runs, the window thread otherwise).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "formats/sector.h"

namespace psx::lunaud {

inline constexpr std::size_t kHeadSize = kUserDataOffset;             // 24
inline constexpr std::size_t kBodySize = kRawSectorSize - kHeadSize;  // 2328

struct SectorHead {
  std::array<std::uint8_t, kHeadSize> bytes{};

  bool has_sync() const;
  XaSubheader subheader() const { return XaSubheader::parse(bytes.data() + kSubheaderOffset); }
  // Movie sectors carry the video or data bit; audio sectors the audio bit. The movie test
  // comes first, so a sector marked both ways is skipped as a movie sector.
  bool is_movie() const { return (subheader().submode & (submode::kVideo | submode::kData)) != 0; }
  bool is_audio() const { return !is_movie() && (subheader().submode & submode::kAudio) != 0; }
};

enum class XaOpenError { None, CannotOpen, NotXa };

class XaFile {
 public:
  XaFile() = default;
  XaFile(const XaFile&) = delete;
  XaFile& operator=(const XaFile&) = delete;
  ~XaFile();

  // Opens for reading and checks that header bytes 8..11 are "CDXA". The position is then
  // the first sector.
  XaOpenError open(const std::string& path);
  void close();
  bool is_open() const { return file_ != nullptr; }

  const std::string& path() const { return path_; }
  // The part after the last '\', '/' or ':'.
  const std::string& title_name() const { return title_; }
  static std::string title_name_of(const std::string& path);

  // Whole sectors after the header; a trailing partial sector is not counted.
  std::uint32_t sector_count() const { return sector_count_; }
  // Fewest halvings that bring the sector count to 32767 or less (the seek bar's range).
  int seek_shift() const { return seek_shift_; }
  static int seek_shift_for(std::uint32_t sector_count);

  // False at the end of the file (or a partial head).
  bool read_head(SectorHead& head);
  // False when fewer than 2328 bytes are left.
  bool read_body(std::span<std::uint8_t, kBodySize> body);
  void skip_body();
  // Moves to sector n (44 + n x 2352); positions past the end read as the end of the file.
  void seek_sector(std::uint64_t n);
  // The number of the sector the next head read starts, counted from the first sector.
  std::uint64_t sector_position() const;

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string title_;
  std::uint32_t sector_count_ = 0;
  int seek_shift_ = 0;
};

}  // namespace psx::lunaud
