// Runs the real psxmedia binary (PSXMEDIA_PATH) in a folder of the test's own, catching
// its exit status, standard output and standard error.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "testsupport/temp_dir.h"

namespace psx::cli::testing {

struct Result {
  int status;
  std::string out;
  std::string err;
};

class PsxmediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Caches and settings of this test only.
    setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }

  Result run(const std::string& args) { return run_program(PSXMEDIA_PATH, args); }
  // `program` may start with variable assignments for it (the shell runs the line).
  Result run_program(const std::string& program, const std::string& args) {
    const auto out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string cmd = program + " " + args + " >" + out.string() + " 2>" + err.string();
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, testsupport::read_text(out), testsupport::read_text(err)};
  }
  std::string path(const std::string& name) const { return dir_.file(name); }

  const testsupport::TempDir dir_{"psxmedia"};
};

}  // namespace psx::cli::testing
