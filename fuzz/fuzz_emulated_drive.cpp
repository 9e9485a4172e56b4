// The emulated drive's command handling: a run of commands, each a CDB of 6 to 16 bytes,
// a direction and a buffer length (data out taken from the input), against a small disc of
// Mode 2 sectors. A selector byte may mark LBAs as failing first.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/cdrom/command.h"
#include "platform/cdrom/disc_image.h"
#include "platform/cdrom/emulated_drive.h"

namespace {

using namespace psx::platform::cdrom;

// Sixty sectors in one Mode 2 track, each filled with its own number.
class SmallDisc final : public DiscImage {
 public:
  SmallDisc() : tracks_{TrackInfo{1, TrackMode::mode2, 0, kSectors}} {}
  std::uint32_t sector_count() const override { return kSectors; }
  const std::vector<TrackInfo>& tracks() const override { return tracks_; }
  ReadStatus read_raw(std::uint32_t lba, std::span<std::uint8_t, kRawSector> out) const override {
    if (lba >= kSectors) return ReadStatus::out_of_range;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(lba + i);
    write_sector_address(lba, 2, out);
    return ReadStatus::ok;
  }
  std::string description() const override { return "fuzz disc"; }

 private:
  static constexpr std::uint32_t kSectors = 60;
  std::vector<TrackInfo> tracks_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  psx::fuzz::Input in(data, size);
  const std::uint8_t setup = in.u8();
  EmulatedDrive drive((setup & 1) ? vendor_drive_config() : EmulatedDriveConfig{});
  if (!(setup & 2)) drive.insert(std::make_unique<SmallDisc>());
  Faults faults;
  faults.refuse_read_cd = (setup & 4) != 0;
  if (setup & 8) faults.failing_lbas = {7, 59};
  drive.set_faults(faults);

  constexpr std::array<std::uint8_t, 4> kLengths = {6, 10, 12, 16};
  for (int n = 0; n < 32 && !in.rest().empty(); ++n) {
    const std::uint8_t shape = in.u8();
    ScsiRequest request;
    request.cdb_length = kLengths[shape & 3];
    request.direction = static_cast<DataDirection>((shape >> 2) % 3);
    for (std::size_t i = 0; i < request.cdb_length; ++i) request.cdb[i] = in.u8();
    std::vector<std::uint8_t> buffer(in.u16() % (2352 * 8 + 1));
    if (request.direction == DataDirection::out)
      for (auto& b : buffer) b = in.u8();
    std::array<std::uint8_t, 32> sense{};
    request.data = buffer;
    request.sense = std::span(sense).first(shape >> 3);
    auto command = std::make_shared<Command>(request, std::chrono::milliseconds(0));
    drive.start(command);
    command->wait(std::chrono::milliseconds(0));
  }
  return 0;
}
