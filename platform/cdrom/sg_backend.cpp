/*
 * Drives real SCSI devices through Linux SG_IO. scan_real_drives() opens and identifies the nodes,
 * sends each candidate an INQUIRY and groups the accepted ones into adapters, handing each open
 * descriptor to an SgDevice. From then on start() queues a command, and the device's worker thread
 * takes it off, has fill_sg_header() translate it, blocks in the ioctl and lets
 * complete_from_sg_header() report the outcome. The scan's INQUIRY uses the same two mapping
 * functions but runs on the calling thread, before a worker exists for that descriptor.
 */
#include "platform/cdrom/sg_backend.h"

#include <fcntl.h>
#include <scsi/scsi.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>

namespace psx::platform::cdrom {

namespace {

// Linux host byte values (not exported to user space headers).
constexpr unsigned kDidOk = 0x00;
constexpr unsigned kDidNoConnect = 0x01;
constexpr unsigned kDidBusBusy = 0x02;
constexpr unsigned kDidTimeOut = 0x03;
constexpr unsigned kDidBadTarget = 0x04;
constexpr unsigned kDidAbort = 0x05;
constexpr unsigned kDidParity = 0x06;
constexpr unsigned kDidReset = 0x08;
constexpr unsigned kDriverTimeout = 0x06;  // low nibble of driver_status

// Values without a case of their own become kPhaseError. kDidAbort has none because
// complete_from_sg_header() handles it before calling this.
std::uint8_t host_status_from_linux(unsigned did) {
  switch (did) {
    case kDidOk: return host_status::kOk;
    case kDidNoConnect:
    case kDidBadTarget: return host_status::kSelectionTimeout;
    case kDidBusBusy: return host_status::kBusFree;
    case kDidTimeOut: return host_status::kTimeout;
    case kDidParity: return host_status::kParityError;
    case kDidReset: return host_status::kBusReset;
    default: return host_status::kPhaseError;
  }
}

// Numbered device nodes /dev/<prefix>N in numeric order.
std::vector<std::filesystem::path> numbered_nodes(const std::string& prefix) {
  std::vector<std::pair<unsigned long, std::filesystem::path>> found;
  std::error_code ec;
  // A directory error ends the loop without throwing, and the nodes found up to then are still
  // returned.
  for (std::filesystem::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The size test drops a name equal to the bare prefix, which would leave no digits to convert.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // At most six digits get through, so std::stoul below can neither throw nor overflow.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 6) {
      continue;
    }
    found.emplace_back(std::stoul(digits), it->path());
  }
  // Sorting on the number puts sg2 before sg10, which a sort by name would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

// INQUIRY text fields have a fixed width and no terminator, hence the explicit length. An
// all-blank field gives an empty string.
std::string trimmed_text(const std::uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A synchronous INQUIRY straight through the ioctl, for the scan.
bool inquire(const SgSystem& system, int fd, std::array<std::uint8_t, 36>& answer) {
  ScsiRequest request;
  request.set_cdb(inquiry(static_cast<std::uint8_t>(answer.size())));
  request.direction = DataDirection::in;
  request.data = answer;
  request.device_timeout = std::chrono::milliseconds(10000);
  Command command(request);
  std::array<std::uint8_t, 32> sense{};
  sg_io_hdr_t header;
  fill_sg_header(command, sense, header);
  const int rc = system.ioctl(fd, SG_IO, &header);
  complete_from_sg_header(command, rc, header, sense);
  // At least one byte must have arrived because the scan takes the device type from byte 0. Bytes
  // a short answer leaves out keep the zeros the caller put there.
  return command.result().good() && command.result().transferred >= 1;
}

}  // namespace

SgSystem SgSystem::linux_system() {
  SgSystem s;
  s.list_nodes = [] {
    std::vector<std::filesystem::path> nodes = numbered_nodes("sg");
    for (auto& p : numbered_nodes("sr")) nodes.push_back(std::move(p));
    return nodes;
  };
  s.open_node = [](const std::filesystem::path& path) {
    // MODE SELECT needs write access; reading alone works with read access.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // This fallback still lets a node be identified and read when write access is refused.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd;
  };
  s.close_node = [](int fd) { ::close(fd); };
  s.ioctl = [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); };
  return s;
}

std::optional<LinuxScsiId> identify_node(const SgSystem& system, int fd) {
  sg_scsi_id id{};
  // The newer call gives all four numbers directly; when it fails, the two older ioctls below
  // supply the same id, so different nodes of one device compare equal.
  if (system.ioctl(fd, SG_GET_SCSI_ID, &id) == 0) {
    return LinuxScsiId{id.host_no, id.channel, id.scsi_id, id.lun};
  }
  int idlun[2] = {0, 0};
  int bus = 0;
  if (system.ioctl(fd, SCSI_IOCTL_GET_IDLUN, idlun) != 0 ||
      system.ioctl(fd, SCSI_IOCTL_GET_BUS_NUMBER, &bus) != 0) {
    return std::nullopt;
  }
  // The id is in bits 0-7, the LUN in bits 8-15 and the channel in bits 16-23: 0x00020103 gives id
  // 3, LUN 1, channel 2. The host number comes from the second ioctl.
  const auto packed = static_cast<unsigned>(idlun[0]);
  return LinuxScsiId{bus, static_cast<int>((packed >> 16) & 0xFF), static_cast<int>(packed & 0xFF),
                     static_cast<int>((packed >> 8) & 0xFF)};
}

// The header holds pointers into the command and the sense buffer, so both must outlive the ioctl.
void fill_sg_header(Command& command, std::span<std::uint8_t> sense_buffer, sg_io_hdr_t& header) {
  // Fields not set below must be zero, including the data pointer and length of a command without
  // a data phase.
  std::memset(&header, 0, sizeof header);
  const ScsiRequest& request = command.request();
  header.interface_id = 'S';
  switch (request.direction) {
    case DataDirection::none: header.dxfer_direction = SG_DXFER_NONE; break;
    case DataDirection::in: header.dxfer_direction = SG_DXFER_FROM_DEV; break;
    case DataDirection::out: header.dxfer_direction = SG_DXFER_TO_DEV; break;
  }
  header.cmd_len = request.cdb_length;
  // The kernel only reads the CDB.
  header.cmdp = const_cast<unsigned char*>(request.cdb.data());
  if (request.direction != DataDirection::none) {
    header.dxferp = command.data().data();
    header.dxfer_len = static_cast<unsigned>(command.data().size());
  }
  header.sbp = sense_buffer.data();
  // mx_sb_len is a single byte, so a larger buffer is offered as 255 bytes instead of wrapping
  // round.
  header.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(sense_buffer.size(), 255));
  const auto ms = request.device_timeout.count();
  // Zero or negative time-outs become 1 ms, and values too large for the unsigned field are capped
  // instead of truncated.
  header.timeout = static_cast<unsigned>(std::clamp<decltype(ms)>(ms, 1, UINT_MAX));
}

void complete_from_sg_header(Command& command, int ioctl_result, const sg_io_hdr_t& header,
                             std::span<const std::uint8_t> sense_buffer) {
  // The ioctl itself failed, so the header holds no result to read and the command is reported as
  // a transport failure with no data or sense.
  if (ioctl_result < 0) {
    command.complete(RequestStatus::error, host_status::kPhaseError, target_status::kGood, 0, {});
    return;
  }
  // resid is the part of the buffer that was not transferred: 2048 requested with resid 48 gives
  // 2000. A negative resid counts as 0, so the result cannot exceed the buffer length.
  const int moved = static_cast<int>(header.dxfer_len) - std::max(header.resid, 0);
  const auto transferred = static_cast<std::uint32_t>(std::max(moved, 0));
  const std::size_t sense_n = std::min<std::size_t>(header.sb_len_wr, sense_buffer.size());
  const auto sense_bytes = sense_buffer.first(sense_n);
  const std::uint8_t target = header.status;
  // An abort has its own request status, so it must be caught before the general mapping turns it
  // into an error with kPhaseError.
  if (header.host_status == kDidAbort) {
    command.complete(RequestStatus::aborted, host_status::kOk, target, transferred, sense_bytes);
    return;
  }
  std::uint8_t host = host_status_from_linux(header.host_status);
  // The driver can report a time-out separately from the host byte, and this overrides whatever
  // the host byte gave.
  if ((header.driver_status & 0x0F) == kDriverTimeout) host = host_status::kTimeout;
  // A check condition also counts as failed, even with a clean host status; the sense bytes passed
  // along tell the caller why.
  const bool failed = host != host_status::kOk || target != target_status::kGood;
  command.complete(failed ? RequestStatus::error : RequestStatus::completed, host, target, transferred,
                   sense_bytes);
}

// The thread starts inside the initializer list and uses the mutex, queue and stop flag at once,
// so worker_ has to stay the last member declared.
SgDevice::SgDevice(SgSystem system, int fd, std::filesystem::path node, std::uint8_t peripheral_type)
    : system_(std::move(system)), fd_(fd), node_(std::move(node)), type_(peripheral_type), worker_([this] {
        worker_loop();
      }) {}

SgDevice::~SgDevice() {
  {
    // Setting the flag under the mutex keeps the worker from missing the wake-up between testing
    // its condition and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  // After the join no worker touches the queue, so it is read without the lock. Completing the
  // leftovers releases callers still waiting on them.
  for (const auto& command : queue_) {
    command->complete(RequestStatus::aborted, host_status::kOk, target_status::kGood, 0, {});
  }
  // Closed last because the worker may be using the descriptor until the join returns.
  system_.close_node(fd_);
}

void SgDevice::start(const std::shared_ptr<Command>& command) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(command);
  }
  wake_.notify_one();
}

void SgDevice::worker_loop() {
  for (;;) {
    std::shared_ptr<Command> command;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Tested before the queue, so stopping leaves queued commands for the destructor to abort.
      if (stopping_) return;
      command = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock has been released by this point, so start() can go on queueing while the ioctl
    // blocks.
    if (command->detached()) continue;  // given up before it reached the drive
    std::array<std::uint8_t, 252> sense{};
    sg_io_hdr_t header;
    fill_sg_header(*command, sense, header);
    const int rc = system_.ioctl(fd_, SG_IO, &header);
    complete_from_sg_header(*command, rc, header, sense);
  }
}

SgHostAdapter::SgHostAdapter(int linux_host, int linux_channel, std::string adapter_name)
    : host_(linux_host), channel_(linux_channel), name_(std::move(adapter_name)) {}

void SgHostAdapter::add_device(std::uint8_t target, std::uint8_t lun, std::unique_ptr<SgDevice> device) {
  slots_.push_back({target, lun, std::move(device)});
}

HostAdapterInfo SgHostAdapter::info() const {
  // The adapter's own id must not hide a device: 7 as usual, else the first free one.
  std::uint8_t id = 7;
  // A target counts as taken whatever its LUN. With targets 7 and 8 in use the result is 9; the
  // search ends at 255 even if that is taken too.
  auto taken = [&](std::uint8_t candidate) {
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.target == candidate; });
  };
  while (taken(id) && id < 255) ++id;
  return make_host_adapter_info("PSXMEDIA SG_IO", name_, id, 16);
}

ScsiDevice* SgHostAdapter::device(std::uint8_t target, std::uint8_t lun) {
  for (const Slot& s : slots_) {
    if (s.target == target && s.lun == lun) return s.device.get();
  }
  return nullptr;
}

// Matching by id lets /dev/sr0 find a drive that was scanned through its sg node. The result
// points into drives, so it is valid until that vector changes or is destroyed.
const RealDrive* RealDriveScan::find_node(const SgSystem& system, const std::filesystem::path& node) const {
  const int fd = system.open_node(node);
  if (fd < 0) return nullptr;
  const auto id = identify_node(system, fd);
  system.close_node(fd);
  if (!id) return nullptr;
  for (const RealDrive& d : drives) {
    if (d.linux_id == *id) return &d;
  }
  return nullptr;
}

RealDriveScan scan_real_drives(const SgSystem& system) {
  struct Found {
    RealDrive drive;
    int fd;
  };
  std::map<LinuxScsiId, Found> found;  // ordered by host, channel, id, LUN
  for (const std::filesystem::path& node : system.list_nodes()) {
    const int fd = system.open_node(node);
    if (fd < 0) continue;
    const auto id = identify_node(system, fd);
    std::array<std::uint8_t, 36> answer{};
    // The order matters: the id must exist before it is dereferenced, and the INQUIRY comes last
    // so that duplicates and unusable addresses cost no command. A node that fails INQUIRY is not
    // recorded, so a later node of the same device still gets its chance.
    if (!id || found.count(*id) || id->id < 0 || id->id > 255 || id->lun < 0 || id->lun > 255 ||
        !inquire(system, fd, answer)) {
      system.close_node(fd);
      continue;
    }
    RealDrive drive;
    drive.node = node;
    drive.linux_id = *id;
    drive.peripheral_type = answer[0] & 0x1F;
    drive.vendor = trimmed_text(&answer[8], 8);
    drive.product = trimmed_text(&answer[16], 16);
    // The open descriptor is kept for the SgDevice created below, which will close it.
    found.emplace(*id, Found{std::move(drive), fd});
  }
  RealDriveScan scan;
  std::map<std::pair<int, int>, std::uint8_t> adapter_of;
  // The map is ordered by host and channel first, so adapters are numbered in that order: pairs
  // (0,0) and (2,1) become adapters 0 and 1, named host0 and host2:1.
  for (auto& [id, f] : found) {
    const auto key = std::make_pair(id.host, id.channel);
    auto it = adapter_of.find(key);
    if (it == adapter_of.end()) {
      // ScsiManager accepts 255 adapters, so stopping at 254 leaves a number free for one more.
      // Devices on further host and channel pairs are closed and left out.
      if (scan.adapters.size() >= 254) {
        system.close_node(f.fd);
        continue;
      }
      std::string name = "host" + std::to_string(id.host);
      if (id.channel != 0) name.append(1, ':').append(std::to_string(id.channel));
      it = adapter_of.emplace(key, static_cast<std::uint8_t>(scan.adapters.size())).first;
      scan.adapters.push_back(std::make_unique<SgHostAdapter>(id.host, id.channel, name));
    }
    // The casts lose nothing, since ids and LUNs outside 0-255 were rejected in the first loop.
    f.drive.address = {it->second, static_cast<std::uint8_t>(id.id), static_cast<std::uint8_t>(id.lun)};
    scan.adapters[it->second]->add_device(f.drive.address.target, f.drive.address.lun,
                                          std::make_unique<SgDevice>(system, f.fd, f.drive.node,
                                                                     f.drive.peripheral_type));
    // Moved last, because the device above is built from this drive's node and type.
    scan.drives.push_back(std::move(f.drive));
  }
  return scan;
}

}  // namespace psx::platform::cdrom
