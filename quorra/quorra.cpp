// Serves the five exports from the system's drive table through our SCSI pass-through:
// READ CD for raw and user-data reads, the device type for the drive checks.
#include "quorra/quorra.h"

#include <array>
#include <atomic>
#include <chrono>
#include <optional>

#include "platform/cdrom/cdb.h"
#include "platform/cdrom/drive_table.h"

namespace {

namespace cdrom = psx::platform::cdrom;

// Serves both as the device's own time limit and as the limit on waiting for the request.
constexpr std::chrono::milliseconds kWait{10000};
constexpr std::size_t kRawSectorBytes = 2352;
constexpr std::size_t kUserDataBytes = 2048;

// Written by the two read calls only: each failure stores its code and a good read resets it. The
// drive checks leave it as it was.
std::atomic<std::uint32_t> last_error{QUORRA_ERROR_NONE};

// Returns the 0 that means failure, so a caller can store the code and leave in one statement.
std::int32_t fail(std::uint32_t error) {
  last_error = error;
  return 0;
}

// Looks up the low byte of the index, then asks the device for its type, so a letter that belongs
// to another kind of device gives nothing. For example 0x7703 is looked up as 3, and -1 as 255.
// The device is asked on each call; no answer is kept.
std::optional<cdrom::ScsiAddress> cd_drive(std::int32_t drive) {
  cdrom::SystemDrives& drives = cdrom::system_drives();
  const auto address = drives.address_of(static_cast<std::uint8_t>(drive & 0xFF));
  if (!address) return std::nullopt;
  const cdrom::DeviceTypeAnswer type = drives.manager().device_type(*address);
  if (type.status != cdrom::RequestStatus::completed || type.device_type != cdrom::kPeripheralCdRom)
    return std::nullopt;
  return address;
}

// The drive's sense, as the error numbers of a CD-ROM extension.
std::uint32_t error_of(const cdrom::ScsiResult& r, std::span<const std::uint8_t> sense_bytes) {
  // Sense bytes mean something only with a check condition; any other outcome, such as a time-out,
  // has no finer code.
  if (r.target_status != cdrom::target_status::kCheckCondition) return QUORRA_ERROR_GENERAL_FAILURE;
  const cdrom::SenseCode code = cdrom::sense::parse(sense_bytes.first(r.sense_length));
  // These two tests look at the key alone and so cover all its additional codes, while the two
  // after them need the full code to match.
  if (code.key == cdrom::sense::kKeyNotReady) return QUORRA_ERROR_NOT_READY;
  if (code.key == cdrom::sense::kKeyMediumError) return QUORRA_ERROR_DATA_ERROR;
  if (code == cdrom::sense::kLbaOutOfRange) return QUORRA_ERROR_SECTOR_NOT_FOUND;
  if (code == cdrom::sense::kInvalidOpcode) return QUORRA_ERROR_UNKNOWN_COMMAND;
  return QUORRA_ERROR_GENERAL_FAILURE;
}

// `length` must be the byte count that `selection` makes the drive send for one sector: 2352 for
// the whole sector, 2048 for user data. The buffer must have room for that many bytes.
std::int32_t read_one(std::int32_t drive, std::uint32_t lba, void* buffer, std::size_t length,
                      std::uint8_t selection) {
  if (!buffer) return fail(QUORRA_ERROR_GENERAL_FAILURE);
  const auto address = cd_drive(drive);
  if (!address) return fail(QUORRA_ERROR_INVALID_DRIVE);
  std::array<std::uint8_t, cdrom::sense::kFixedSenseLength> sense{};
  cdrom::ScsiRequest request;
  request.address = *address;
  request.set_cdb(cdrom::read_cd(lba, 1, selection));
  request.direction = cdrom::DataDirection::in;
  request.data = std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), length);
  request.sense = sense;
  request.device_timeout = kWait;
  const cdrom::ScsiResult r = cdrom::system_drives().manager().execute(request, kWait);
  // A good status is not enough: a transfer of another length is a failure too.
  if (r.good() && r.transferred == length) {
    last_error = QUORRA_ERROR_NONE;
    return 1;
  }
  return fail(error_of(r, sense));
}

}  // namespace

// Nothing may escape through the C interface: every failure is a 0 result.
extern "C" {

QUORRA_API std::int32_t QUORRA_CALL CDXARead(std::int32_t drive, std::uint32_t lba, void* buffer) {
  try {
    return read_one(drive, lba, buffer, kRawSectorBytes, cdrom::read_cd_fields::kWholeSector);
  } catch (...) {
    return fail(QUORRA_ERROR_GENERAL_FAILURE);
  }
}

QUORRA_API std::int32_t QUORRA_CALL CDRead(std::int32_t drive, std::uint32_t lba, void* buffer) {
  try {
    return read_one(drive, lba, buffer, kUserDataBytes, cdrom::read_cd_fields::kUserData);
  } catch (...) {
    return fail(QUORRA_ERROR_GENERAL_FAILURE);
  }
}

// Gives 0 both for an index without a drive and for a device that does not answer as a CD-ROM;
// GetCDError does not tell them apart.
QUORRA_API std::int32_t QUORRA_CALL CheckCDROMDrive(std::int32_t drive) {
  try {
    return cd_drive(drive) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

QUORRA_API std::int32_t QUORRA_CALL CheckMSCDEX() {
  try {
    // Goes up from index 0 and stops at the first CD-ROM drive, so later devices are not asked.
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(cdrom::kDriveLetters); ++index)
      if (cd_drive(index)) return 1;
    return 0;
  } catch (...) {
    return 0;
  }
}

QUORRA_API std::uint32_t QUORRA_CALL GetCDError() { return last_error; }

}  // extern "C"
