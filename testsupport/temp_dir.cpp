/*
 * Makes a uniquely named folder, writes test files below it and deletes the whole tree in the
 * destructor. The free functions read and write whole files at any path in binary mode, so line
 * ends and zero bytes pass unchanged; TempDir::write() builds on them.
 */
#include "testsupport/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace psx::testsupport {

TempDir::TempDir(std::string_view prefix) {
  // mkdtemp needs the six X at the very end and overwrites them in place, so `pattern` holds the
  // real folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  const auto p = path_ / name;
  // For "sub/x.bin" this makes "sub"; folders that already exist are no error.
  std::filesystem::create_directories(p.parent_path());
  write_bytes(p, bytes);
  return p;
}

std::filesystem::path TempDir::write_text(std::string_view name, std::string_view text) const {
  return write(name, {text.begin(), text.end()});
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace psx::testsupport
