/*
 * A SCSI request is carried from submission to its single final result, with one mutex guarding
 * the state shared by the side that completes it and the side that waits. Data moves through a
 * private buffer, and the caller's memory is written only inside complete, under the lock.
 * Whichever of complete and abort comes first decides the outcome. CommandHandle is the caller's
 * end: it either forwards to a command or reports a fixed refusal status, and dropping it abandons
 * the command.
 */
#include "platform/cdrom/command.h"

#include <algorithm>
#include <cstring>

namespace psx::platform::cdrom {

Command::Command(const ScsiRequest& request, std::chrono::milliseconds longest_wait)
    : request_(request),
      data_(request.direction == DataDirection::none ? 0 : request.data.size()),
      longest_wait_(longest_wait) {
  // Outgoing data is copied now, so the command does not depend on the caller's buffer while it
  // runs.
  if (request.direction == DataDirection::out && !request.data.empty()) {
    std::memcpy(data_.data(), request.data.data(), request.data.size());
  }
}

void Command::complete_good(std::uint32_t transferred) {
  complete(RequestStatus::completed, host_status::kOk, target_status::kGood, transferred, {});
}

void Command::complete_check_condition(SenseCode code, std::uint32_t transferred) {
  const auto bytes = sense::fixed_sense(code);
  complete(RequestStatus::error, host_status::kOk, target_status::kCheckCondition, transferred, bytes);
}

void Command::complete(RequestStatus status, std::uint8_t host, std::uint8_t target,
                       std::uint32_t transferred, std::span<const std::uint8_t> sense_bytes) {
  {
    std::lock_guard lock(mutex_);
    // A late completion changes nothing. Since abort and abandon set detached_ under this same
    // lock, the caller may release its buffers once either has returned.
    if (detached_ || result_.status != RequestStatus::pending) return;
    transferred = std::min<std::uint32_t>(transferred, static_cast<std::uint32_t>(data_.size()));
    if (request_.direction == DataDirection::in && transferred > 0) {
      std::memcpy(request_.data.data(), data_.data(), transferred);
    }
    // Sense data is cut to the space the caller gave, and the count actually copied is what the
    // result reports.
    const std::size_t sense_n = std::min(sense_bytes.size(), request_.sense.size());
    if (sense_n > 0) std::memcpy(request_.sense.data(), sense_bytes.data(), sense_n);
    result_ = {status, host, target, transferred,
               static_cast<std::uint8_t>(std::min<std::size_t>(sense_n, 255))};
  }
  done_.notify_all();
}

bool Command::detached() const {
  std::lock_guard lock(mutex_);
  return detached_;
}

RequestStatus Command::status() const {
  std::lock_guard lock(mutex_);
  return result_.status;
}

ScsiResult Command::result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

RequestStatus Command::wait(std::chrono::milliseconds timeout) {
  // A negative timeout becomes zero and only polls; a long one is cut to the limit set at
  // construction.
  timeout = std::clamp(timeout, std::chrono::milliseconds::zero(), longest_wait_);
  std::unique_lock lock(mutex_);
  // wait_for with a huge duration overflows the clock; wait without limit instead.
  auto finished = [&] { return result_.status != RequestStatus::pending; };
  if (timeout >= std::chrono::hours(24 * 365)) {
    done_.wait(lock, finished);
  } else {
    done_.wait_for(lock, timeout, finished);
  }
  return result_.status;
}

bool Command::abort() {
  bool aborted = false;
  {
    std::lock_guard lock(mutex_);
    if (result_.status == RequestStatus::pending) {
      result_.status = RequestStatus::aborted;
      // Detaching as well keeps a completion that arrives later away from the caller's buffers.
      detached_ = true;
      aborted = true;
    }
  }
  done_.notify_all();
  return aborted;
}

void Command::abandon() {
  std::lock_guard lock(mutex_);
  // The status is left alone, so a pending command stays pending and later completions are
  // ignored.
  detached_ = true;
}

CommandHandle CommandHandle::refused(RequestStatus status) {
  CommandHandle handle;
  handle.refused_status_ = status;
  return handle;
}

CommandHandle& CommandHandle::operator=(CommandHandle&& other) noexcept {
  if (this != &other) {
    // The command held so far is abandoned before it is replaced, just as the destructor would do.
    abandon();
    command_ = std::move(other.command_);
    refused_status_ = other.refused_status_;
  }
  return *this;
}

CommandHandle::~CommandHandle() { abandon(); }

RequestStatus CommandHandle::status() const { return command_ ? command_->status() : refused_status_; }

ScsiResult CommandHandle::result() const {
  if (command_) return command_->result();
  ScsiResult r;
  r.status = refused_status_;
  return r;
}

RequestStatus CommandHandle::wait(std::chrono::milliseconds timeout) {
  return command_ ? command_->wait(timeout) : refused_status_;
}

// Without a command there is nothing to stop, so a refused handle returns false.
bool CommandHandle::abort() { return command_ && command_->abort(); }

void CommandHandle::abandon() {
  if (command_) command_->abandon();
}

}  // namespace psx::platform::cdrom
