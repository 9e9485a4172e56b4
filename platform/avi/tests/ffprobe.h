// Asks ffprobe and ffmpeg, independent readers, what they make of a file.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace psx::platform::testing {

// Standard output of a shell command, or nothing when it could not run or failed.
inline std::optional<std::string> run_command(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

inline bool have_ffprobe() {
  return run_command("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1").has_value();
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

using ProbeFields = std::map<std::string, std::string>;

// One map of key=value per stream, frames counted by demuxing the whole file.
inline std::vector<ProbeFields> probe_streams(const std::string& path) {
  const auto out = run_command(
      "ffprobe -v error -count_frames -show_entries "
      "stream=index,codec_type,codec_name,codec_tag_string,width,height,pix_fmt,sample_rate,channels,"
      "nb_frames,nb_read_frames,duration -of compact=p=0 " +
      quoted(path));
  std::vector<ProbeFields> streams;
  if (!out) return streams;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    ProbeFields fields;
    std::istringstream parts(line);
    std::string part;
    while (std::getline(parts, part, '|')) {
      const auto eq = part.find('=');
      if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    streams.push_back(std::move(fields));
  }
  return streams;
}

// Packet flags of the first video stream: how many packets, how many of them key frames.
struct PacketCount {
  int packets = 0;
  int key_frames = 0;
};
inline PacketCount probe_video_packets(const std::string& path) {
  PacketCount count;
  const auto out = run_command(
      "ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 " + quoted(path));
  if (!out) return count;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    ++count.packets;
    if (line[0] == 'K') ++count.key_frames;
  }
  return count;
}

// The first audio stream decoded by ffmpeg to 16-bit PCM.
inline std::optional<std::string> decode_audio(const std::string& path) {
  return run_command("ffmpeg -v error -i " + quoted(path) + " -map 0:a:0 -f s16le -");
}

// The errors ffmpeg reports while decoding everything; empty for a clean file.
inline std::optional<std::string> decode_complaints(const std::string& path) {
  return run_command("ffmpeg -v error -i " + quoted(path) + " -f null - 2>&1");
}

}  // namespace psx::platform::testing
