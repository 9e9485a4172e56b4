// The pass-through manager: numbered host adapters, each with devices at target/LUN
// addresses. Real drives (sg_backend.h) come first, emulated drives over disc images
// (emulated_drive.h) form one more adapter after them (drive_table.h builds that layout).
//
// Thread safety: add every adapter before the manager is shared; after that, all calls may
// come from any thread (each device guards its own state).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/cdrom/command.h"
#include "platform/cdrom/scsi_types.h"

namespace psx::platform::cdrom {

class ScsiDevice {
 public:
  virtual ~ScsiDevice() = default;
  // Peripheral device type (kPeripheralCdRom for a CD-ROM drive).
  virtual std::uint8_t peripheral_type() const = 0;
  // Runs the command, now or later: the device calls one of the complete_* members of
  // `command` exactly once, or never (a command that hangs stays pending).
  virtual void start(const std::shared_ptr<Command>& command) = 0;
  // The cap passed to each Command this device runs (see Command's constructor).
  virtual std::chrono::milliseconds longest_wait() const { return std::chrono::milliseconds::max(); }
};

struct HostAdapterInfo {
  std::uint8_t scsi_id = 7;           // the adapter's own id on its bus
  std::array<char, 16> manager_id{};  // zero-padded text
  std::array<char, 16> adapter_id{};  // zero-padded text
  // bytes 0-1 buffer alignment mask (little-endian), byte 3 targets per bus,
  // bytes 4-7 largest transfer (little-endian)
  std::array<std::uint8_t, 16> unique_parameters{};
};
// Fills `manager_id`/`adapter_id` from text (cut at 16) and the unique parameters.
HostAdapterInfo make_host_adapter_info(std::string_view manager, std::string_view adapter,
                                       std::uint8_t scsi_id, std::uint8_t targets);

class HostAdapter {
 public:
  virtual ~HostAdapter() = default;
  virtual HostAdapterInfo info() const = 0;
  // The device at that address, or null. Stays valid as long as the adapter.
  virtual ScsiDevice* device(std::uint8_t target, std::uint8_t lun) = 0;
};

struct SupportInfo {
  RequestStatus status = RequestStatus::completed;
  std::uint8_t host_adapter_count = 0;
  // status in bits 8-15, adapter count in bits 0-7
  std::uint32_t packed() const { return (static_cast<std::uint32_t>(status) << 8) | host_adapter_count; }
};

struct HostAdapterInquiry {
  RequestStatus status = RequestStatus::invalid_host_adapter;
  HostAdapterInfo info;
};

struct DeviceTypeAnswer {
  RequestStatus status = RequestStatus::no_device;
  std::uint8_t device_type = kNoPeripheral;
};

class ScsiManager {
 public:
  ScsiManager() = default;
  ScsiManager(const ScsiManager&) = delete;
  ScsiManager& operator=(const ScsiManager&) = delete;

  // Appends an adapter and returns its number; at most 255 adapters.
  std::uint8_t add_adapter(std::unique_ptr<HostAdapter> adapter);
  std::size_t adapter_count() const { return adapters_.size(); }
  HostAdapter* adapter(std::uint8_t number) const;
  ScsiDevice* device(ScsiAddress address) const;

  SupportInfo support_info() const;
  HostAdapterInquiry host_adapter_inquiry(std::uint8_t host_adapter) const;
  DeviceTypeAnswer device_type(ScsiAddress address) const;

  // Asynchronous: the handle reports pending until the device completes the command.
  // Malformed requests and unknown addresses are refused at once (status in the handle).
  CommandHandle send(const ScsiRequest& request) const;
  // Synchronous: send, then wait at most `wait`; a command still pending then is abandoned
  // and the result carries the status present at that moment (pending).
  ScsiResult execute(const ScsiRequest& request, std::chrono::milliseconds wait) const;

 private:
  std::vector<std::unique_ptr<HostAdapter>> adapters_;
};

}  // namespace psx::platform::cdrom
