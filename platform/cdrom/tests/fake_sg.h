// A pretend Linux SCSI system behind SgSystem: device nodes with Linux ids and INQUIRY
// answers, and an SG_IO handler a test can replace.
#pragma once

#include <scsi/scsi.h>
#include <scsi/sg.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/cdrom/sg_backend.h"

namespace psx::platform::cdrom::testing {

// Plays the operating system under the SCSI backend, so that code using an SgSystem can list,
// open, query and close device nodes without hardware. A test registers nodes with add(), and
// system() wraps the object in callbacks that share it. A descriptor from open_node is recorded in
// open_fds, and ioctl goes from there to the path and then to the node whose answers it gives.
// INQUIRY is answered from the node's fields, while other SG_IO commands go to the replaceable
// sg_io.
struct FakeNode {
  LinuxScsiId id;
  bool sg = true;  // answers SG_GET_SCSI_ID (else only the SCSI_IOCTL_* pair)
  std::uint8_t type = kPeripheralCdRom;
  std::string vendor = "VENDOR";
  bool opens = true;
  bool answers_inquiry = true;
};

struct FakeSg {
  std::map<std::string, FakeNode> nodes;  // by path
  std::vector<std::string> order;         // what list_nodes returns
  std::map<int, std::string> open_fds;
  // Counts up and is not wound back on close, so an ioctl on a closed descriptor fails instead of
  // reaching a newer node.
  int next_fd = 100;
  // Commands other than the scan's INQUIRY; default: good, nothing moved.
  std::function<int(int fd, sg_io_hdr_t&)> sg_io = [](int, sg_io_hdr_t& h) {
    // The residual is what was not moved, so the full length means zero bytes transferred.
    h.resid = static_cast<int>(h.dxfer_len);
    return 0;
  };

  void add(const std::string& path, FakeNode node) {
    nodes[path] = std::move(node);
    order.push_back(path);
  }

  // Each callback holds its own copy of `self`, which keeps the fake alive as long as the
  // SgSystem; pass the pointer that owns this object.
  SgSystem system(const std::shared_ptr<FakeSg>& self) const {
    SgSystem s;
    s.list_nodes = [self] {
      return std::vector<std::filesystem::path>(self->order.begin(), self->order.end());
    };
    s.open_node = [self](const std::filesystem::path& p) {
      auto it = self->nodes.find(p.string());
      if (it == self->nodes.end() || !it->second.opens) return -1;
      const int fd = self->next_fd++;
      self->open_fds[fd] = p.string();
      return fd;
    };
    s.close_node = [self](int fd) { self->open_fds.erase(fd); };
    s.ioctl = [self](int fd, unsigned long request, void* arg) { return self->ioctl(fd, request, arg); };
    return s;
  }

  int ioctl(int fd, unsigned long request, void* arg) {
    auto open = open_fds.find(fd);
    if (open == open_fds.end()) return -1;
    const FakeNode& node = nodes.at(open->second);
    switch (request) {
      case SG_GET_SCSI_ID: {
        if (!node.sg) return -1;
        auto* id = static_cast<sg_scsi_id*>(arg);
        std::memset(id, 0, sizeof *id);
        id->host_no = node.id.host;
        id->channel = node.id.channel;
        id->scsi_id = node.id.id;
        id->lun = node.id.lun;
        return 0;
      }
      case SCSI_IOCTL_GET_IDLUN: {
        auto* idlun = static_cast<int*>(arg);
        // One byte each, from the lowest: id, lun, channel, host. Host 1, id 2 and zeros elsewhere
        // give 0x01000002.
        idlun[0] = (node.id.id & 0xFF) | ((node.id.lun & 0xFF) << 8) | ((node.id.channel & 0xFF) << 16) |
                   ((node.id.host & 0xFF) << 24);
        idlun[1] = 0;
        return 0;
      }
      case SCSI_IOCTL_GET_BUS_NUMBER: *static_cast<int*>(arg) = node.id.host; return 0;
      case SG_IO: {
        auto& h = *static_cast<sg_io_hdr_t*>(arg);
        if (h.cmdp[0] != 0x12) return sg_io(fd, h);
        if (!node.answers_inquiry) {
          // The ioctl itself still succeeds; the failure shows only in the header.
          h.host_status = 0x01;  // nothing answered
          return 0;
        }
        std::uint8_t answer[36] = {};
        answer[0] = node.type;
        // Vendor (bytes 8-15) and the text after it are space-padded; a longer vendor is cut at 8.
        std::memset(answer + 8, ' ', 24);
        std::memcpy(answer + 8, node.vendor.data(), std::min<std::size_t>(node.vendor.size(), 8));
        // A 96-byte request gets 36 bytes and a residual of 60.
        const std::size_t n = std::min<std::size_t>(h.dxfer_len, sizeof answer);
        std::memcpy(h.dxferp, answer, n);
        h.resid = static_cast<int>(h.dxfer_len - n);
        return 0;
      }
      default: return -1;
    }
  }
};

}  // namespace psx::platform::cdrom::testing
