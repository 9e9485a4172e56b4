// The names of dropped files waiting to be played, first in first out. It holds 256 names;
// names dropped while it is full are ignored.
//
// Threads: UI thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace psx::zorvel::app {

class DropQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  // False when the queue is full and the name was ignored.
  bool push(std::string name) {
    if (names_.size() >= kCapacity) return false;
    names_.push_back(std::move(name));
    return true;
  }
  std::optional<std::string> take() {
    if (names_.empty()) return std::nullopt;
    std::string first = std::move(names_.front());
    names_.pop_front();
    return first;
  }
  void clear() { names_.clear(); }
  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }

 private:
  std::deque<std::string> names_;
};

}  // namespace psx::zorvel::app
