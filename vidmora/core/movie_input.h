// The open movie: a RIFF/CDXA file, a bare sector file (2352- or 2336-byte sectors), or a
// file on a CD read raw through the bridge. Sector numbers count from the movie's first
// sector. Results are the signed codes callers turn into messages:
//   open: > 0 success (1 for files, the sector count for a CD file), -1 open failed,
//         -2 not a movie, -3 read failure, -4 seek failure.
// One thread at a time; the input has no lock of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/sector.h"
#include "vidmora/core/cd_bridge.h"
#include "vidmora/core/sector_tests.h"

namespace psx::vidmora {

enum class SourceKind { None, RiffFile, RawFile, CdFile };

inline constexpr int kOpenFailed = -1;
inline constexpr int kNotMovie = -2;
inline constexpr int kReadFailed = -3;
inline constexpr int kSeekFailed = -4;

// The first video sector must lie within this many sectors of the start.
inline constexpr int kVideoSearchSectors = 32;

// The message for a failed open (code -1 .. -4).
const char* open_error_text(int code);

// The part of a path after its last '\' or '/'.
std::string title_of(const std::string& path);

class MovieInput {
 public:
  // Without a bridge every CD test fails and only files open.
  explicit MovieInput(CdBridge* cd = nullptr) : cd_(cd) {}
  MovieInput(const MovieInput&) = delete;
  MovieInput& operator=(const MovieInput&) = delete;
  ~MovieInput() { close(); }

  // Closes any open movie first. `mode` picks the video sector type word and, for Vedud,
  // the fixed picture size.
  int open_source(const std::string& path, ConvertMode mode);
  void close();

  // 0, or -1 on failure (a short read included).
  int read_sector(RawSector& out);
  // 1, or -4.
  int seek_sector(std::int32_t n);
  int rewind() { return seek_sector(0); }
  // Reads sector n without moving the reading position: 0, -3 or -4.
  int read_sector_at(std::int32_t n, RawSector& out);

  SourceKind kind() const { return kind_; }
  bool is_open() const { return kind_ != SourceKind::None; }
  std::int32_t total_sectors() const { return total_sectors_; }
  // The first video sector's words, read unsigned; an open movie is at most 640 x 480.
  int width() const { return width_; }
  int height() const { return height_; }
  static constexpr int kMaxWidth = 640;
  static constexpr int kMaxHeight = 480;
  std::uint16_t video_type() const { return video_type_; }
  const std::string& path() const { return path_; }
  const std::string& title() const { return title_; }

 private:
  bool try_cd(const std::string& path);
  int open_cd_file();
  int open_file(const std::string& path);
  int find_first_video();
  void take_picture_size(const RawSector& first_video);
  bool picture_size_fits() const;
  int read_file_sector(RawSector& out);
  std::int64_t file_offset(std::int64_t n) const {
    return header_size_ + n * static_cast<std::int64_t>(sector_size_);
  }

  CdBridge* cd_;
  SourceKind kind_ = SourceKind::None;
  std::FILE* file_ = nullptr;
  std::int64_t header_size_ = 0;              // 44 for RIFF, 0 for bare sector files
  std::size_t sector_size_ = kRawSectorSize;  // 2352, or 2336 (prefix made up on reading)
  int drive_ = 0;
  std::uint32_t first_lba_ = 0;
  std::uint32_t current_lba_ = 0;
  std::int32_t total_sectors_ = 0;
  int width_ = 0;
  int height_ = 0;
  ConvertMode mode_ = ConvertMode::Normal;
  std::uint16_t video_type_ = kMdecSectorType;
  std::string path_;
  std::string title_;
};

}  // namespace psx::vidmora
