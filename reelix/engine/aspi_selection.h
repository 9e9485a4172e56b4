// Reelix's process-wide raw CD device choice and the SCSI commands it sends, over our
// pass-through layer (platform/cdrom) in place of the ASPI manager.
//
// Every execute-command request goes through the one request block of the selection, laid
// out as the ASPI execute-command block. A mutex guards the block, so the timer thread and
// the user-interface thread may both send commands; each command runs alone.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/cdrom/cdb.h"
#include "platform/cdrom/scsi_manager.h"

namespace psx::reelix {

// The 194-byte execute-command request block (command code 2). Multi-byte fields are
// little-endian; the CDB inside is big-endian as SCSI wants it.
struct AspiRequestBlock {
  static constexpr std::size_t kSize = 194;
  // Offsets.
  static constexpr std::size_t kCommand = 0;
  static constexpr std::size_t kStatus = 1;
  static constexpr std::size_t kHostAdapter = 2;
  static constexpr std::size_t kFlags = 3;
  static constexpr std::size_t kTarget = 8;
  static constexpr std::size_t kLun = 9;
  static constexpr std::size_t kBufferLength = 12;
  static constexpr std::size_t kBufferAddress = 16;
  static constexpr std::size_t kSenseLength = 20;
  static constexpr std::size_t kCdbLength = 21;
  static constexpr std::size_t kHostStatus = 22;
  static constexpr std::size_t kTargetStatus = 23;
  static constexpr std::size_t kCompletionEvent = 24;
  static constexpr std::size_t kCdb = 48;
  static constexpr std::size_t kCdbSize = 16;
  static constexpr std::size_t kSenseArea = 64;
  static constexpr std::size_t kSenseAreaSize = 130;
  // Values.
  static constexpr std::uint8_t kExecuteScsiCommand = 2;
  static constexpr std::uint8_t kFlagsDataIn = 0x48;   // data in, post by event
  static constexpr std::uint8_t kFlagsDataOut = 0x50;  // data out, post by event
  static constexpr std::uint8_t kFlagsNoData = 0x00;   // no data, no event
  static constexpr std::uint8_t kDirectionIn = 0x08;
  static constexpr std::uint8_t kDirectionOut = 0x10;
  static constexpr std::uint8_t kEventNotify = 0x40;
  static constexpr std::uint8_t kSenseLengthValue = 128;

  std::array<std::uint8_t, kSize> bytes{};
  // The caller's buffer. A 64-bit address does not fit the 4 bytes at kBufferAddress, so
  // the block keeps the span beside its bytes (those 4 bytes stay 0).
  std::span<std::uint8_t> buffer;
  // Stands for the completion event of kCompletionEvent: the command in flight.
  platform::cdrom::CommandHandle completion;

  std::uint8_t status() const { return bytes[kStatus]; }
  std::uint8_t flags() const { return bytes[kFlags]; }
  std::uint32_t buffer_length() const;
  std::span<const std::uint8_t> cdb() const { return {bytes.data() + kCdb, bytes[kCdbLength]}; }
  std::span<const std::uint8_t> sense() const { return {bytes.data() + kSenseArea, bytes[kSenseLength]}; }
};

// How long a command is waited for before it is abandoned.
struct AspiWaits {
  std::chrono::milliseconds command{10000};
  std::chrono::milliseconds mode_select{5000};
};

// The 12-byte MODE SELECT(6) parameter lists: header with block descriptor length 8, then
// density code and block length.
using platform::cdrom::ModeSelectList;
inline constexpr std::uint8_t kVendorDensity = 0x81;
inline constexpr std::uint32_t kRawBlockLength = 2352;
inline constexpr std::uint32_t kNormalBlockLength = 2048;
// Raw or normal block length, for a vendor ("TOSHIBA") or a plain drive.
ModeSelectList block_size_list(bool raw, bool vendor_drive);

// Request status values, as the block stores them.
inline constexpr std::uint8_t kStatusPending = 0x00;
inline constexpr std::uint8_t kStatusCompleted = 0x01;

class AspiSelection {
 public:
  static constexpr std::uint8_t kNone = 100;  // host, target or LUN: no drive selected

  // `manager` stands for the loaded ASPI library: null means it is missing, and every
  // command then fails with status "invalid host adapter".
  explicit AspiSelection(const platform::cdrom::ScsiManager* manager);
  AspiSelection(const AspiSelection&) = delete;
  AspiSelection& operator=(const AspiSelection&) = delete;

  // The choice, as the settings store it. Zero at construction.
  std::uint8_t raw_mode = 0;  // 1: READ CD; 0: READ(10) after MODE SELECT
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  std::uint8_t host_adapter = 0;
  AspiWaits waits;

  bool loaded() const { return manager_ != nullptr; }

  // --- the two entry points ------------------------------------------------------------
  // Status in bits 8-15 (1 = success), host adapter count in bits 0-7.
  std::uint32_t get_support_info() const;
  // Starts the execute-command request in `block`; returns 0 while it is pending, else its
  // final status. With the event flag set, a pending request is finished by wait_for().
  std::uint8_t send_command(AspiRequestBlock& block) const;
  // Waits for a request that send_command() left pending and copies its outcome into the
  // block; one still pending after `wait` is abandoned (the device no longer touches the
  // buffer) and keeps status 0.
  static std::uint8_t wait_for(AspiRequestBlock& block, std::chrono::milliseconds wait);

  // --- commands (status byte, 1 = completed) -------------------------------------------
  // READ CD with 0xF8 in raw mode 1, READ(10) in raw mode 0.
  std::uint8_t read_sectors(std::span<std::uint8_t> buffer, std::uint32_t byte_count, std::uint32_t lba,
                            std::uint16_t count);
  std::uint8_t read_cd(std::span<std::uint8_t> buffer, std::uint32_t byte_count, std::uint32_t lba,
                       std::uint16_t count, std::uint8_t flags);
  std::uint8_t read10(std::span<std::uint8_t> buffer, std::uint32_t byte_count, std::uint32_t lba,
                      std::uint16_t count);
  // INQUIRY with an allocation length of 32 (the drive dialogs ask for 36).
  std::uint8_t inquiry(std::span<std::uint8_t> buffer, std::uint8_t length = 32);
  std::uint8_t mode_select(const ModeSelectList& list);
  // Sent without waiting: the status present at once (0 when the device is slow).
  std::uint8_t test_unit_ready();
  // (adapter SCSI id x 256) + status; `out` gets manager id, adapter id, unique parameters.
  std::uint32_t host_adapter_inquiry(std::uint8_t host, std::span<std::uint8_t, 48> out) const;
  // (device type x 256) + status; 0x0501 = completed, CD-ROM.
  std::uint32_t device_type(std::uint8_t host, std::uint8_t target_id, std::uint8_t lun_id) const;

  // The bytes of the block of the last command, as sent and as returned.
  std::array<std::uint8_t, AspiRequestBlock::kSize> last_request() const;

 private:
  std::uint8_t execute(std::uint8_t flags, std::uint8_t lun_id, const platform::cdrom::Cdb& cdb,
                       std::span<std::uint8_t> buffer, std::uint32_t byte_count,
                       std::chrono::milliseconds wait);

  const platform::cdrom::ScsiManager* manager_;
  mutable std::mutex mutex_;  // guards block_
  AspiRequestBlock block_;
};

// The selection of the whole program, bound to the system's drives on first use.
AspiSelection& aspi_selection();

}  // namespace psx::reelix
