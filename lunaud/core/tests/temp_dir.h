// A folder of its own for each test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace psx::lunaud::testing {

class TempDir {
 public:
  // Must be built inside a running test, as current_test_info() is null elsewhere. The process
  // number keeps parallel runs apart.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("lunaud_") + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                       info->name();
    // Parameterised tests have '/' in their names, which would nest folders and leave the outer
    // ones behind on removal.
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace psx::lunaud::testing
