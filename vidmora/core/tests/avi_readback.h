// Reading a written AVI file back: the stream headers and formats, the video frames and
// the audio samples in file order (first RIFF list only; the tests stay below 1 GiB).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/avi/tests/riff_reader.h"

namespace psx::vidmora::testing {

// Reads a finished AVI back into plain vectors, so that tests can compare headers, pictures and
// sound without touching RIFF structures. read_avi() takes the stream list from hdrl first and
// then walks movi once, appending in file order; the order of the frames and samples is therefore
// the order in which they were written. A missing part is recorded as a test failure and the
// content gathered so far is returned.
struct StreamHeader {
  std::string type;
  std::uint32_t scale = 0, rate = 0, length = 0, sample_size = 0;
  std::uint16_t priority = 0;
  std::vector<std::byte> format;
};

struct AviContent {
  std::vector<StreamHeader> streams;
  std::vector<std::vector<std::byte>> frames;
  std::vector<std::int16_t> samples;
  std::uint32_t avih_frames = 0;
};

inline AviContent read_avi(const std::string& path) {
  using platform::FourCC;
  AviContent c;
  const auto bytes = platform::testing::read_file(path);
  std::string error;
  const auto top = platform::testing::parse_riff(bytes, error);
  EXPECT_TRUE(top && !top->empty()) << error;
  // EXPECT lets the function go on, so each check is repeated as a return before the pointer is
  // used.
  if (!top || top->empty()) return c;
  const auto& riff = top->front();
  const auto* hdrl = riff.find(FourCC{"hdrl"});
  EXPECT_NE(hdrl, nullptr);
  if (!hdrl) return c;
  if (const auto* avih = hdrl->find(FourCC{"avih"})) c.avih_frames = avih->u32(16);
  // The index n asks for the next strl list; the loop ends at the first one not found.
  for (int n = 0; const auto* strl = hdrl->find(FourCC{"strl"}, n); ++n) {
    const auto* strh = strl->find(FourCC{"strh"});
    const auto* strf = strl->find(FourCC{"strf"});
    StreamHeader h;
    h.type = strh->fourcc(0).str();
    h.priority = strh->u16(12);
    h.scale = strh->u32(20);
    h.rate = strh->u32(24);
    h.length = strh->u32(32);
    h.sample_size = strh->u32(44);
    h.format.assign(strf->data.begin(), strf->data.end());
    c.streams.push_back(h);
  }
  const auto* movi = riff.find(FourCC{"movi"});
  EXPECT_NE(movi, nullptr);
  if (!movi) return c;
  for (const auto& chunk : movi->children) {
    const std::string id = chunk.id.str();
    // A chunk id is two stream digits and a two-letter kind, as in 00dc or 01wb, so only the tail
    // is compared.
    if (id.substr(2) == "dc" || id.substr(2) == "db") {
      c.frames.emplace_back(chunk.data.begin(), chunk.data.end());
    } else if (id.substr(2) == "wb") {
      const std::size_t at = c.samples.size();
      c.samples.resize(at + chunk.data.size() / 2);
      // An odd last byte is dropped: 5 bytes give 2 samples and copy 4 bytes, which fits the
      // resized vector.
      std::memcpy(c.samples.data() + at, chunk.data.data(), chunk.data.size() / 2 * 2);
    }
  }
  return c;
}

}  // namespace psx::vidmora::testing
