// An emulated drive on its own host adapter, with a disc held in memory, for the raw CD
// tests.
#pragma once

#include <memory>
#include <vector>

#include "authoring/disc/iso9660_builder.h"
#include "platform/cdrom/emulated_drive.h"
#include "reelix/engine/aspi_selection.h"

namespace psx::reelix::testing {

namespace cdrom = platform::cdrom;

// A one-track Mode 2 disc made of the builder's sectors; tests may patch them first.
class MemoryDisc : public cdrom::DiscImage {
 public:
  explicit MemoryDisc(std::vector<std::vector<std::uint8_t>> sectors) : sectors_(std::move(sectors)) {
    tracks_.push_back({1, cdrom::TrackMode::mode2, 0, static_cast<std::uint32_t>(sectors_.size())});
  }
  std::uint32_t sector_count() const override { return static_cast<std::uint32_t>(sectors_.size()); }
  const std::vector<cdrom::TrackInfo>& tracks() const override { return tracks_; }
  cdrom::ReadStatus read_raw(std::uint32_t lba,
                             std::span<std::uint8_t, cdrom::kRawSector> out) const override {
    if (lba >= sectors_.size()) return cdrom::ReadStatus::out_of_range;
    std::copy(sectors_[lba].begin(), sectors_[lba].end(), out.begin());
    return cdrom::ReadStatus::ok;
  }
  std::string description() const override { return "memory disc"; }

 private:
  std::vector<std::vector<std::uint8_t>> sectors_;
  std::vector<cdrom::TrackInfo> tracks_;
};

inline std::vector<std::vector<std::uint8_t>> bin_sectors(const authoring::DiscImageBuilder& b) {
  std::vector<std::vector<std::uint8_t>> out;
  b.build(authoring::DiscImageFormat::BinCue, [&](std::span<const std::uint8_t> s) {
    out.emplace_back(s.begin(), s.end());
    return true;
  });
  return out;
}

// One emulated drive at target 0, LUN 0 of adapter `host`, and a selection pointing at it
// with short waits (a command that never completes costs a few milliseconds).
struct CdRig {
  explicit CdRig(cdrom::EmulatedDriveConfig config = {}) {
    auto adapter = std::make_unique<cdrom::EmulatedHostAdapter>();
    drive = adapter->add_drive(std::move(config));
    host = manager.add_adapter(std::move(adapter));
    aspi.host_adapter = host;
    aspi.target = 0;
    aspi.lun = 0;
    aspi.waits = {std::chrono::milliseconds{30}, std::chrono::milliseconds{30}};
  }
  void insert(std::vector<std::vector<std::uint8_t>> sectors) {
    drive->insert(std::make_unique<MemoryDisc>(std::move(sectors)));
  }
  std::vector<std::uint8_t> opcodes() const {
    std::vector<std::uint8_t> out;
    for (const auto& r : drive->log()) out.push_back(r.cdb.at(0));
    return out;
  }

  cdrom::ScsiManager manager;
  cdrom::EmulatedDrive* drive = nullptr;
  std::uint8_t host = 0;
  AspiSelection aspi{&manager};
};

}  // namespace psx::reelix::testing
