// Stream files from sectors: RIFF/CDXA (44-byte header, then 2352-byte sectors), bare
// 2352-byte sectors, and 2336-byte sectors (each without sync, address and mode).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "authoring/file_output.h"
#include "authoring/interleaver.h"
#include "formats/sector.h"
#include "formats/sector_file.h"

namespace psx::authoring {

// What the RIFF/CDXA header says about a file's sectors, gathered one sector at a time.
class RiffSummary {
 public:
  void add(const RawSector& s);
  // "RIFF", size, "CDXA", a 16-byte "fmt " chunk (the file's XA attributes), and the
  // "data" chunk header for the sectors added.
  std::array<std::uint8_t, kRiffHeaderSize> header() const;

 private:
  std::uint64_t count_ = 0;
  std::uint16_t forms_ = 0;  // the Form 1 and Form 2 attribute bits met
  bool several_channels_ = false;
  std::uint8_t first_channel_ = 0;
  std::uint8_t file_ = 0;
};

std::array<std::uint8_t, kRiffHeaderSize> riff_cdxa_header(std::span<const RawSector> sectors);

// Writes sectors to an open file as they come, in one form. A RIFF file gets a
// placeholder header first, which finish() replaces (so the file must be seekable).
// Not thread-safe; the file stays the caller's.
class SectorFileWriter final : public SectorSink {
 public:
  SectorFileWriter(std::FILE* file, SectorForm form);
  void put(const RawSector& s) override;
  // Writes the real RIFF header; false when any write failed.
  bool finish();

 private:
  std::FILE* file_;
  SectorForm form_;
  RiffSummary summary_;
  bool ok_ = true;
};

std::vector<std::uint8_t> serialize_sectors(std::span<const RawSector> sectors, SectorForm form);

WriteError write_sector_file(const std::string& path, std::span<const RawSector> sectors, SectorForm form);

}  // namespace psx::authoring
