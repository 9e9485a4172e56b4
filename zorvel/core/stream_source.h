// The open movie stream: which of three forms it has, the probe of its picture size and
// sound format, and reading it sector by sector for the decoder, the pre-scan and the
// playback engine. Every sector is an XaSubheader (submode 0x04 audio; 0x02 or 0x08
// movie; 0x01 or 0x80 marks the last sector) followed by a 2328-byte body.
//
// Forms: a RIFF/CDXA file (24-byte heads, sectors from offset 44, stride 2352), a raw file
// of 2336-byte sectors (8-byte heads from offset 0), or a file on a CD-ROM read through
// AspiCdReader; a disc stream read from its TempCopy after a pre-scan is read like a raw
// file. One thread at a time reads (main, scan or playback thread), never two at once.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "formats/sector.h"
#include "formats/xa_adpcm_zorvel.h"
#include "zorvel/core/aspi_cd_reader.h"
#include "zorvel/core/frame_index.h"

namespace psx::zorvel {

enum class SourceForm : std::uint8_t { RiffXaFile, RawXaFile, AspiCd };

struct ProbeResult {
  int width = 0;  // from the movie sector header; 0 when none was read or out of range
  int height = 0;
  std::uint32_t rate = 37800;  // 18900 when coding bit 2 is set
  int channels = 1;            // 2 when coding bit 0 is set
};

enum class OpenError : std::uint8_t {
  None,
  CannotOpen,  // "%sのオープンに失敗しました"
  NotAStream,  // "%sはSTRファイルではありません"
  TooShort,    // ended before the probe had what it needs; no message
};

// The message box text for an open error (empty for TooShort and None).
std::string open_error_message(OpenError error, const std::string& path);

// The part of a path after its last backslash, slash or colon.
std::string title_of(std::string_view path);

enum class SectorKind : std::uint8_t { Audio, Movie, Other };
inline SectorKind kind_of(const XaSubheader& s) {
  if (s.submode & submode::kAudio) return SectorKind::Audio;
  if (s.submode & (submode::kVideo | submode::kData)) return SectorKind::Movie;
  return SectorKind::Other;
}
// Only the end bits close a stream; they are read with the sector they belong to.
inline bool ends_stream(const XaSubheader& s) {
  return (s.submode & (submode::kEndOfRecord | submode::kEndOfFile)) != 0;
}

inline constexpr std::size_t kBodySize = 2328;
inline constexpr std::size_t kFrameDataSize = kVideoPayloadSize;  // 2016 per movie sector
inline constexpr std::size_t kFrameBufferSize = 65536;            // a frame of up to 32 sectors
inline constexpr int kProbeMovieSectors = 65;

class StreamSource {
 public:
  // `aspi` may be null: files that are neither form then fail as not a stream.
  explicit StreamSource(AspiCdReader* aspi = nullptr) : aspi_(aspi) {}
  ~StreamSource();
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  // Opens, probes and rewinds. The caller closes the previous stream first.
  OpenError open(const std::string& path);
  bool is_open() const { return open_; }
  SourceForm form() const { return form_; }
  const std::string& path() const { return path_; }
  const std::string& title() const { return title_; }
  const ProbeResult& probe() const { return probe_; }
  // True when sectors come from the drive (no file handle: no TempCopy in use).
  bool reading_from_disc() const { return open_ && file_ == nullptr; }

  // --- Sector by sector -----------------------------------------------------------------
  // Reads the next sector's head; 0 means the end of the stream.
  std::size_t read_sector_header();
  const XaSubheader& subheader() const { return subheader_; }
  // Number of the sector the next read_sector_header() reads, from the first sector.
  std::uint32_t next_sector() const { return next_sector_; }
  // Body readers: exactly one per sector read.
  void read_movie_body(std::span<std::uint8_t, kFrameDataSize> frame_data);
  void read_movie_header_only();
  const StrSectorHeader& movie_header() const { return movie_header_; }
  void read_audio_body(std::span<std::uint8_t, xa::kSoundGroupsSize> groups);
  void skip_body();
  void rewind();
  // Positions at the sector starting indexed frame i; false when i is not in the index.
  bool seek_to_frame(std::uint32_t i);
  // Sectors the stream holds, as the pre-scan counts them.
  std::uint64_t sector_total() const;

  FrameIndex& index() { return index_; }
  const FrameIndex& index() const { return index_; }

  // Gathers frame i for a single-frame display: from its index entry, or from the first
  // sector without an index (the current frame then becomes 0). Returns the bytes gathered
  // (0 when the stream ended first, or when i is beyond an index). Frame data past the
  // buffer is not stored.
  std::size_t read_frame(std::uint32_t i, std::span<std::uint8_t> buffer);

  // --- The disc copy made by the pre-scan -------------------------------------------------
  const std::string& temp_copy_path() const { return temp_path_; }
  void set_temp_copy_path(std::string path) { temp_path_ = std::move(path); }
  bool temp_copy_in_use() const { return temp_in_use_; }
  // Switches reading to the copy (raw 2336-byte layout); false when it cannot be opened.
  bool use_temp_copy();
  AspiCdReader* aspi() const { return aspi_; }
  // The SIF file's path: beside the stream, or beside the TempCopy for a disc stream.
  std::string sif_path() const;

  // Closes the file; with `erase_temp_copy`, a TempCopy in use is deleted with its SIF file.
  void close(bool erase_temp_copy);

 private:
  bool probe_stream();
  bool read_body(std::span<std::uint8_t> out, std::size_t skip_after);

  AspiCdReader* aspi_;
  bool open_ = false;
  SourceForm form_ = SourceForm::RiffXaFile;
  std::FILE* file_ = nullptr;
  std::size_t head_size_ = 24;
  std::uint64_t first_offset_ = 44;
  std::uint64_t stride_ = 2352;
  std::string path_;
  std::string title_;
  ProbeResult probe_;
  FrameIndex index_;
  XaSubheader subheader_;
  StrSectorHeader movie_header_;
  std::uint32_t next_sector_ = 0;
  std::array<std::uint8_t, kBodySize> body_{};
  std::string temp_path_;
  bool temp_in_use_ = false;
};

}  // namespace psx::zorvel
