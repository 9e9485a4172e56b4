// Reading a stream file sector by sector, whatever its sector form: RIFF/CDXA, bare
// 2352-byte sectors, or 2336-byte sectors (no sync/address/mode). Every reader hands on
// whole 2352-byte images, so the 2336-byte form gets a synthesised sync, address and mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "formats/sector.h"

namespace psx {

enum class SectorForm { Riff, Raw2352, Raw2336 };

const char* sector_form_name(SectorForm form);

enum class SectorFileError { None, CannotOpen, NotAStream, Truncated, ReadFailed };

const char* sector_file_error_text(SectorFileError e);

// Guesses the sector form from the first bytes of a file (at least 2352 + 16 bytes are
// looked at when present). Returns false when the bytes look like no stream at all.
bool detect_sector_form(const std::uint8_t* bytes, std::size_t size, SectorForm& form);

// Opens `path` for reading ("rb") when it is a regular file or a block device (a drive);
// null for anything else, without waiting on a FIFO, so that no reader blocks on a pipe
// or reads an endless device. Every stream reader opens its input through here.
std::FILE* open_stream_file(const std::string& path);

// Fills the 16-byte prefix of a sector read from a 2336-byte image.
void synthesise_sector_prefix(RawSector& s, std::uint32_t lba);

class SectorFile {
 public:
  SectorFile() = default;
  SectorFile(const SectorFile&) = delete;
  SectorFile& operator=(const SectorFile&) = delete;
  SectorFile(SectorFile&&) noexcept;
  SectorFile& operator=(SectorFile&&) noexcept;
  ~SectorFile();

  SectorFileError open(const std::string& path);
  // Opens with a known form (no detection).
  SectorFileError open(const std::string& path, SectorForm form);
  void close();

  bool is_open() const { return file_ != nullptr; }
  SectorForm form() const { return form_; }
  std::uint64_t sector_count() const { return sector_count_; }
  std::uint64_t file_size() const { return file_size_; }
  // True when the file ends with a partial sector (ignored by every reader).
  bool has_trailing_bytes() const { return trailing_bytes_ != 0; }

  // Reads sector `index` into `out`; false past the end or on a read error.
  bool read(std::uint64_t index, RawSector& out);

 private:
  SectorFileError open_as(const std::string& path, SectorForm form);

  std::FILE* file_ = nullptr;
  SectorForm form_ = SectorForm::Riff;
  std::uint64_t sector_count_ = 0;
  std::uint64_t file_size_ = 0;
  std::uint64_t trailing_bytes_ = 0;
  std::uint64_t next_index_ = ~std::uint64_t{0};  // avoids a seek for sequential reads
};

}  // namespace psx
