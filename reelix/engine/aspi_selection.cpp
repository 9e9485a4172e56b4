/*
 * Sends SCSI commands to the selected CD drive through a ScsiManager and reports each outcome as a
 * status byte. The read, inquiry and mode calls build a command and hand it to execute, which
 * fills one shared request block under a mutex. send_command checks that block and translates it
 * into a ScsiRequest, and wait_for collects a result that is not there at once. Without a manager,
 * commands and queries answer that there is no adapter.
 */
#include "reelix/engine/aspi_selection.h"

#include <algorithm>

#include "formats/byte_order.h"
#include "platform/cdrom/drive_table.h"

namespace psx::reelix {

namespace cdrom = platform::cdrom;

namespace {

constexpr std::uint8_t kStatusInvalidCommand =
    static_cast<std::uint8_t>(cdrom::RequestStatus::invalid_command);
constexpr std::uint8_t kStatusNoAdapter =
    static_cast<std::uint8_t>(cdrom::RequestStatus::invalid_host_adapter);

// To be called once the completion is no longer pending; it brings the three status bytes of the
// block up to date together.
void copy_outcome(AspiRequestBlock& block) {
  const cdrom::ScsiResult r = block.completion.result();
  block.bytes[AspiRequestBlock::kStatus] = static_cast<std::uint8_t>(r.status);
  block.bytes[AspiRequestBlock::kHostStatus] = r.host_status;
  block.bytes[AspiRequestBlock::kTargetStatus] = r.target_status;
}

// Stores the status in the block as well as returning it, so that both ways of asking agree. The
// host and target status bytes are left as they were.
std::uint8_t refuse(AspiRequestBlock& block, std::uint8_t status) {
  block.bytes[AspiRequestBlock::kStatus] = status;
  return status;
}

}  // namespace

std::uint32_t AspiRequestBlock::buffer_length() const { return read_le32(bytes.data() + kBufferLength); }

// The density depends on the kind of drive alone and the length on raw alone, so a vendor drive
// keeps its density when it is switched back to the normal length.
ModeSelectList block_size_list(bool raw, bool vendor_drive) {
  return cdrom::block_descriptor_list(vendor_drive ? kVendorDensity : 0,
                                      raw ? kRawBlockLength : kNormalBlockLength);
}

// The manager is not owned and must outlive the selection. It may be null, which each method that
// uses it checks for.
AspiSelection::AspiSelection(const cdrom::ScsiManager* manager) : manager_(manager) {}

std::uint32_t AspiSelection::get_support_info() const {
  if (!manager_) return 0;
  return manager_->support_info().packed();
}

std::uint8_t AspiSelection::send_command(AspiRequestBlock& block) const {
  using B = AspiRequestBlock;
  // Dropped before the checks, so that a refused block does not still carry the completion of an
  // earlier command.
  block.completion = {};
  if (!manager_) return refuse(block, kStatusNoAdapter);
  const std::uint8_t cdb_length = block.bytes[B::kCdbLength];
  const std::uint32_t length = block.buffer_length();
  // These limits protect the steps below: a longer CDB would overrun the copy, and a length beyond
  // the buffer would make first(length) invalid.
  if (block.bytes[B::kCommand] != B::kExecuteScsiCommand || cdb_length == 0 || cdb_length > B::kCdbSize ||
      length > block.buffer.size())
    return refuse(block, kStatusInvalidCommand);

  cdrom::ScsiRequest request;
  request.address = {block.bytes[B::kHostAdapter], block.bytes[B::kTarget], block.bytes[B::kLun]};
  std::copy_n(block.bytes.begin() + B::kCdb, cdb_length, request.cdb.begin());
  request.cdb_length = cdb_length;
  const std::uint8_t flags = block.flags();
  // If both direction bits are set, the transfer counts as inbound. With neither set no data span
  // is passed, whatever length the block states.
  if (flags & B::kDirectionIn) {
    request.direction = cdrom::DataDirection::in;
  } else if (flags & B::kDirectionOut) {
    request.direction = cdrom::DataDirection::out;
  }
  if (request.direction != cdrom::DataDirection::none) request.data = block.buffer.first(length);
  // The requested sense length is cut to the sense area, because the span points straight into the
  // block's own bytes.
  const std::size_t sense_length = std::min<std::size_t>(block.bytes[B::kSenseLength], B::kSenseAreaSize);
  request.sense = std::span<std::uint8_t>(block.bytes.data() + B::kSenseArea, sense_length);

  // wait_for goes by this byte: it waits only while the byte reads pending. A request already
  // finished when send returns gets its final status from copy_outcome below.
  block.bytes[B::kStatus] = kStatusPending;
  block.completion = manager_->send(request);
  if (block.completion.status() == cdrom::RequestStatus::pending) return kStatusPending;
  copy_outcome(block);
  return block.status();
}

std::uint8_t AspiSelection::wait_for(AspiRequestBlock& block, std::chrono::milliseconds wait) {
  if (block.status() != kStatusPending) return block.status();
  if (block.completion.wait(wait) == cdrom::RequestStatus::pending) {
    // Abandoned: the block reports what it held then, and the device lets the buffer go.
    block.completion.abort();
    block.completion = {};
    return kStatusPending;
  }
  copy_outcome(block);
  return block.status();
}

std::uint8_t AspiSelection::execute(std::uint8_t flags, std::uint8_t lun_id, const cdrom::Cdb& cdb,
                                    std::span<std::uint8_t> buffer, std::uint32_t byte_count,
                                    std::chrono::milliseconds wait) {
  using B = AspiRequestBlock;
  // Held until the command has ended or its wait has run out, so commands run one at a time and
  // last_request may block that long.
  std::lock_guard lock(mutex_);
  // Clears status, sense data and CDB bytes of the previous command, which a shorter command would
  // otherwise leave in place.
  block_.bytes.fill(0);
  block_.bytes[B::kCommand] = B::kExecuteScsiCommand;
  block_.bytes[B::kHostAdapter] = host_adapter;
  block_.bytes[B::kFlags] = flags;
  block_.bytes[B::kTarget] = target;
  block_.bytes[B::kLun] = lun_id;
  write_le32(block_.bytes.data() + B::kBufferLength, byte_count);
  block_.bytes[B::kSenseLength] = B::kSenseLengthValue;
  block_.bytes[B::kCdbLength] = cdb.length;
  std::copy_n(cdb.bytes.begin(), cdb.length, block_.bytes.begin() + B::kCdb);
  block_.buffer = buffer;

  std::uint8_t status = send_command(block_);
  if (status == kStatusPending) {
    if (flags & B::kEventNotify) {
      status = wait_for(block_, wait);
    } else {
      block_.completion = {};  // not waited for: the device finishes on its own
    }
  }
  // The memory belongs to the caller, so the block must not keep pointing at it after the return.
  // The bytes stay for last_request.
  block_.buffer = {};
  return status;
}

std::uint8_t AspiSelection::read_sectors(std::span<std::uint8_t> buffer, std::uint32_t byte_count,
                                         std::uint32_t lba, std::uint16_t count) {
  // READ(10) delivers blocks of the length the drive is set to, so without raw_mode the caller
  // must have set that length to suit byte_count.
  if (raw_mode) return read_cd(buffer, byte_count, lba, count, cdrom::read_cd_fields::kWholeSector);
  return read10(buffer, byte_count, lba, count);
}

std::uint8_t AspiSelection::read_cd(std::span<std::uint8_t> buffer, std::uint32_t byte_count,
                                    std::uint32_t lba, std::uint16_t count, std::uint8_t flags) {
  return execute(AspiRequestBlock::kFlagsDataIn, lun, cdrom::read_cd(lba, count, flags), buffer, byte_count,
                 waits.command);
}

std::uint8_t AspiSelection::read10(std::span<std::uint8_t> buffer, std::uint32_t byte_count,
                                   std::uint32_t lba, std::uint16_t count) {
  return execute(AspiRequestBlock::kFlagsDataIn, lun, cdrom::read10(lba, count), buffer, byte_count,
                 waits.command);
}

std::uint8_t AspiSelection::inquiry(std::span<std::uint8_t> buffer, std::uint8_t length) {
  // The length serves both as the allocation length in the CDB and as the byte count, so a buffer
  // shorter than it is refused as an invalid command.
  return execute(AspiRequestBlock::kFlagsDataIn, lun, cdrom::inquiry(length), buffer, length, waits.command);
}

std::uint8_t AspiSelection::mode_select(const ModeSelectList& list) {
  ModeSelectList copy = list;  // the request block wants a writable buffer
  return execute(AspiRequestBlock::kFlagsDataOut, lun,
                 cdrom::mode_select6(static_cast<std::uint8_t>(copy.size())), copy,
                 static_cast<std::uint32_t>(copy.size()), waits.mode_select);
}

std::uint8_t AspiSelection::test_unit_ready() {
  // With a wait of zero the caller is not held up: a drive that has not answered yet gives
  // kStatusPending.
  return execute(AspiRequestBlock::kFlagsNoData, 0, cdrom::test_unit_ready(), {}, 0,
                 std::chrono::milliseconds{0});
}

// Fills out with the manager's name from byte 0, the adapter's from 16 and the unique parameters
// from 32. The result holds the SCSI ID above the status byte, so ID 7 gives 0x700 plus the
// status. On failure out is untouched and only the status is returned.
std::uint32_t AspiSelection::host_adapter_inquiry(std::uint8_t host, std::span<std::uint8_t, 48> out) const {
  if (!manager_) return kStatusNoAdapter;
  const cdrom::HostAdapterInquiry q = manager_->host_adapter_inquiry(host);
  const std::uint8_t status = static_cast<std::uint8_t>(q.status);
  if (q.status != cdrom::RequestStatus::completed) return status;
  std::copy(q.info.manager_id.begin(), q.info.manager_id.end(), out.begin());
  std::copy(q.info.adapter_id.begin(), q.info.adapter_id.end(), out.begin() + 16);
  std::copy(q.info.unique_parameters.begin(), q.info.unique_parameters.end(), out.begin() + 32);
  return (std::uint32_t{q.info.scsi_id} << 8) + status;
}

std::uint32_t AspiSelection::device_type(std::uint8_t host, std::uint8_t target_id,
                                         std::uint8_t lun_id) const {
  if (!manager_) return kStatusNoAdapter;
  const cdrom::DeviceTypeAnswer a = manager_->device_type({host, target_id, lun_id});
  // The type is packed in even when the query failed, so the low byte has to be checked first. A
  // CD-ROM drive, type 5, gives 0x500 plus the status.
  return (std::uint32_t{a.device_type} << 8) + static_cast<std::uint8_t>(a.status);
}

std::array<std::uint8_t, AspiRequestBlock::kSize> AspiSelection::last_request() const {
  // The lock keeps the copy from catching a block that execute has only half filled.
  std::lock_guard lock(mutex_);
  return block_.bytes;
}

AspiSelection& aspi_selection() {
  // Created on the first call and shared by all callers, who thus see the same selected drive and
  // queue on the same mutex.
  static AspiSelection selection(&cdrom::system_drives().manager());
  return selection;
}

}  // namespace psx::reelix
