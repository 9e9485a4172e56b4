// Disc images as a drive sees them: a run of logical blocks, each one raw 2352-byte sector.
//
// Sources: a CUE sheet with its BIN files (2352-, 2336- or 2048-byte sectors per track),
// a bare BIN of 2352-byte sectors, or an ISO of 2048-byte sectors. Sectors that the file does
// not store whole are completed on reading: sync and header are always made; for Mode 1
// sectors stored as 2048 bytes the EDC and ECC are computed as a pressed disc has them. Gaps that the CUE
// sheet adds (PREGAP, POSTGAP) read as empty sectors of the track's mode.
//
// Every offset comes from the file sizes found at open time; a file that shrinks later gives
// read errors, never a read past what exists. Reads are thread-safe (positional reads).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cdrom/cue_sheet.h"

namespace psx::platform::cdrom {

inline constexpr std::size_t kRawSector = 2352;

// How a sector's bytes are laid out, as READ CD sees it.
enum class SectorKind : std::uint8_t { audio, mode1, mode2_formless, mode2_form1, mode2_form2 };

struct TrackInfo {
  std::uint8_t number = 1;
  TrackMode mode = TrackMode::mode1;
  std::uint32_t start = 0;         // first LBA of the track (INDEX 01)
  std::uint32_t sector_count = 0;  // from INDEX 01 up to the next track
};

enum class ReadStatus : std::uint8_t { ok, out_of_range, read_error };

class DiscImage {
 public:
  virtual ~DiscImage() = default;
  virtual std::uint32_t sector_count() const = 0;
  virtual const std::vector<TrackInfo>& tracks() const = 0;
  // The raw sector at `lba`: sync, header, subheader, data, EDC/ECC (or 2352 audio bytes).
  virtual ReadStatus read_raw(std::uint32_t lba, std::span<std::uint8_t, kRawSector> out) const = 0;
  // The mode of the track holding `lba` (mode1 past the end).
  virtual TrackMode mode_at(std::uint32_t lba) const;
  // Where the file came from, for messages.
  virtual std::string description() const = 0;
};

// The layout of a raw sector of a track of `mode` (Mode 2: from its subheader).
SectorKind sector_kind(TrackMode mode, std::span<const std::uint8_t, kRawSector> raw);

struct ImageResult {
  std::unique_ptr<DiscImage> image;
  std::string error;  // set when image is null
};

// By content and name: ".cue" -> CUE sheet; a file whose size is a multiple of 2352 and
// that starts with the sync pattern -> bare BIN; a multiple of 2048 -> ISO; else an error.
ImageResult open_disc_image(const std::filesystem::path& path);
ImageResult open_cue_image(const std::filesystem::path& cue_path);
ImageResult open_bin_image(const std::filesystem::path& path);  // 2352-byte sectors
ImageResult open_iso_image(const std::filesystem::path& path);  // 2048-byte sectors

// A CUE sheet whose text is given; FILE names are taken relative to `folder`. A name may
// go down into sub-folders but not up out of `folder` (".." is refused); an absolute name
// (as Windows tools write them) stands for the file of that name in `folder`.
ImageResult open_cue_text(std::string_view cue_text, const std::filesystem::path& folder);

// The Mode 1 raw sector made around 2048 bytes of user data (sync, header, EDC/ECC).
void synthesise_mode1_sector(std::uint32_t lba, std::span<const std::uint8_t, 2048> user_data,
                             std::span<std::uint8_t, kRawSector> out);
// Sync and header (BCD MSF of lba + 150 and the mode byte) at the start of `out`.
void write_sector_address(std::uint32_t lba, std::uint8_t mode, std::span<std::uint8_t, kRawSector> out);

}  // namespace psx::platform::cdrom
