/*
 * Checks the SG_IO backend at three levels, with no real drive. The header tests call
 * fill_sg_header and complete_from_sg_header directly and play the kernel's part between them by
 * writing data, sense and status by hand. The asynchronous test runs commands through a
 * ScsiManager over a FakeSg whose handler blocks on a Gate, which fixes the order of events
 * between the test and the worker. The scan test feeds a mixed list of nodes to scan_real_drives
 * and checks numbering, duplicates and which descriptors stay open.
 */
#include "platform/cdrom/sg_backend.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/cdrom/tests/fake_sg.h"

namespace psx::platform::cdrom {
namespace {

using testing::FakeNode;
using testing::FakeSg;

TEST(SgHeader, CarriesCdbDirectionBuffersAndTimeout) {
  struct Case {
    DataDirection direction;
    int expected;
  };
  for (const Case c : {Case{DataDirection::none, SG_DXFER_NONE}, Case{DataDirection::in, SG_DXFER_FROM_DEV},
                       Case{DataDirection::out, SG_DXFER_TO_DEV}}) {
    // A command without data gets an empty buffer, so the length check below expects 0 for it.
    std::vector<std::uint8_t> buffer(c.direction == DataDirection::none ? 0 : 2352, 0x5A);
    std::vector<std::uint8_t> caller_sense(14);
    ScsiRequest r;
    r.set_cdb({0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0xF8, 0, 0});
    r.direction = c.direction;
    r.data = buffer;
    r.sense = caller_sense;
    r.device_timeout = std::chrono::milliseconds(10000);
    Command command(r);
    std::array<std::uint8_t, 64> sense{};
    sg_io_hdr_t h;
    fill_sg_header(command, sense, h);
    EXPECT_EQ(h.interface_id, 'S');
    EXPECT_EQ(h.dxfer_direction, c.expected);
    ASSERT_EQ(h.cmd_len, 12);
    EXPECT_EQ(std::vector<std::uint8_t>(h.cmdp, h.cmdp + 12),
              (std::vector<std::uint8_t>{0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0xF8, 0, 0}));
    EXPECT_EQ(h.dxfer_len, buffer.size());
    // The kernel writes into the command's own buffer, never straight into the caller's.
    if (!buffer.empty()) {
      EXPECT_NE(h.dxferp, static_cast<void*>(buffer.data()));
    }
    // Outgoing bytes must already be in the command's buffer when the header is filled, because
    // the device reads from there.
    if (c.direction == DataDirection::out) {
      EXPECT_EQ(static_cast<std::uint8_t*>(h.dxferp)[0], 0x5A);
    }
    EXPECT_EQ(h.sbp, sense.data());
    EXPECT_EQ(h.mx_sb_len, 64);
    EXPECT_EQ(h.timeout, 10000u);
  }
}

TEST(SgHeader, AnswersMapToStatusHostStatusTargetStatusAndSense) {
  struct Case {
    const char* what;
    // What the ioctl call returned; the fields after it are what the kernel would leave in the
    // header.
    int rc;
    unsigned char status;
    unsigned short host, driver;
    int resid;
    unsigned char sense_written;
    RequestStatus expected;
    std::uint8_t host_expected;
    std::uint32_t transferred;
    // Bounded by the caller's 14-byte sense buffer: the check condition case writes 18 bytes and
    // expects 14.
    std::uint8_t sense_length;
  };
  const Case cases[] = {
      {"good", 0, 0, 0, 0, 0, 0, RequestStatus::completed, host_status::kOk, 2352, 0},
      {"short transfer", 0, 0, 0, 0, 2352 - 2056, 0, RequestStatus::completed, host_status::kOk, 2056, 0},
      {"check condition", 0, 0x02, 0, 0x08, 2352, 18, RequestStatus::error, host_status::kOk, 0, 14},
      {"kernel time-out", 0, 0, 0x03, 0, 2352, 0, RequestStatus::error, host_status::kTimeout, 0, 0},
      {"driver time-out", 0, 0, 0, 0x06, 2352, 0, RequestStatus::error, host_status::kTimeout, 0, 0},
      {"no device", 0, 0, 0x01, 0, 2352, 0, RequestStatus::error, host_status::kSelectionTimeout, 0, 0},
      {"bus reset", 0, 0, 0x08, 0, 2352, 0, RequestStatus::error, host_status::kBusReset, 0, 0},
      {"aborted", 0, 0, 0x05, 0, 2352, 0, RequestStatus::aborted, host_status::kOk, 0, 0},
      {"ioctl failed", -1, 0, 0, 0, 0, 0, RequestStatus::error, host_status::kPhaseError, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three fill values tell the sources apart: 0xEE is the caller's untouched buffer, 0x11 is
    // data from the device, and anything else would be a stray write.
    std::vector<std::uint8_t> buffer(2352, 0xEE);
    std::vector<std::uint8_t> caller_sense(14, 0);
    ScsiRequest r;
    r.set_cdb({0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0xF8, 0, 0});
    r.direction = DataDirection::in;
    r.data = buffer;
    r.sense = caller_sense;
    Command command(r);
    std::array<std::uint8_t, 64> sense{};
    sg_io_hdr_t h;
    fill_sg_header(command, sense, h);
    // Writes only the bytes the residual says were moved. For the short transfer the residual is
    // 2352 - 2056 = 296, so 2056 bytes become 0x11. In the failed ioctl case it is 0, so the whole
    // buffer is filled although none of it may reach the caller.
    std::memset(h.dxferp, 0x11, h.dxfer_len - static_cast<unsigned>(c.resid));
    const auto fixed = sense::fixed_sense(sense::kLbaOutOfRange);
    std::memcpy(sense.data(), fixed.data(), c.sense_written);
    h.status = c.status;
    h.host_status = c.host;
    h.driver_status = c.driver;
    h.resid = c.resid;
    h.sb_len_wr = c.sense_written;
    complete_from_sg_header(command, c.rc, h, sense);

    const ScsiResult result = command.result();
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(result.host_status, c.host_expected);
    // The target status is expected unchanged in each case, also where the host or driver status
    // decides the outcome.
    EXPECT_EQ(result.target_status, c.status);
    EXPECT_EQ(result.transferred, c.transferred);
    EXPECT_EQ(result.sense_length, c.sense_length);
    if (c.sense_length) {
      EXPECT_EQ(sense::parse(caller_sense), sense::kLbaOutOfRange);
    }
    // Counts in the caller's buffer, so it proves that exactly the reported number of bytes was
    // handed over, and none after an error or abort.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x11), static_cast<long>(c.transferred));
  }
}

// An SG_IO that blocks until the test lets it go, as a drive that does not answer.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  // Both sides wait on the one condition variable, the handler for `open` and the test for
  // `entered`, hence notify_all. The gate is not closed again, so later commands pass straight
  // through.
  void let_go() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
};

// The order matters: the first command must be inside the handler before it is aborted, and the
// gate may open only after the abort, so that its data arrives late.
TEST(SgDeviceAsync, APendingCommandCanBeAbortedAndItsLateAnswerIsDropped) {
  auto fake = std::make_shared<FakeSg>();
  // A default node opens and answers INQUIRY as a CD-ROM, so the scan keeps it. That INQUIRY is
  // answered by the fake itself and does not reach the gate.
  fake->add("/dev/sg0", FakeNode{});
  auto gate = std::make_shared<Gate>();
  fake->sg_io = [gate](int, sg_io_hdr_t& h) {
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->cv.notify_all();
    gate->cv.wait(lock, [&] { return gate->open; });
    // Runs after the release, so for the first command this is the late answer that must not reach
    // the caller.
    std::memset(h.dxferp, 0x77, h.dxfer_len);
    return 0;
  };
  const SgSystem system = fake->system(fake);
  RealDriveScan scan = scan_real_drives(system);
  ASSERT_EQ(scan.drives.size(), 1u);
  ScsiManager manager;
  for (auto& a : scan.adapters) manager.add_adapter(std::move(a));

  std::vector<std::uint8_t> buffer(2352, 0xEE);
  ScsiRequest r;
  r.set_cdb({0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0xF8, 0, 0});
  r.direction = DataDirection::in;
  r.data = buffer;
  CommandHandle first = manager.send(r);
  {
    // Without this wait the abort could hit a command still in the queue, which is a different
    // path.
    std::unique_lock lock(gate->mutex);
    gate->cv.wait(lock, [&] { return gate->entered; });
  }
  CommandHandle queued = manager.send(r);  // behind the first one
  // The handler is still blocked, so the short wait runs out and reports pending.
  EXPECT_EQ(first.wait(std::chrono::milliseconds(1)), RequestStatus::pending);
  EXPECT_TRUE(first.abort());
  queued.abandon();
  gate->let_go();

  // A later command runs once the worker is free; the aborted one wrote nothing.
  std::vector<std::uint8_t> later_buffer(2352, 0xEE);
  // A separate buffer keeps the later command's data apart from anything the first two might
  // write.
  r.data = later_buffer;
  EXPECT_EQ(manager.execute(r, std::chrono::minutes(1)).status, RequestStatus::completed);
  EXPECT_EQ(later_buffer, std::vector<std::uint8_t>(2352, 0x77));
  // Both earlier requests named this buffer, so this covers the abandoned command as well as the
  // aborted one.
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(2352, 0xEE));
  EXPECT_EQ(first.status(), RequestStatus::aborted);
}

TEST(SgScan, MapsLinuxHostsToAdaptersAndKeepsOneNodePerDevice) {
  auto fake = std::make_shared<FakeSg>();
  fake->add("/dev/sg0", FakeNode{{0, 0, 0, 0}, true, 0x00, "ATA"});  // a disk
  // Host 3 is listed before host 1 so that adapter numbering cannot pass by following list order.
  fake->add("/dev/sg1", FakeNode{{3, 0, 1, 0}, true, kPeripheralCdRom, "PLEXTOR"});
  fake->add("/dev/sg2", FakeNode{{1, 0, 0, 0}, true, kPeripheralCdRom, "TOSHIBA"});
  fake->add("/dev/sg3", FakeNode{{2, 0, 0, 0}, true, kPeripheralCdRom, "X", false});        // cannot open
  fake->add("/dev/sg4", FakeNode{{4, 0, 0, 0}, true, kPeripheralCdRom, "X", true, false});  // silent
  // Has no SG_GET_SCSI_ID, so its ids can come only from the SCSI_IOCTL_* pair; they equal those
  // of sg2, which makes it a duplicate.
  fake->add("/dev/sr0", FakeNode{{1, 0, 0, 0}, false, kPeripheralCdRom, "TOSHIBA"});        // = sg2
  const SgSystem system = fake->system(fake);
  RealDriveScan scan = scan_real_drives(system);

  // Hosts 2 and 4 get no adapter because their only node cannot be opened or stays silent.
  ASSERT_EQ(scan.adapters.size(), 3u);  // Linux hosts 0, 1, 3
  ASSERT_EQ(scan.drives.size(), 3u);
  EXPECT_EQ(scan.adapters[1]->linux_host(), 1);
  // The sr0 node was not kept, yet asking for it must lead to the kept node with the same ids.
  const RealDrive* cd = scan.find_node(system, "/dev/sr0");
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->node, "/dev/sg2");
  EXPECT_EQ(cd->address, (ScsiAddress{1, 0, 0}));
  EXPECT_EQ(cd->vendor, "TOSHIBA");
  // Hosts 0, 1 and 3 become adapters 0, 1 and 2, so host 3, id 1 is found at adapter 2, target 1.
  EXPECT_EQ(scan.find_node(system, "/dev/sg1")->address, (ScsiAddress{2, 1, 0}));
  EXPECT_EQ(scan.find_node(system, "/dev/sg9"), nullptr);

  ScsiManager manager;
  for (auto& a : scan.adapters) manager.add_adapter(std::move(a));
  EXPECT_EQ(manager.device_type({0, 0, 0}).device_type, 0x00);
  EXPECT_EQ(manager.device_type({2, 1, 0}).device_type, kPeripheralCdRom);
  EXPECT_EQ(manager.device_type({2, 0, 0}).status, RequestStatus::no_device);
  EXPECT_EQ(manager.host_adapter_inquiry(1).info.scsi_id, 7);
  EXPECT_EQ(std::string(manager.host_adapter_inquiry(1).info.adapter_id.data()), "host1");
  // Any descriptor taken for sg4, sr0 or a find_node lookup must have been closed again.
  EXPECT_EQ(fake->open_fds.size(), 3u);  // only the devices kept stay open
}

}  // namespace
}  // namespace psx::platform::cdrom
