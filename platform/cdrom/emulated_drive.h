// An emulated CD-ROM drive over a disc image, answering the commands the players send as
// a real drive would:
//   INQUIRY (0x12)          type 5, vendor/product/revision from the config
//   TEST UNIT READY (0x00)  good with a disc, NOT READY / medium not present without
//   REQUEST SENSE (0x03)    the sense of the last failed command
//   READ CAPACITY (0x25)    last LBA and the current block length
//   READ(10) (0x28)         whole blocks at the current block length: 2048 = user data of
//                           Mode 1 / Form 1 sectors, 2336 = raw bytes 16..2351, 2352 = raw
//   READ CD (0xBE)          sector-type check (CDB byte 1 bits 2-4) and the MMC field
//                           selection of byte 9 (sync 0x80, header code 0x60, user data
//                           0x10, EDC/ECC 0x08), each sector giving the bytes its form has
//   MODE SELECT(6) (0x15)   one block descriptor: density code + block length, taken when
//                           the pair is in the drive's density rules
// Failures answer CHECK CONDITION with fixed-format sense (illegal request, LBA out of
// range, medium error, not ready); unknown commands get "invalid operation code".
//
// For tests a drive can be told to misbehave (Faults) and records every command it gets.
//
// Thread safety: all members may be called from any thread; one lock guards the state.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cdrom/disc_image.h"
#include "platform/cdrom/scsi_manager.h"

namespace psx::platform::cdrom {

// Block lengths a drive takes with one density code in MODE SELECT.
struct DensityRule {
  std::uint8_t density = 0;
  std::vector<std::uint32_t> block_lengths;
};

// A plain drive: density 0 with 2048, 2336 or 2352; 1 with 2048; 2 with 2336; 4 with 2352.
std::vector<DensityRule> plain_drive_densities();
// A vendor drive of the "TOSHIBA" kind: raw blocks only under its own density 0x81
// (0x81 with 2048, 2336 or 2352; 0 with 2048; 2 with 2336).
std::vector<DensityRule> vendor_drive_densities();

struct EmulatedDriveConfig {
  std::string vendor = "PSXMEDIA";         // INQUIRY bytes 8-15, blank-padded
  std::string product = "EMULATED CDROM";  // bytes 16-31
  std::string revision = "1.0";            // bytes 32-35
  std::vector<DensityRule> densities = plain_drive_densities();
  // Cuts every wait on this drive's commands (a command that hangs then costs tests
  // nothing); real callers keep the default.
  std::chrono::milliseconds longest_wait = std::chrono::milliseconds::max();
};
// vendor "TOSHIBA", product "CD-ROM XM-EMU", vendor densities.
EmulatedDriveConfig vendor_drive_config();

struct Faults {
  bool refuse_read_cd = false;               // READ CD -> invalid operation code
  std::set<std::uint8_t> refused_densities;  // MODE SELECT with these -> invalid field
  // Commands that never complete: every command, or only those with this opcode. They stay
  // pending until aborted, abandoned, or let go with release_hung().
  bool hang_all = false;
  std::optional<std::uint8_t> hang_opcode;
  std::set<std::uint32_t> failing_lbas;  // reads touching them -> medium error
};

struct CommandRecord {
  std::vector<std::uint8_t> cdb;
  std::vector<std::uint8_t> data_out;  // MODE SELECT's parameter list, for example
};

class EmulatedDrive : public ScsiDevice {
 public:
  explicit EmulatedDrive(EmulatedDriveConfig config = {});

  void insert(std::unique_ptr<DiscImage> image);               // replaces any disc; block length 2048
  ImageResult insert_file(const std::filesystem::path& path);  // the error, if it fails
  void eject();
  bool has_disc() const;

  std::uint32_t block_length() const;
  std::uint8_t density() const;

  void set_faults(Faults faults);
  Faults faults() const;
  // Completes the commands held by a hang fault now, as if the drive woke up.
  void release_hung();

  // Changes EmulatedDriveConfig::longest_wait for commands sent from now on.
  void set_longest_wait(std::chrono::milliseconds longest);

  // The last kLogLimit commands started, oldest first: enough for any test to look at,
  // bounded so a long read through the drive does not grow memory.
  static constexpr std::size_t kLogLimit = 4096;
  std::vector<CommandRecord> log() const;
  void clear_log();

  std::uint8_t peripheral_type() const override { return kPeripheralCdRom; }
  void start(const std::shared_ptr<Command>& command) override;
  std::chrono::milliseconds longest_wait() const override;

 private:
  void run(Command& command);  // callers hold mutex_
  void run_inquiry(Command& command);
  void run_test_unit_ready(Command& command);
  void run_request_sense(Command& command);
  void run_read_capacity(Command& command);
  void run_read10(Command& command);
  void run_read_cd(Command& command);
  void run_mode_select6(Command& command);
  void fail(Command& command, SenseCode code, std::uint32_t transferred = 0);
  bool reads_fail_at(std::uint32_t lba, std::uint32_t count) const;

  EmulatedDriveConfig config_;
  mutable std::mutex mutex_;  // guards everything below
  std::unique_ptr<DiscImage> disc_;
  std::uint32_t block_length_ = 2048;
  std::uint8_t density_ = 0;
  Faults faults_;
  SenseCode last_sense_{};
  std::vector<std::shared_ptr<Command>> hung_;
  std::deque<CommandRecord> log_;
};

// The adapter that holds the emulated drives: targets 0-6 (7 is the adapter's own id),
// LUNs 0-7.
class EmulatedHostAdapter : public HostAdapter {
 public:
  static constexpr std::uint8_t kAdapterScsiId = 7;
  static constexpr std::uint8_t kTargets = 7;
  static constexpr std::uint8_t kLuns = 8;

  // At the lowest free target, LUN 0; null when all targets are taken.
  EmulatedDrive* add_drive(EmulatedDriveConfig config = {});
  // At a given place; null when the place is taken or outside the adapter.
  EmulatedDrive* add_drive_at(std::uint8_t target, std::uint8_t lun, EmulatedDriveConfig config = {});
  EmulatedDrive* drive(std::uint8_t target, std::uint8_t lun) const;

  HostAdapterInfo info() const override;
  ScsiDevice* device(std::uint8_t target, std::uint8_t lun) override { return drive(target, lun); }

 private:
  std::unique_ptr<EmulatedDrive> drives_[kTargets][kLuns];
};

}  // namespace psx::platform::cdrom
