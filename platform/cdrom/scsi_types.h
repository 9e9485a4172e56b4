// The SCSI pass-through model the players use: devices addressed by host adapter, target
// and LUN, commands given as a CDB with a data buffer and a sense area, results given as a
// request status plus the host adapter status, the target (SCSI) status and sense data.
//
// Status values are numbered as the callers' own request blocks store them, so a caller can
// copy them into its block unchanged.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/cdrom/cdb.h"

namespace psx::platform::cdrom {

enum class RequestStatus : std::uint8_t {
  pending = 0x00,
  completed = 0x01,
  aborted = 0x02,
  error = 0x04,                 // the command ran and failed: see host status, target status and sense
  invalid_command = 0x80,       // the request itself is malformed (CDB length, direction)
  invalid_host_adapter = 0x81,  // no host adapter with that number
  no_device = 0x82,             // no device at that target and LUN
  buffer_too_big = 0xE6,        // more than kMaxTransferLength bytes
};

// Host adapter status after a command (0 when the adapter saw nothing wrong).
namespace host_status {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kTimeout = 0x09;  // the device did not finish in its time-out
inline constexpr std::uint8_t kBusReset = 0x0E;
inline constexpr std::uint8_t kParityError = 0x0F;
inline constexpr std::uint8_t kSelectionTimeout = 0x11;  // nothing answered at the address
inline constexpr std::uint8_t kDataOverrun = 0x12;
inline constexpr std::uint8_t kBusFree = 0x13;
inline constexpr std::uint8_t kPhaseError = 0x14;  // any other transport failure
}  // namespace host_status

// The SCSI status byte of the target.
namespace target_status {
inline constexpr std::uint8_t kGood = 0x00;
inline constexpr std::uint8_t kCheckCondition = 0x02;
inline constexpr std::uint8_t kBusy = 0x08;
}  // namespace target_status

inline constexpr std::uint8_t kPeripheralCdRom = 5;  // INQUIRY byte 0 & 0x1F
inline constexpr std::uint8_t kNoPeripheral = 0x1F;  // unknown or no device type

// One transfer may move at most this many bytes (a real host adapter has such a limit too).
inline constexpr std::size_t kMaxTransferLength = 4 * 1024 * 1024;

enum class DataDirection : std::uint8_t { none, in, out };

struct ScsiAddress {
  std::uint8_t host_adapter = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  bool operator==(const ScsiAddress&) const = default;
};

// Sense key, additional sense code and qualifier.
struct SenseCode {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bool operator==(const SenseCode&) const = default;
};

namespace sense {
inline constexpr std::uint8_t kKeyNoSense = 0x00;
inline constexpr std::uint8_t kKeyNotReady = 0x02;
inline constexpr std::uint8_t kKeyMediumError = 0x03;
inline constexpr std::uint8_t kKeyIllegalRequest = 0x05;
inline constexpr std::uint8_t kKeyAbortedCommand = 0x0B;

inline constexpr SenseCode kNoMedium{kKeyNotReady, 0x3A, 0x00};
inline constexpr SenseCode kUnrecoveredReadError{kKeyMediumError, 0x11, 0x00};
inline constexpr SenseCode kInvalidOpcode{kKeyIllegalRequest, 0x20, 0x00};
inline constexpr SenseCode kLbaOutOfRange{kKeyIllegalRequest, 0x21, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{kKeyIllegalRequest, 0x24, 0x00};
inline constexpr SenseCode kParameterListLengthError{kKeyIllegalRequest, 0x1A, 0x00};
inline constexpr SenseCode kInvalidFieldInParameterList{kKeyIllegalRequest, 0x26, 0x00};
inline constexpr SenseCode kIllegalModeForTrack{kKeyIllegalRequest, 0x64, 0x00};
inline constexpr SenseCode kLunNotSupported{kKeyIllegalRequest, 0x25, 0x00};

// Fixed-format sense data (response code 0x70), 18 bytes; the sense area a caller gives may
// be shorter (14 bytes still hold key, ASC and ASCQ).
inline constexpr std::size_t kFixedSenseLength = 18;
std::array<std::uint8_t, kFixedSenseLength> fixed_sense(SenseCode code);
// Key, ASC, ASCQ of fixed- or descriptor-format sense; zeros where the bytes are missing.
SenseCode parse(std::span<const std::uint8_t> sense_bytes);
}  // namespace sense

// What a caller asks of a device. The buffers belong to the caller and must stay valid
// until the command has completed or its handle has been abandoned (see command.h); the
// device never touches them afterwards.
struct ScsiRequest {
  ScsiAddress address;
  std::array<std::uint8_t, 16> cdb{};
  std::uint8_t cdb_length = 0;  // 6, 10, 12 or 16
  DataDirection direction = DataDirection::none;
  std::span<std::uint8_t> data;   // data in: filled; data out: sent; none: ignored
  std::span<std::uint8_t> sense;  // its size is the sense length the caller allows
  // How long a real device may take before the host adapter gives up on it. Independent of
  // how long the caller waits (CommandHandle::wait).
  std::chrono::milliseconds device_timeout{30000};

  void set_cdb(std::initializer_list<std::uint8_t> bytes);  // also sets cdb_length
  void set_cdb(const Cdb& command);
  std::span<const std::uint8_t> cdb_bytes() const { return {cdb.data(), cdb_length}; }
};

struct ScsiResult {
  RequestStatus status = RequestStatus::pending;
  std::uint8_t host_status = host_status::kOk;
  std::uint8_t target_status = target_status::kGood;
  std::uint32_t transferred = 0;  // bytes moved into or out of the data buffer
  std::uint8_t sense_length = 0;  // valid bytes written to the sense area

  bool good() const {
    return status == RequestStatus::completed && host_status == host_status::kOk &&
           target_status == target_status::kGood;
  }
};

}  // namespace psx::platform::cdrom
