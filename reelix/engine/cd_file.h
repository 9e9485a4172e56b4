// What the movie source and the movie search need of a file on the disc in the selected
// drive: the raw CD file's operations behind a small interface, so that a source can be
// given another implementation (a test double, another raw read facility).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace psx::reelix {

class AspiSelection;

class CdFile {
 public:
  virtual ~CdFile() = default;
  virtual bool open(std::string_view path) = 0;
  virtual bool seek(std::uint32_t sector) = 0;
  // n raw 2352-byte sectors at the position; returns n, or 0 when nothing was read.
  virtual std::uint32_t read(std::span<std::uint8_t> buffer, std::uint32_t n) = 0;
  virtual std::uint32_t size() const = 0;  // sectors, 0 when not open
  virtual void close() = 0;
  virtual void raw_block_size(bool on) = 0;
};

// Makes a closed file object each time it is called; null means raw CD reading is
// unavailable.
using CdFileFactory = std::function<std::unique_ptr<CdFile>()>;

// Files read through RawCdFile on `aspi`, which must outlive them.
CdFileFactory raw_cd_files(AspiSelection& aspi);

}  // namespace psx::reelix
