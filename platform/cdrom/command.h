// One command in flight, shared between the caller's handle and the device running it.
//
// The device works on a copy of the request and on a data buffer of its own; completing
// the command copies data and sense into the caller's buffers under the command's lock.
// Once the caller has aborted or abandoned the command, a late completion changes nothing,
// so a caller may free its buffers as soon as its handle is gone, even for a command that
// never completed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/cdrom/scsi_types.h"

namespace psx::platform::cdrom {

class Command {
 public:
  // `longest_wait` cuts every wait on this command (emulated drives use it in tests so that
  // a command that never completes costs no real seconds).
  explicit Command(const ScsiRequest& request,
                   std::chrono::milliseconds longest_wait = std::chrono::milliseconds::max());

  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // --- device side ---------------------------------------------------------------------
  // The request as sent; its data and sense spans must not be touched by the device.
  const ScsiRequest& request() const { return request_; }
  std::span<const std::uint8_t> cdb() const { return request_.cdb_bytes(); }
  // The device's data buffer, as long as the caller's: data-out commands find the caller's
  // bytes here; data-in commands write here and pass the byte count to complete().
  std::span<std::uint8_t> data() { return data_; }

  void complete_good(std::uint32_t transferred);
  void complete_check_condition(SenseCode code, std::uint32_t transferred = 0);
  // Any outcome: status, host and target status, bytes moved, raw sense bytes.
  void complete(RequestStatus status, std::uint8_t host, std::uint8_t target, std::uint32_t transferred,
                std::span<const std::uint8_t> sense_bytes);
  // True once nobody will look at the result (aborted or abandoned): a device may drop it.
  bool detached() const;

  // --- caller side (normally through CommandHandle) -------------------------------------
  RequestStatus status() const;
  ScsiResult result() const;
  RequestStatus wait(std::chrono::milliseconds timeout);
  bool abort();    // pending -> aborted, true if it was still pending
  void abandon();  // the caller's buffers are no longer valid

 private:
  ScsiRequest request_;  // caller's spans kept only to copy into on completion
  std::vector<std::uint8_t> data_;
  std::chrono::milliseconds longest_wait_;
  mutable std::mutex mutex_;  // guards result_, detached_ and the caller's buffers
  std::condition_variable done_;
  ScsiResult result_;
  bool detached_ = false;
};

// The caller's side of a command: move-only; destroying it abandons the command.
class CommandHandle {
 public:
  CommandHandle() = default;
  explicit CommandHandle(std::shared_ptr<Command> command) : command_(std::move(command)) {}
  // A request refused before reaching a device (bad address, bad CDB length...).
  static CommandHandle refused(RequestStatus status);

  CommandHandle(CommandHandle&&) noexcept = default;
  CommandHandle& operator=(CommandHandle&& other) noexcept;
  CommandHandle(const CommandHandle&) = delete;
  CommandHandle& operator=(const CommandHandle&) = delete;
  ~CommandHandle();

  // The status present now: pending until the device completes it.
  RequestStatus status() const;
  ScsiResult result() const;
  // Waits until the command is no longer pending or `timeout` has passed; returns the
  // status present then (pending after a time-out).
  RequestStatus wait(std::chrono::milliseconds timeout);
  // Abandons a pending command with status aborted; false when it had already finished.
  bool abort();
  // Gives the command up; the device will not touch the caller's buffers any more.
  void abandon();

 private:
  std::shared_ptr<Command> command_;
  RequestStatus refused_status_ = RequestStatus::invalid_command;
};

}  // namespace psx::platform::cdrom
