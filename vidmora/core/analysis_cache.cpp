/*
 * Saves a finished analysis to a file and takes it back only after checking it against the open
 * movie. read_cache() goes from cheap to costly: header fields, checksums of the first sectors,
 * the tables' own ranges, then a few seeks to sampled frames. A mismatch quietly means that the
 * cache is not used, while a failed rewind or checksum read is also reported. write_cache() lays
 * the data out in the order the reader consumes it, so the two must change together.
 */
#include "vidmora/core/analysis_cache.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "vidmora/core/messages.h"
#include "vidmora/core/sector_tests.h"

namespace psx::vidmora {
namespace {

// Computed at compile time: each entry is its index after eight steps of the bitwise CRC, so
// crc16_x25() can take a whole byte per lookup.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x8408u : c >> 1;
    t[i] = static_cast<std::uint16_t>(c);
  }
  return t;
}();

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool read_u32(std::FILE* f, std::uint32_t& v) {
  std::uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  // Assembled from bytes in little-endian order, so the file reads the same whatever the machine's
  // own byte order.
  v = read_le32(b);
  return true;
}

// `n` must already be known to lie between 0 and the table's size, as neither the allocation nor
// the writes check it. Entries from n on keep their values.
bool read_table(std::FILE* f, std::vector<std::int32_t>& table, std::int32_t n) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 4);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return false;
  for (std::int32_t k = 0; k < n; ++k)
    table[static_cast<std::size_t>(k)] =
        static_cast<std::int32_t>(read_le32(&bytes[4 * static_cast<std::size_t>(k)]));
  return true;
}

bool valid_rate(std::int32_t rate) { return rate == 10 || rate == 15 || rate == 20 || rate == 30; }

// Tables as an analysis writes them: inside the movie, positions never going back (the
// frame choice by position relies on that).
bool tables_fit(const MovieAnalysis& a, std::int32_t total) {
  for (std::int32_t k = 0; k < a.frame_count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    // Starts are sector indexes from 0, while positions count sectors read, from 1. With 500
    // sectors the limits are 0 .. 499 and 1 .. 500.
    if (a.frames.start[at] < 0 || a.frames.start[at] >= total) return false;
    if (a.frames.pos[at] < 1 || a.frames.pos[at] > total) return false;
    // Equal neighbours are allowed, because a skipped frame number repeats the entry before it.
    if (k > 0 && a.frames.pos[at] < a.frames.pos[at - 1]) return false;
  }
  return true;
}

// Frame k is entered where frame f begins, k < f <= k + 4 (skipped numbers repeat the entry
// before them). Sampled frames, the last one included, must begin so in this movie: that tells
// apart a file of the same name, size and first sectors. A sector that cannot be read only
// means the cache is not used; the analysis then reports what it meets.
bool sampled_frames_begin_there(MovieInput& input, const MovieAnalysis& a) {
  const std::int32_t n = a.frame_count;
  const std::int32_t samples = std::min(n, kCacheCheckedFrames);
  RawSector s;
  for (std::int32_t j = 0; j < samples; ++j) {
    // Spreads the samples evenly with both ends included: 100 frames give 0, 6, 13 and so on up to
    // 99, and 10 frames are all checked. A single sample is handled apart to avoid dividing by
    // zero; with no frames the loop does not run and the check passes.
    const std::int32_t k =
        samples == 1 ? 0 : static_cast<std::int32_t>(std::int64_t{n - 1} * j / (samples - 1));
    if (input.read_sector_at(a.frames.start[static_cast<std::size_t>(k)], s) != 0) return false;
    if (!is_video_sector(s, input.video_type())) return false;
    const std::int64_t f = frame_number_of(s);
    if (f <= k || f > std::int64_t{k} + 4) return false;
  }
  return true;
}

}  // namespace

std::uint16_t crc16_x25(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
  // The complement is computed as an int, so the cast cuts it back to 16 bits. An empty span gives
  // 0.
  return static_cast<std::uint16_t>(~crc);
}

std::filesystem::path cache_path(const std::filesystem::path& folder, const std::string& title) {
  // "MOVIE.STR" becomes "MOVIE.krz". A title without a dot is used whole, since substr() accepts
  // npos as a length.
  return folder / (title.substr(0, title.find('.')) + ".krz");
}

// `analysis` is replaced only when every check has passed; on any other result it is as the caller
// left it.
CacheRead read_cache(const std::filesystem::path& path, MovieInput& input, MovieAnalysis& analysis,
                     FrontEnd& front) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return CacheRead::NotUsed;
  char magic[8];
  std::uint32_t total = 0, rate = 0, count = 0;
  if (std::fread(magic, 1, 8, f.get()) != 8 || std::memcmp(magic, "KRZ_120j", 8) != 0 ||
      !read_u32(f.get(), total) || static_cast<std::int32_t>(total) != input.total_sectors() ||
      !read_u32(f.get(), rate) || !read_u32(f.get(), count))
    return CacheRead::NotUsed;
  // A count too large for a signed value turns negative here and is refused below, before it can
  // size an allocation.
  const auto n = static_cast<std::int32_t>(count);
  if (!valid_rate(static_cast<std::int32_t>(rate)) || n < 0 || n > FrameTable::kCapacity)
    return CacheRead::NotUsed;

  // The checksums belong to the movie's first sectors and are read in sequence, so reading has to
  // start from the beginning.
  if (input.rewind() != 1) {
    front.notify(error_notice(text::kAnalysisSeekFailed));
    return CacheRead::SeekFailed;
  }
  RawSector s;
  for (int i = 0; i < kCacheCheckedSectors; ++i) {
    if (input.read_sector(s) != 0) {
      front.notify(error_notice(text::kAnalysisReadFailed));
      return CacheRead::ReadFailed;
    }
    std::uint32_t stored = 0;
    if (!read_u32(f.get(), stored) || (stored & 0xFFFF) != crc16_x25(s.bytes)) return CacheRead::NotUsed;
  }
  MovieAnalysis loaded;
  loaded.frame_count = n;
  loaded.frame_rate = static_cast<int>(rate);
  // The order matters: the range check must pass before the sampled frames are read, because those
  // reads use the starts as sector numbers.
  if (!read_table(f.get(), loaded.frames.start, n) || !read_table(f.get(), loaded.frames.pos, n) ||
      !tables_fit(loaded, input.total_sectors()) || !sampled_frames_begin_there(input, loaded))
    return CacheRead::NotUsed;
  // The file holds nothing about sound, so the caller's audio track is carried over before the
  // whole analysis is replaced.
  loaded.audio = analysis.audio;
  loaded.cache_file = path;
  analysis = std::move(loaded);
  return CacheRead::Used;
}

bool write_cache(const std::filesystem::path& path, MovieInput& input, const MovieAnalysis& analysis) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  const std::int32_t n = analysis.frame_count;
  // Each frame takes 8 bytes, 4 for its start and 4 for its position: 20 frames make 148 + 160 =
  // 308 bytes.
  std::vector<std::uint8_t> bytes(kCacheHeaderSize + 8 * static_cast<std::size_t>(n));
  std::memcpy(bytes.data(), "KRZ_120j", 8);
  write_le32(&bytes[8], static_cast<std::uint32_t>(input.total_sectors()));
  write_le32(&bytes[12], static_cast<std::uint32_t>(analysis.frame_rate));
  write_le32(&bytes[16], static_cast<std::uint32_t>(n));
  input.rewind();
  RawSector s;
  for (int i = 0; i < kCacheCheckedSectors; ++i) {
    // A sector that cannot be read is stored as 0 and does not stop the writing.
    const std::uint16_t crc = input.read_sector(s) == 0 ? crc16_x25(s.bytes) : 0;
    write_le32(&bytes[20 + 4 * static_cast<std::size_t>(i)], crc);
  }
  for (std::int32_t k = 0; k < n; ++k) {
    const auto at = static_cast<std::size_t>(k);
    write_le32(&bytes[kCacheHeaderSize + 4 * at], static_cast<std::uint32_t>(analysis.frames.start[at]));
    // All positions follow all starts. With 20 frames the first position is at byte 148 + 80 =
    // 228.
    write_le32(&bytes[kCacheHeaderSize + 4 * (static_cast<std::size_t>(n) + at)],
               static_cast<std::uint32_t>(analysis.frames.pos[at]));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  // Buffered data may fail to reach the disk only at the close, so its result counts too.
  // release() hands the file over, which keeps the deleter from closing it a second time, and the
  // close comes before any removal.
  const bool ok = std::fclose(f.release()) == 0 && written;
  // A partial file would only fail its next check; leave nothing.
  if (!ok) std::filesystem::remove(path);
  return ok;
}

}  // namespace psx::vidmora
