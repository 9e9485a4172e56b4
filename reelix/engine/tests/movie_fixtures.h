// Movies authored for the engine's tests, and the files they are stored in.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "authoring/disc/tests/disc_fixture.h"
#include "authoring/movie_author.h"
#include "authoring/stream_writer.h"
#include "authoring/test_signals.h"
#include "formats/sector.h"

namespace psx::reelix::testing {

using authoring::testing::ScratchDir;

struct MovieSpec {
  int width = 64;
  int height = 48;
  authoring::FrameRate rate{15, 1};
  int frames = 30;
  std::optional<authoring::XaFormat> audio = authoring::XaFormat{37800, true};
  authoring::AudioStart audio_start = authoring::AudioStart::BeforeFirstPicture;
  std::uint8_t file = 1;
  std::uint8_t channel = 1;
};

inline std::vector<RawSector> author_sectors(const MovieSpec& spec) {
  authoring::MovieOptions o;
  o.stream.width = static_cast<std::uint16_t>(spec.width);
  o.stream.height = static_cast<std::uint16_t>(spec.height);
  o.stream.frame_rate = spec.rate;
  o.stream.audio_start = spec.audio_start;
  o.stream.file_number = spec.file;
  o.stream.video_channel = spec.channel;
  o.frame_count = spec.frames;
  o.audio_channels = {spec.channel};
  std::vector<authoring::PcmAudio> tracks;
  if (spec.audio) {
    o.stream.audio_format = *spec.audio;
    const auto seconds = static_cast<double>(spec.frames) * spec.rate.denominator / spec.rate.numerator;
    const auto samples = static_cast<std::size_t>(seconds * spec.audio->sample_rate);
    tracks.push_back(authoring::test_tone(spec.audio->sample_rate, spec.audio->channels(), samples));
  } else {
    o.audio_channels.clear();
  }
  auto result = authoring::author_movie(o, [&](int f) { return authoring::test_picture(spec.width, spec.height, f); },
                                        tracks);
  return result.ok() ? std::move(result.sectors) : std::vector<RawSector>{};
}

inline std::string write_riff(const ScratchDir& dir, const std::string& name,
                              const std::vector<RawSector>& sectors) {
  const std::string path = (dir / name).string();
  authoring::write_sector_file(path, sectors, SectorForm::Riff);
  return path;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint8_t& submode_byte(RawSector& s) { return s.bytes[kSubheaderOffset + 2]; }

}  // namespace psx::reelix::testing
