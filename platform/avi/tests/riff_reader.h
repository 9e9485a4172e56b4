// A small RIFF parser for reading written AVI files back in tests: the chunk tree with
// bounds checks, nothing AVI-specific beyond knowing that RIFF and LIST carry a form type.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/byte_order.h"
#include "platform/avi/avi_format.h"

namespace psx::platform::testing {

struct RiffChunk {
  FourCC id;
  FourCC form;                      // for RIFF and LIST
  std::uint64_t offset = 0;         // of the chunk header in the file
  std::uint32_t size = 0;           // as stored
  std::span<const std::byte> data;  // the payload; for lists what follows the form type
  std::vector<RiffChunk> children;

  bool is_list() const { return id == FourCC{"RIFF"} || id == FourCC{"LIST"}; }
  // The n-th child with this id (or, for lists, this form type).
  const RiffChunk* find(FourCC key, int n = 0) const {
    for (const RiffChunk& c : children) {
      if ((c.id == key || (c.is_list() && c.form == key)) && n-- == 0) return &c;
    }
    return nullptr;
  }
  std::uint32_t u32(std::size_t at) const { return at + 4 <= data.size() ? read_le32(&data[at]) : 0; }
  std::uint16_t u16(std::size_t at) const { return at + 2 <= data.size() ? read_le16(&data[at]) : 0; }
  std::uint64_t u64(std::size_t at) const { return at + 8 <= data.size() ? read_le64(&data[at]) : 0; }
  FourCC fourcc(std::size_t at) const { return FourCC::from_u32(u32(at)); }
};

// Parses the chunks in bytes[begin, end) of the whole file.
inline bool parse_chunks(std::span<const std::byte> bytes, std::size_t begin, std::size_t end,
                         std::vector<RiffChunk>& out, std::string& error) {
  std::size_t at = begin;
  while (at < end) {
    if (end - at < 8) {
      error = "truncated chunk header at " + std::to_string(at);
      return false;
    }
    RiffChunk c;
    c.id = FourCC::from_u32(read_le32(&bytes[at]));
    c.size = read_le32(&bytes[at + 4]);
    c.offset = at;
    if (c.size > end - at - 8) {
      error = "chunk " + c.id.str() + " at " + std::to_string(at) + " runs past its parent";
      return false;
    }
    const std::size_t payload = at + 8;
    if (c.is_list()) {
      if (c.size < 4) {
        error = "list without form at " + std::to_string(at);
        return false;
      }
      c.form = FourCC::from_u32(read_le32(&bytes[payload]));
      c.data = bytes.subspan(payload + 4, c.size - 4);
      if (!parse_chunks(bytes, payload + 4, payload + c.size, c.children, error)) return false;
    } else {
      c.data = bytes.subspan(payload, c.size);
    }
    at = payload + c.size + (c.size & 1);
    out.push_back(std::move(c));
  }
  if (at > end) {
    error = "padding runs past the end";
    return false;
  }
  return true;
}

inline std::optional<std::vector<RiffChunk>> parse_riff(std::span<const std::byte> file, std::string& error) {
  std::vector<RiffChunk> top;
  if (!parse_chunks(file, 0, file.size(), top, error)) return std::nullopt;
  return top;
}

inline std::vector<std::byte> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

}  // namespace psx::platform::testing
