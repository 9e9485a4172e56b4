/*
 * Finds devices by host adapter number, target and LUN, and passes SCSI commands to them. An
 * adapter's number is its index in adapters_, so numbers stay fixed while adapters are appended.
 * The query calls answer from that table; send() checks a request, wraps it in a Command and
 * starts it on the device, and execute() adds a bounded wait to send().
 */
#include "platform/cdrom/scsi_manager.h"

#include <algorithm>

#include "formats/byte_order.h"

namespace psx::platform::cdrom {

HostAdapterInfo make_host_adapter_info(std::string_view manager, std::string_view adapter,
                                       std::uint8_t scsi_id, std::uint8_t targets) {
  HostAdapterInfo info;
  info.scsi_id = scsi_id;
  // Text of 16 or more characters fills the array with no terminating zero, so readers must stop
  // at the array's size.
  std::copy_n(manager.begin(), std::min(manager.size(), info.manager_id.size()), info.manager_id.begin());
  std::copy_n(adapter.begin(), std::min(adapter.size(), info.adapter_id.size()), info.adapter_id.begin());
  info.unique_parameters[3] = targets;
  // 4 MiB is 0x00400000, stored as 00 00 40 00 in bytes 4-7.
  write_le32(&info.unique_parameters[4], static_cast<std::uint32_t>(kMaxTransferLength));
  return info;
}

std::uint8_t ScsiManager::add_adapter(std::unique_ptr<HostAdapter> adapter) {
  // 255 means refused: the highest number handed out is 254, and the rejected adapter is destroyed
  // on return. The limit also lets support_info() hold the count in one byte.
  if (adapters_.size() >= 255) return 255;
  adapters_.push_back(std::move(adapter));
  return static_cast<std::uint8_t>(adapters_.size() - 1);
}

HostAdapter* ScsiManager::adapter(std::uint8_t number) const {
  return number < adapters_.size() ? adapters_[number].get() : nullptr;
}

ScsiDevice* ScsiManager::device(ScsiAddress address) const {
  HostAdapter* a = adapter(address.host_adapter);
  return a ? a->device(address.target, address.lun) : nullptr;
}

SupportInfo ScsiManager::support_info() const {
  return {RequestStatus::completed, static_cast<std::uint8_t>(adapters_.size())};
}

HostAdapterInquiry ScsiManager::host_adapter_inquiry(std::uint8_t host_adapter) const {
  HostAdapter* a = adapter(host_adapter);
  if (!a) return {};
  return {RequestStatus::completed, a->info()};
}

DeviceTypeAnswer ScsiManager::device_type(ScsiAddress address) const {
  // Checked apart from device(), which returns null for a missing adapter and a missing device
  // alike.
  if (!adapter(address.host_adapter)) return {RequestStatus::invalid_host_adapter, kNoPeripheral};
  ScsiDevice* d = device(address);
  if (!d) return {RequestStatus::no_device, kNoPeripheral};
  return {RequestStatus::completed, d->peripheral_type()};
}

namespace {

bool valid_cdb_length(std::uint8_t n) { return n == 6 || n == 10 || n == 12 || n == 16; }

}  // namespace

CommandHandle ScsiManager::send(const ScsiRequest& request) const {
  if (!adapter(request.address.host_adapter)) {
    return CommandHandle::refused(RequestStatus::invalid_host_adapter);
  }
  ScsiDevice* d = device(request.address);
  if (!d) return CommandHandle::refused(RequestStatus::no_device);
  if (!valid_cdb_length(request.cdb_length)) {
    return CommandHandle::refused(RequestStatus::invalid_command);
  }
  // With no data phase the buffer is ignored, so its size does not matter.
  if (request.direction != DataDirection::none && request.data.size() > kMaxTransferLength) {
    return CommandHandle::refused(RequestStatus::buffer_too_big);
  }
  // Ownership is shared because the device may still hold the command after this call has
  // returned.
  auto command = std::make_shared<Command>(request, d->longest_wait());
  d->start(command);
  return CommandHandle(std::move(command));
}

ScsiResult ScsiManager::execute(const ScsiRequest& request, std::chrono::milliseconds wait) const {
  CommandHandle handle = send(request);
  handle.wait(wait);
  return handle.result();  // the handle abandons a pending command as it goes
}

}  // namespace psx::platform::cdrom
