/*
 * Holds the bookkeeping that the source readers share and picks the reader for a path. FrameLog
 * notes sectors in reading order so that a later seek can look them up, and AudioQueue is a ring
 * between the sectors pushed and those taken for decoding. The remaining functions derive picture
 * headers, audio spacing, durations and frame rates from a movie's numbers.
 */
#include "reelix/engine/source_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "reelix/engine/plain_file.h"

namespace psx::reelix {
namespace {

constexpr std::uint16_t kMaxWidth = 640;
constexpr std::uint16_t kMaxHeight = 480;

bool is_disc_image_name(std::string_view name) {
  return name == "FF8DISC1.IMG" || name == "FF8DISC2.IMG" || name == "FF8DISC3.IMG" || name == "FF8DISC4.IMG";
}

}  // namespace

platform::BitmapInfoHeader picture_header_for(std::int32_t width, std::int32_t height) {
  platform::BitmapInfoHeader h;
  h.width = width;
  h.height = height;
  h.bit_count = 32;
  h.size_image = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4u;
  return h;
}

// The interval is the distance in sectors from one audio sector to the next; half the byte rate
// doubles it. A range of 3200 sectors at 75600 bytes per second gives 3200 / 16 = 200 audio
// sectors. Needs start, end and wave to be set first.
void MovieFacts::set_audio_interval() {
  switch (wave.average_bytes_per_second) {
    case 37800: audio_interval = 32; break;
    case 75600: audio_interval = 16; break;
    case 151200: audio_interval = 8; break;
    default: audio_interval = 16; break;
  }
  audio_sector_count = end > start ? (end - start) / audio_interval : 0;
}

void FrameLog::allocate(std::uint32_t frame_count) {
  const std::size_t entries =
      frame_count != 0 ? std::min<std::size_t>(frame_count, kMaxEntries) : kUnknownCountEntries;
  table_.assign(entries, kNoSector);
  read_ = 0;
}

void FrameLog::release() {
  table_ = {};
  read_ = 0;
}

// The counter runs on past the end of the table, so later frames are still counted but their
// sectors are not kept.
void FrameLog::record(std::uint64_t sector) {
  if (read_ < table_.size()) table_[read_] = static_cast<std::uint32_t>(sector);
  ++read_;
}

void AudioQueue::push(const std::uint8_t* image, std::size_t size) {
  if (slots_.empty()) return;
  std::memcpy(slots_[written_ % kSlots].bytes.data(), image, size);
  ++written_;
  // A writer that gets more than kSlots ahead has overwritten the oldest waiting sector, so the
  // read counter skips to the oldest one still held.
  if (written_ - decoded_ > kSlots) decoded_ = written_ - kSlots;
}

void AudioQueue::reset() {
  written_ = 0;
  decoded_ = 0;
  adpcm_.reset();
}

// A size over the limit becomes 0, not the limit: 640 stays 640, 641 gives 0.
std::uint16_t capped_width(std::uint16_t width) { return width > kMaxWidth ? 0 : width; }
std::uint16_t capped_height(std::uint16_t height) { return height > kMaxHeight ? 0 : height; }

double audio_seconds(std::uint32_t sectors, const platform::WaveFormatEx& wave) {
  if (wave.samples_per_second == 0 || wave.channels == 0) return 0;
  return static_cast<double>(sectors) * static_cast<double>(xa::kSamplesPerSector) / wave.samples_per_second /
         wave.channels;
}

double rate_from_duration(std::uint32_t frames, double seconds) {
  // Written as a negation so that NaN is caught along with zero and negative durations.
  if (!(seconds > 0)) return std::numeric_limits<double>::infinity();
  // Rounds to the nearest whole rate: 450 frames in 30.1 seconds is about 14.95, which gives 15.
  return std::trunc(frames / seconds + 0.5);
}

void put_pcm(std::span<const std::int16_t> samples, std::uint8_t* out) {
  for (std::int16_t s : samples) {
    write_le16(out, static_cast<std::uint16_t>(s));
    out += 2;
  }
}

// The file name alone decides here, without a look at the contents; any name not matched goes to
// the XA sector reader.
ReaderOpen open_source_reader(const std::string& path, std::uint32_t start, std::uint32_t end,
                              const ReaderOptions& options) {
  const std::string_view name = file_name_part(path);
  if (name == "ACE.SPB") return open_spb_archive_reader(path, start, end, options);
  if (is_disc_image_name(name)) return open_disc_image_reader(path, start, end);
  return open_xa_sector_reader(path, start, end, options);
}

}  // namespace psx::reelix
