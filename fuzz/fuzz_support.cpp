/*
 * Hands the fuzz targets their input, as values taken from the front or as a file on disk. Input
 * keeps one position that u8, u16 and line move forward, while rest and rest_text look at what is
 * left without moving it, so fields must be read in the order they were stored. Files go into one
 * folder named after the process id, which keeps fuzzers running side by side apart.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "authoring/movie_author.h"
#include "authoring/test_signals.h"

namespace psx::fuzz {
namespace {

struct Scratch {
  std::string path;
  Scratch() {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    path = (base / ("psx-fuzz-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& scratch_dir() {
  static const Scratch scratch;
  return scratch.path;
}

std::string write_scratch(const std::string& name, std::span<const std::uint8_t> bytes) {
  const std::string path = scratch_dir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::uint8_t Input::u8() { return taken_ < bytes_.size() ? bytes_[taken_++] : 0; }

std::uint16_t Input::u16() {
  // The low byte has a statement of its own because the two operands of | may be evaluated in
  // either order.
  const std::uint8_t low = u8();
  return static_cast<std::uint16_t>(low | (u8() << 8));
}

std::string_view Input::line() {
  const std::string_view text = rest_text();
  // "ab\ncd" yields "ab" and moves on by 3; with no line break, npos makes substr take all that is
  // left.
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  taken_ += end == std::string_view::npos ? text.size() : end + 1;
  return line;
}

std::string_view Input::rest_text() const {
  const auto left = rest();
  return {reinterpret_cast<const char*>(left.data()), left.size()};
}

PictureSize read_picture_size(Input& in) {
  // Width is read first, in its own statement: bytes 2F 00 1F 00 give 1 + 47 = 48 by 1 + 31 = 32.
  const int width = 1 + in.u16() % 640;
  return {width, 1 + in.u16() % 480};
}

Bytes encode_picture_size(PictureSize size) {
  const auto w = static_cast<std::uint16_t>(size.width - 1);
  const auto h = static_cast<std::uint16_t>(size.height - 1);
  return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(h),
          static_cast<std::uint8_t>(h >> 8)};
}

std::vector<RawSector> reference_movie() {
  authoring::MovieOptions options;
  options.stream.width = 48;
  options.stream.height = 32;
  options.frame_count = 6;
  const std::vector<authoring::PcmAudio> audio = {authoring::test_tone(37800, 2, 37800 / 2)};
  const auto stream = authoring::author_movie(
      options, [](int frame) { return authoring::test_picture(48, 32, frame); }, audio);
  if (!stream.ok()) std::abort();
  return stream.sectors;
}

}  // namespace psx::fuzz
