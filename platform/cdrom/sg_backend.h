// Real drives through the Linux SCSI generic interface (SG_IO on /dev/sg* or /dev/sr*).
//
// Every kernel call goes through SgSystem, a handful of function objects, so the mapping of
// CDBs, directions, time-outs, sense and status can be tested without a drive.
//
// Address mapping: each distinct Linux (host, channel) pair becomes one host adapter,
// numbered in ascending order; the Linux SCSI id is the target and the Linux LUN the LUN.
// Devices whose id or LUN do not fit a byte are left out.
//
// Each device runs its commands one at a time on its own worker thread, so a caller can
// wait with a time-out and abort; the kernel's own time-out (ScsiRequest::device_timeout)
// bounds how long an abandoned command keeps the worker busy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <scsi/sg.h>

#include "platform/cdrom/scsi_manager.h"

namespace psx::platform::cdrom {

struct SgSystem {
  // Device nodes to try, in order (default: /dev/sg0.., then /dev/sr0..).
  std::function<std::vector<std::filesystem::path>()> list_nodes;
  std::function<int(const std::filesystem::path&)> open_node;  // descriptor, or -1
  std::function<void(int fd)> close_node;
  // ioctl(fd, request, arg): SG_IO with sg_io_hdr_t, SG_GET_SCSI_ID with sg_scsi_id_t,
  // SCSI_IOCTL_GET_IDLUN with int[2], SCSI_IOCTL_GET_BUS_NUMBER with int.
  std::function<int(int fd, unsigned long request, void* arg)> ioctl;

  static SgSystem linux_system();
};

// Linux's name for a device: host, channel, SCSI id, LUN.
struct LinuxScsiId {
  int host = 0;
  int channel = 0;
  int id = 0;
  int lun = 0;
  bool operator==(const LinuxScsiId&) const = default;
  auto operator<=>(const LinuxScsiId&) const = default;
};

// SG_GET_SCSI_ID for sg nodes, SCSI_IOCTL_GET_IDLUN + GET_BUS_NUMBER for others.
std::optional<LinuxScsiId> identify_node(const SgSystem& system, int fd);

// Fills an sg_io_hdr for `command` (direction, CDB, buffer, sense, time-out) and maps the
// answer back. Exposed for tests of the mapping.
void fill_sg_header(Command& command, std::span<std::uint8_t> sense_buffer, sg_io_hdr_t& header);
void complete_from_sg_header(Command& command, int ioctl_result, const sg_io_hdr_t& header,
                             std::span<const std::uint8_t> sense_buffer);

class SgDevice : public ScsiDevice {
 public:
  // Takes `fd` (closed with system.close_node on destruction).
  SgDevice(SgSystem system, int fd, std::filesystem::path node, std::uint8_t peripheral_type);
  ~SgDevice() override;  // waits for the command in the kernel, drops queued ones

  const std::filesystem::path& node() const { return node_; }
  std::uint8_t peripheral_type() const override { return type_; }
  void start(const std::shared_ptr<Command>& command) override;

 private:
  void worker_loop();

  SgSystem system_;
  int fd_;
  std::filesystem::path node_;
  std::uint8_t type_;
  std::mutex mutex_;  // guards queue_ and stopping_
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Command>> queue_;
  bool stopping_ = false;
  std::thread worker_;  // started by the constructor, last member
};

class SgHostAdapter : public HostAdapter {
 public:
  SgHostAdapter(int linux_host, int linux_channel, std::string adapter_name);
  void add_device(std::uint8_t target, std::uint8_t lun, std::unique_ptr<SgDevice> device);

  HostAdapterInfo info() const override;
  ScsiDevice* device(std::uint8_t target, std::uint8_t lun) override;

  int linux_host() const { return host_; }
  int linux_channel() const { return channel_; }

 private:
  struct Slot {
    std::uint8_t target;
    std::uint8_t lun;
    std::unique_ptr<SgDevice> device;
  };
  int host_;
  int channel_;
  std::string name_;
  std::vector<Slot> slots_;
};

struct RealDrive {
  std::filesystem::path node;
  LinuxScsiId linux_id;
  ScsiAddress address;  // host_adapter counted from the first real adapter (0)
  std::uint8_t peripheral_type = kNoPeripheral;
  std::string vendor;   // INQUIRY bytes 8-15, trailing blanks removed
  std::string product;  // bytes 16-31
};

struct RealDriveScan {
  std::vector<std::unique_ptr<SgHostAdapter>> adapters;
  std::vector<RealDrive> drives;
  // The drive behind a node path such as /dev/sr0, matched by its Linux id.
  const RealDrive* find_node(const SgSystem& system, const std::filesystem::path& node) const;
};

// Opens every node, identifies it, asks INQUIRY; one device per Linux id (the first node
// found wins, so /dev/sg* is preferred over /dev/sr*).
RealDriveScan scan_real_drives(const SgSystem& system);

}  // namespace psx::platform::cdrom
