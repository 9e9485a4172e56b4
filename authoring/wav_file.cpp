#include "authoring/wav_file.h"

#include <cstring>

#include "formats/sector.h"

namespace psx::authoring {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kHeaderSize = 44;

bool tag_is(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag) {
  return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

struct WaveFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
};

WavError parse_format(const std::uint8_t* p, std::uint32_t size, WaveFormat& f) {
  if (size < 16) return WavError::NotWav;
  f.tag = read_le16(p);
  f.channels = read_le16(p + 2);
  f.rate = read_le32(p + 4);
  f.bits = read_le16(p + 14);
  // An extensible header says PCM by the first two bytes of its sub-format GUID.
  if (f.tag == kFormatExtensible && size >= 26) f.tag = read_le16(p + 24);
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

WavError parse_wav(std::span<const std::uint8_t> bytes, PcmAudio& out) {
  out = PcmAudio{};
  if (!tag_is(bytes, 0, "RIFF") || !tag_is(bytes, 8, "WAVE")) return WavError::NotWav;
  WaveFormat format;
  bool have_format = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = read_le32(bytes.data() + at + 4);
    const std::size_t body = at + 8;
    const bool complete = size <= bytes.size() - body;
    if (tag_is(bytes, at, "fmt ")) {
      if (!complete) return WavError::Truncated;
      if (const WavError e = parse_format(bytes.data() + body, size, format); e != WavError::None) {
        return e;
      }
      have_format = true;
    } else if (tag_is(bytes, at, "data")) {
      if (!have_format) return WavError::NotWav;
      if (!complete) return WavError::Truncated;
      const std::size_t frame_bytes = 2u * format.channels;
      const std::size_t frames = size / frame_bytes;
      out.sample_rate = static_cast<int>(format.rate);
      out.channels = format.channels;
      out.samples.resize(frames * format.channels);
      for (std::size_t i = 0; i < out.samples.size(); ++i) {
        out.samples[i] = static_cast<std::int16_t>(read_le16(bytes.data() + body + 2 * i));
      }
      return WavError::None;
    }
    if (!complete) return WavError::Truncated;
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return have_format ? WavError::Truncated : WavError::NotWav;
}

WavError read_wav(const std::string& path, PcmAudio& out) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(path, bytes)) return WavError::CannotOpen;
  return parse_wav(bytes, out);
}

std::vector<std::uint8_t> wav_bytes(const PcmAudio& pcm) {
  const auto data_size = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  const auto channels = static_cast<std::uint16_t>(pcm.channels);
  const auto rate = static_cast<std::uint32_t>(pcm.sample_rate);
  std::vector<std::uint8_t> out(kHeaderSize + data_size);
  std::uint8_t* h = out.data();
  std::memcpy(h, "RIFF", 4);
  write_le32(h + 4, 36 + data_size);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  write_le32(h + 16, 16);
  write_le16(h + 20, kFormatPcm);
  write_le16(h + 22, channels);
  write_le32(h + 24, rate);
  write_le32(h + 28, rate * channels * 2);
  write_le16(h + 32, static_cast<std::uint16_t>(channels * 2));
  write_le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  write_le32(h + 40, data_size);
  for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
    write_le16(h + kHeaderSize + 2 * i, static_cast<std::uint16_t>(pcm.samples[i]));
  }
  return out;
}

WriteError write_wav(const std::string& path, const PcmAudio& pcm) {
  return write_file(path, wav_bytes(pcm));
}

}  // namespace psx::authoring
