#include "consoletools/briskel/detect.h"

#include <array>
#include <cstdlib>

namespace psx::consoletools {
namespace {

constexpr int kGroupSize = 6;
using Group = std::array<int, kGroupSize>;

// Bytes are compared as signed 8-bit values.
bool read_group(InputStream& in, Group& group) {
  for (int& value : group) {
    const int byte = in.get_byte();
    if (byte == kEndOfInput) return false;
    value = static_cast<signed char>(byte);
  }
  return true;
}

bool usable(const Group& b) {
  int zeros = 0;
  for (int value : b) zeros += value == 0;
  return zeros <= 3 && b[1] + b[2] + b[3] + b[4] + b[5] != 5 * b[1];
}

// Sum of |b[i] - b[i + distance]| over the group.
int distance_sum(const Group& b, int distance) {
  int sum = 0;
  for (int i = 0; i + distance < kGroupSize; ++i) sum += std::abs(b[i] - b[i + distance]);
  return sum;
}

}  // namespace

DepthGuess detect_depth(InputStream& in, std::uint64_t offset) {
  in.seek(offset);
  // The probe ends where the file ended when it was opened, even if it grows meanwhile.
  std::uint64_t groups_left = offset < in.size() ? (in.size() - offset) / kGroupSize : 0;
  Group b{};
  do {
    if (groups_left-- == 0 || !read_group(in, b)) return DepthGuess::undetectable;
  } while (!usable(b));
  const int l1 = distance_sum(b, 1);
  const int l2 = distance_sum(b, 2);
  const int l3 = distance_sum(b, 3);
  if (l1 < l2 && l1 < l3) return DepthGuess::low_depth;
  if (l2 < l1 && l2 < l3) return DepthGuess::depth16;
  if (l3 < l1 && l3 < l2) return DepthGuess::depth24;
  return DepthGuess::undetectable;
}

int detect_width(InputStream& in, std::uint64_t offset, std::int64_t depth) {
  struct Step {
    std::int64_t skip_pixels;
    int width;
  };
  // Each step goes on from where the previous one stopped reading.
  constexpr std::array<Step, 4> kSteps = {{{318, 320}, {38, 360}, {150, 512}, {126, 640}}};
  in.seek(0);
  skip(in, offset);
  // The end-of-input marker is non-zero, so the search stops there at the latest.
  int a = kEndOfInput;
  for (std::uint64_t position = offset; position < in.size(); ++position) {
    const int byte = in.get_byte();
    if (byte != 0) {
      a = byte;
      break;
    }
  }
  const int b = in.get_byte();
  for (const Step& step : kSteps) {
    skip(in, static_cast<std::uint64_t>(depth * step.skip_pixels / 8));
    const int c = in.get_byte();
    const int d = in.get_byte();
    if (c == a && d == b) return step.width;
  }
  return 0;
}

std::uint64_t deduce_height(std::uint64_t file_size, std::uint64_t offset, std::int64_t width,
                            std::int64_t depth) {
  const auto row = static_cast<std::uint64_t>(width * depth / 8);
  if (row == 0 || offset >= file_size) return 0;
  return (file_size - offset) / row;
}

}  // namespace psx::consoletools
