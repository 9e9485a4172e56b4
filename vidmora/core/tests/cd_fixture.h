// A CD bridge over a disc image held in memory, for lookups and raw reads without the
// bridge library. Drive 3 (D:) holds the disc.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "authoring/disc/iso9660_builder.h"
#include "vidmora/core/cd_bridge.h"

namespace psx::vidmora::testing {

// Builds a disc image sector by sector into a vector and answers bridge reads from it, with the
// vector index serving as the LBA. Reads on another drive or past the last sector return 0 and
// leave the buffer alone. The disc is fixed after construction, but a test can change the failing
// set between reads.
class MemoryCd : public CdBridge {
 public:
  static constexpr int kDrive = 3;

  explicit MemoryCd(const authoring::DiscImageBuilder& disc) {
    const auto error =
        disc.build(authoring::DiscImageFormat::BinCue, [this](std::span<const std::uint8_t> s) {
          RawSector r;
          std::memcpy(r.bytes.data(), s.data(), std::min(s.size(), r.bytes.size()));
          sectors_.push_back(r);
          return true;
        });
    EXPECT_EQ(error, authoring::DiscBuildError::None);
  }

  int check_mscdex() override { return 1; }
  int check_cdrom_drive(int drive) override { return drive == kDrive ? 1 : 0; }
  // Copies only the user data part of the sector, and does not look at the failing set.
  int cd_read(int drive, std::uint32_t lba, std::uint8_t* buffer) override {
    if (drive != kDrive || lba >= sectors_.size()) return 0;
    std::memcpy(buffer, sectors_[lba].bytes.data() + kUserDataOffset, kForm1DataSize);
    return 1;
  }
  int cdxa_read(int drive, std::uint32_t lba, std::uint8_t* buffer) override {
    if (drive != kDrive || lba >= sectors_.size() || failing.count(lba)) return 0;
    std::memcpy(buffer, sectors_[lba].bytes.data(), kRawSectorSize);
    return 1;
  }

  // LBAs for which cdxa_read() returns 0, to imitate unreadable sectors.
  std::set<std::uint32_t> failing;

 private:
  std::vector<RawSector> sectors_;
};

}  // namespace psx::vidmora::testing
