/*
 * Reads and writes 16-bit PCM WAV files, whole or a block at a time. Both ways of reading share
 * one chunk walk, which finds the format and the place of the samples through a callback, so
 * memory and files are judged by the same rules. Opening a regular file gives a reader that
 * fetches samples on demand, while other inputs are read whole and held. Both ways of writing
 * share one 44-byte header; the streaming writer reserves its space first and fills it in when the
 * sample count is known, so its file must be seekable.
 */
#include "authoring/wav_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "formats/sector.h"

namespace psx::authoring {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr std::size_t kHeaderSize = 44;

struct WaveFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
};

// `size` is the length the chunk states and may exceed what `p` holds; nothing past byte 26 is
// read, which is what the caller's buffer provides.
WavError parse_format(const std::uint8_t* p, std::uint32_t size, WaveFormat& f) {
  if (size < 16) return WavError::NotWav;
  f.tag = read_le16(p);
  f.channels = read_le16(p + 2);
  f.rate = read_le32(p + 4);
  f.bits = read_le16(p + 14);
  // An extensible header says PCM by the first two bytes of its sub-format GUID.
  if (f.tag == kFormatExtensible && size >= 26) f.tag = read_le16(p + 24);
  // An extensible header too short to hold a sub-format keeps its tag 0xFFFE and is refused here.
  // Allowing only one or two channels also keeps the frame size, used later as a divisor, from
  // being zero.
  if (f.tag != kFormatPcm || f.bits != 16 || f.channels < 1 || f.channels > 2 || f.rate == 0) {
    return WavError::UnsupportedFormat;
  }
  return WavError::None;
}

}  // namespace

const char* wav_error_text(WavError e) {
  switch (e) {
    case WavError::None: return "no error";
    case WavError::CannotOpen: return "cannot open the file";
    case WavError::NotWav: return "not a WAV file";
    case WavError::UnsupportedFormat: return "not 16-bit PCM with one or two channels";
    case WavError::Truncated: return "the file is truncated";
  }
  return "unknown error";
}

namespace {

// Where the samples of a WAV file are, found by walking its chunks through `read_at(offset,
// bytes)` (false when those bytes are not all there) within `size` bytes.
struct WavLayout {
  WaveFormat format;
  std::uint64_t data_offset = 0;
  std::uint32_t data_size = 0;
};

// Chunks other than "fmt " and "data" are skipped by their size. The walk stops at the first data
// chunk, so `out` is complete only when None is returned, and chunks after the sound are not
// looked at.
template <class ReadAt>
WavError locate_samples(ReadAt read_at, std::uint64_t size, WavLayout& out) {
  std::uint8_t head[12];
  // Input too short for these 12 bytes counts as not being a WAV file. The RIFF length in bytes
  // 4-7 is not checked.
  if (!read_at(0, std::span(head)) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return WavError::NotWav;
  bool have_format = false;
  std::uint64_t at = 12;
  // The condition also guarantees body <= size, so the subtraction below cannot wrap around.
  while (at + 8 <= size) {
    std::uint8_t chunk[8];
    if (!read_at(at, std::span(chunk))) return WavError::Truncated;
    const std::uint32_t chunk_size = read_le32(chunk + 4);
    const std::uint64_t body = at + 8;
    const bool complete = chunk_size <= size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (!complete) return WavError::Truncated;
      // A format chunk may be longer, but only its first 26 bytes matter. A 16-byte one leaves the
      // rest zero.
      std::uint8_t fmt[26] = {};
      if (!read_at(body, std::span(fmt, std::min<std::size_t>(chunk_size, sizeof fmt))))
        return WavError::Truncated;
      if (const WavError e = parse_format(fmt, chunk_size, out.format); e != WavError::None) return e;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The samples cannot be interpreted without a format, so the format chunk has to come first.
      if (!have_format) return WavError::NotWav;
      if (!complete) return WavError::Truncated;
      out.data_offset = body;
      out.data_size = chunk_size;
      return WavError::None;
    }
    if (!complete) return WavError::Truncated;
    // A chunk of 3 bytes with its body at 20 ends at 23, and the next one starts at 24.
    at = body + chunk_size + (chunk_size & 1);  // chunks are padded to even sizes
  }
  // No data chunk was found: with a format seen, the file is taken as cut short, otherwise as no
  // WAV file.
  return have_format ? WavError::Truncated : WavError::NotWav;
}

std::size_t frame_bytes(const WaveFormat& f) { return 2u * f.channels; }

// Samples read from the file as they are asked for.
class WavFileReader final : public PcmReader {
 public:
  // Takes over `f`, which must already stand at the first sample. The division drops an incomplete
  // last frame: 10 bytes of stereo data are 2 frames.
  WavFileReader(std::FILE* f, const WavLayout& layout)
      : file_(f),
        rate_(static_cast<int>(layout.format.rate)),
        channels_(layout.format.channels),
        frames_(layout.data_size / frame_bytes(layout.format)) {}
  ~WavFileReader() override { std::fclose(file_); }
  WavFileReader(const WavFileReader&) = delete;
  WavFileReader& operator=(const WavFileReader&) = delete;

  int sample_rate() const override { return rate_; }
  int channels() const override { return channels_; }
  std::uint64_t frames() const override { return frames_; }
  bool failed() const override { return failed_; }

  std::size_t read(std::span<std::int16_t> out) override {
    const auto ch = static_cast<std::size_t>(channels_);
    // Limits the request to whole frames that fit in `out` and to those left in the data chunk, so
    // chunks after the sound are not read as samples.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() / ch, frames_ - next_));
    bytes_.resize(want * ch * 2);
    // One item is a whole frame, so a frame cut in half is not counted. After a failure the file
    // is not touched again.
    const std::size_t got = failed_ ? 0 : std::fread(bytes_.data(), ch * 2, want, file_);
    // `want` was already limited to what the header promised, so a shortfall is a cut file or a
    // read error and not the normal end.
    if (got < want) failed_ = true;
    for (std::size_t i = 0; i < got * ch; ++i) out[i] = static_cast<std::int16_t>(read_le16(&bytes_[2 * i]));
    next_ += got;
    return got;
  }

 private:
  std::FILE* file_;
  int rate_;
  int channels_;
  std::uint64_t frames_;
  // Frames handed out so far; it cannot pass frames_, which keeps the subtraction in read() from
  // wrapping.
  std::uint64_t next_ = 0;
  bool failed_ = false;
  std::vector<std::uint8_t> bytes_;
};

// PCM read whole (from a pipe, which cannot be walked twice), owned by its reader.
class HeldPcmReader final : public PcmReader {
 public:
  explicit HeldPcmReader(PcmAudio pcm) : pcm_(std::move(pcm)), reader_(pcm_) {}
  int sample_rate() const override { return pcm_.sample_rate; }
  int channels() const override { return pcm_.channels; }
  std::uint64_t frames() const override { return pcm_.frames(); }
  std::size_t read(std::span<std::int16_t> out) override { return reader_.read(out); }

 private:
  // Must stay declared before reader_: members are built in this order, and reader_ is built from
  // the filled pcm_.
  PcmAudio pcm_;
  MemoryPcmReader reader_;
};

}  // namespace

WavError parse_wav(std::span<const std::uint8_t> bytes, PcmAudio& out) {
  // Reset first and filled only once the layout is known, so on an error the caller gets empty
  // audio and no partial samples.
  out = PcmAudio{};
  const auto read_at = [&](std::uint64_t at, std::span<std::uint8_t> into) {
    // `at` is compared first so that bytes.size() - at cannot wrap around.
    if (at > bytes.size() || into.size() > bytes.size() - at) return false;
    std::memcpy(into.data(), bytes.data() + at, into.size());
    return true;
  };
  WavLayout layout;
  if (const WavError e = locate_samples(read_at, bytes.size(), layout); e != WavError::None) return e;
  const std::size_t frames = layout.data_size / frame_bytes(layout.format);
  out.sample_rate = static_cast<int>(layout.format.rate);
  out.channels = layout.format.channels;
  out.samples.resize(frames * layout.format.channels);
  const std::uint8_t* data = bytes.data() + layout.data_offset;
  for (std::size_t i = 0; i < out.samples.size(); ++i)
    out.samples[i] = static_cast<std::int16_t>(read_le16(data + 2 * i));
  return WavError::None;
}

WavError read_wav(const std::string& path, PcmAudio& out) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes)) return WavError::CannotOpen;
  return parse_wav(bytes, out);
}

std::unique_ptr<PcmReader> open_wav(const std::string& path, WavError& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // Asks the open handle, not the path, so the type and size belong to the very file being read.
  struct stat st {};
  if (!f || fstat(fileno(f), &st) != 0) {
    if (f) std::fclose(f);
    error = WavError::CannotOpen;
    return nullptr;
  }
  // Something like a pipe has no size to walk within and cannot seek, so it is read to its end
  // through read_wav.
  if (!S_ISREG(st.st_mode)) {
    std::fclose(f);
    PcmAudio pcm;
    error = read_wav(path, pcm);
    return error == WavError::None ? std::make_unique<HeldPcmReader>(std::move(pcm)) : nullptr;
  }
  const auto read_at = [&](std::uint64_t at, std::span<std::uint8_t> into) {
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 &&
           std::fread(into.data(), 1, into.size(), f) == into.size();
  };
  WavLayout layout;
  error = locate_samples(read_at, static_cast<std::uint64_t>(st.st_size), layout);
  // The walk leaves the position where its last read ended, and the reader simply reads on from
  // the current position, so it has to be put on the first sample here.
  if (error == WavError::None && fseeko(f, static_cast<off_t>(layout.data_offset), SEEK_SET) != 0)
    error = WavError::Truncated;
  // Until a reader exists the handle belongs to this function, so the failure path closes it; on
  // success the reader's destructor does.
  if (error != WavError::None) {
    std::fclose(f);
    return nullptr;
  }
  return std::make_unique<WavFileReader>(f, layout);
}

namespace {

// `samples` counts values over all channels, not frames, so two bytes each give the data size.
std::array<std::uint8_t, kHeaderSize> wav_header(int sample_rate, int channel_count, std::uint64_t samples) {
  const auto data_size = static_cast<std::uint32_t>(samples * 2);
  const auto channels = static_cast<std::uint16_t>(channel_count);
  const auto rate = static_cast<std::uint32_t>(sample_rate);
  std::array<std::uint8_t, kHeaderSize> header{};
  std::uint8_t* h = header.data();
  std::memcpy(h, "RIFF", 4);
  // The length leaves out the first 8 bytes of the header: 44 - 8 = 36.
  write_le32(h + 4, 36 + data_size);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  write_le32(h + 16, 16);
  write_le16(h + 20, kFormatPcm);
  write_le16(h + 22, channels);
  write_le32(h + 24, rate);
  // Bytes per second: 37800 Hz stereo gives 37800 * 2 * 2 = 151200. The next field is bytes per
  // frame, here 4.
  write_le32(h + 28, rate * channels * 2);
  write_le16(h + 32, static_cast<std::uint16_t>(channels * 2));
  write_le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  write_le32(h + 40, data_size);
  return header;
}

// `out` must have room for two bytes per sample; both callers size their buffer just before.
void put_samples(std::span<const std::int16_t> samples, std::uint8_t* out) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    write_le16(out + 2 * i, static_cast<std::uint16_t>(samples[i]));
}

}  // namespace

std::vector<std::uint8_t> wav_bytes(const PcmAudio& pcm) {
  const auto header = wav_header(pcm.sample_rate, pcm.channels, pcm.samples.size());
  std::vector<std::uint8_t> out(kHeaderSize + pcm.samples.size() * 2);
  std::copy(header.begin(), header.end(), out.begin());
  put_samples(pcm.samples, out.data() + kHeaderSize);
  return out;
}

// Holds the header's place with zeros so that samples can follow at once. `f` should stand at the
// start of the file, because finish() writes the header at offset 0.
WavStreamWriter::WavStreamWriter(std::FILE* f) : file_(f) {
  const std::array<std::uint8_t, kHeaderSize> placeholder{};
  ok_ = std::fwrite(placeholder.data(), 1, placeholder.size(), file_) == placeholder.size();
}

bool WavStreamWriter::append(std::span<const std::int16_t> samples) {
  bytes_.resize(samples.size() * 2);
  put_samples(samples, bytes_.data());
  // Once a write has failed ok_ stays false and the short circuit stops further writes, so
  // checking the result of finish() is enough.
  ok_ = ok_ && std::fwrite(bytes_.data(), 1, bytes_.size(), file_) == bytes_.size();
  samples_ += samples.size();
  return ok_;
}

// The rate and channel count are used only here, so they must be set by now. The position ends up
// just behind the header, so samples appended afterwards would overwrite the first ones.
bool WavStreamWriter::finish() {
  const auto header = wav_header(rate_, channels_, samples_);
  // The flush brings errors of buffered writes into the result. Closing the file is left to the
  // caller.
  return ok_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), file_) == header.size() && std::fflush(file_) == 0;
}

WriteError write_wav(const std::string& path, const PcmAudio& pcm) {
  return write_file(path, wav_bytes(pcm));
}

}  // namespace psx::authoring
