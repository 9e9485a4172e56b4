// Pictures for the encoder tests and what ffmpeg decodes back from a file.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/avi/tests/ffprobe.h"

namespace psx::platform::testing {

// A bottom-up BGR24 picture with smooth gradients that move with `k` (rows padded to 4 bytes).
inline std::vector<std::byte> moving_picture(int width, int height, int k) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::byte> rows(static_cast<std::size_t>(stride * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto* p = &rows[static_cast<std::size_t>(y * stride + x * 3)];
      p[0] = static_cast<std::byte>((x * 4 + k * 3) & 0xFF);
      p[1] = static_cast<std::byte>((y * 4 + k) & 0xFF);
      p[2] = static_cast<std::byte>(((x + y) * 2 + 40) & 0xFF);
    }
  return rows;
}

// The same pictures top-down without padding, as ffmpeg's bgr24 output holds them.
inline std::string top_down(const std::vector<std::byte>& rows, int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string out;
  for (int y = height - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(&rows[static_cast<std::size_t>(y * stride)]),
               static_cast<std::size_t>(width * 3));
  return out;
}

inline std::optional<std::string> decode_bgr24(const std::string& path) {
  return run_command("ffmpeg -v error -i " + quoted(path) +
                     " -map 0:v:0 -vsync passthrough -f rawvideo -pix_fmt bgr24 -");
}

inline double psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]);
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// Packet (or frame) timestamps of the first video stream in seconds.
inline std::vector<double> video_times(const std::string& path) {
  std::vector<double> times;
  const auto out = run_command(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " + quoted(path));
  if (!out) return times;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) times.push_back(std::stod(line));
  std::sort(times.begin(), times.end());
  return times;
}

}  // namespace psx::platform::testing
