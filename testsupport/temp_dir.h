// A folder of its own under the system's temporary folder for a test that writes files;
// removed with everything in it when the object goes. Not shared between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace psx::testsupport {

class TempDir {
 public:
  // The folder is named `prefix` and a unique suffix; throws when it cannot be made.
  explicit TempDir(std::string_view prefix = "psx-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

  // Writes `name` (creating its folders) and returns its path.
  std::filesystem::path write(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
  std::filesystem::path write_text(std::string_view name, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

// Whole files; a file that cannot be read reads as empty.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p);
std::string read_text(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);
void write_text(const std::filesystem::path& p, std::string_view text);

}  // namespace psx::testsupport
