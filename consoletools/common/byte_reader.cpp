#include "consoletools/common/byte_reader.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace psx::consoletools {
namespace {

std::uint64_t measure(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  std::rewind(file);
  return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

// A missing byte counts as all bits set, as the end-of-file marker would.
std::uint32_t folded_byte(InputStream& in) {
  return static_cast<std::uint32_t>(in.get_byte()) & 0xFFu;
}

}  // namespace

std::optional<InputStream> InputStream::open(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  return InputStream(file, measure(file));
}

int InputStream::get_byte() {
  if (!file_) return kEndOfInput;
  const int c = std::fgetc(file_.get());
  return c == EOF ? kEndOfInput : c;
}

bool InputStream::read(std::span<std::uint8_t> out) {
  if (!file_) return out.empty();
  return std::fread(out.data(), 1, out.size(), file_.get()) == out.size();
}

bool InputStream::seek(std::uint64_t position) {
  if (!file_ || position > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
  return std::fseek(file_.get(), static_cast<long>(position), SEEK_SET) == 0;
}

std::uint16_t getlei(InputStream& in) {
  const std::uint32_t low = folded_byte(in);
  const std::uint32_t high = folded_byte(in);
  return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint32_t getleiw(InputStream& in) {
  std::uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8) value |= folded_byte(in) << shift;
  return value;
}

void skip(InputStream& in, std::uint64_t numbytes) {
  for (std::uint64_t i = 0; i < numbytes; ++i)
    if (in.get_byte() == kEndOfInput) return;
}

std::optional<OutputFile> OutputFile::create(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return std::nullopt;
  return OutputFile(file, path);
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
    failed_ = true;
  return !failed_;
}

bool OutputFile::close() {
  if (!file_) return !failed_;
  if (std::fclose(file_.release()) != 0) failed_ = true;
  return !failed_;
}

void OutputFile::discard() {
  file_.reset();
  std::remove(path_.c_str());
}

}  // namespace psx::consoletools
