// Runs a console tool in a scratch folder and captures what a user would see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/tim/tim_writer.h"

namespace psx::consoletools::testing {

using Bytes = std::vector<std::uint8_t>;

struct ToolResult {
  int status = -1;  // exit status, or -1 when the tool did not exit normally or in time
  std::string out;  // everything written to standard output
};

// A folder of its own for each test, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& name) const { return (root_ / name).string(); }
  std::string write(const std::string& name, const Bytes& bytes) const;
  bool exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }

 private:
  std::filesystem::path root_;
};

// Runs `binary` with `args` in `dir`; standard error is passed through to the test's own.
// A tool still running after 30 seconds is killed.
ToolResult run_tool(const std::string& binary, const std::vector<std::string>& args, const ScratchDir& dir);

Bytes read_file(const std::string& path);
Bytes concat(Bytes a, const Bytes& b);
// The encoded TIM file; empty when the picture's blocks do not match their sizes.
Bytes tim_bytes(const authoring::TimPicture& picture);

// Runs `command` through the shell and returns its standard output; false when it fails.
bool capture_command(const std::string& command, Bytes& out);
bool on_path(const std::string& program);

}  // namespace psx::consoletools::testing
