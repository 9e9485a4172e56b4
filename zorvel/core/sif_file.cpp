/*
 * Turns a stream's frame index into a small binary file and back, and derives that file's path
 * from the stream's. Loading fills the index but does not publish it; the caller does that.
 */
#include "zorvel/core/sif_file.h"

#include <cstring>

#include "formats/sector.h"
#include "platform/settings/atomic_file.h"

namespace psx::zorvel {

namespace {
constexpr char kSignature[8] = {'S', 'T', 'R', 'I', 'N', 'F', 'O', '\0'};
}

std::string sif_path_for(std::string_view stream_path) {
  const std::size_t name = stream_path.find_last_of("\\/:");
  const std::size_t dot = stream_path.find_last_of('.');
  // A dot counts only after the last separator: in "C:/MOV.1/OPEN" the dot is at 6 and the slash
  // at 8, so ".SIF" is appended instead of cutting the folder name.
  const bool has_extension = dot != std::string_view::npos && (name == std::string_view::npos || dot > name);
  return std::string(stream_path.substr(0, has_extension ? dot : stream_path.size())) + ".SIF";
}

bool load_sif(const std::string& path, FrameIndex& index) {
  const platform::FileReadResult file = platform::read_whole_file(path);
  if (file.status != platform::FileReadStatus::Ok || file.bytes.size() < kSifHeaderSize) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.bytes.data());
  // Compared as a zero-terminated string: whatever follows the zero is not looked at.
  if (std::strncmp(file.bytes.data(), kSignature, sizeof kSignature) != 0) return false;
  const std::uint32_t count = read_le32(bytes + 8);
  // Dividing the bytes present avoids multiplying an unchecked count: a 24-byte file has room for
  // (24 - 16) / 4 = 2 entries, so a count of 3 fails. Bytes beyond the table are accepted.
  if (count > FrameIndex::kCapacity || (file.bytes.size() - kSifHeaderSize) / 4 < count) return false;
  index.frame_count = count;
  index.audio_sectors = read_le32(bytes + 12);
  for (std::uint32_t i = 0; i < count; ++i) index.table[i] = read_le32(bytes + kSifHeaderSize + 4 * i);
  return true;
}

bool write_sif(const std::string& path, const FrameIndex& index) {
  std::string bytes(kSifHeaderSize + 4 * static_cast<std::size_t>(index.frame_count), '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  std::memcpy(p, kSignature, sizeof kSignature);
  write_le32(p + 8, index.frame_count);
  write_le32(p + 12, index.audio_sectors);
  for (std::uint32_t i = 0; i < index.frame_count; ++i)
    write_le32(p + kSifHeaderSize + 4 * i, index.table[i]);
  return !platform::replace_file_atomically(path, bytes);
}

}  // namespace psx::zorvel
