// Where the core's messages go: a message box in the windowed program, stderr in the
// command line, a recorder in tests. Called on whichever thread raised the message.
#pragma once

#include <string>
#include <vector>

namespace psx::vidmora {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void show(const char* caption, const std::string& text) = 0;
};

// Keeps every message; for tests and for callers that report later.
class RecordingSink : public MessageSink {
 public:
  struct Message {
    std::string caption;
    std::string text;
  };
  void show(const char* caption, const std::string& text) override {
    messages.push_back({caption, text});
  }
  std::vector<Message> messages;
};

}  // namespace psx::vidmora
