// Movies authored for the engine's tests, and the files they are stored in.
#pragma once

#include <optional>
#include <vector>

#include "authoring/movie_author.h"
#include "authoring/stream_writer.h"
#include "authoring/test_signals.h"
#include "formats/sector.h"
#include "testsupport/movie_sectors.h"
#include "testsupport/temp_dir.h"

namespace psx::reelix::testing {

using testsupport::TempDir;
using testsupport::write_bytes;
using testsupport::write_movie;

// The defaults give 2 seconds of movie: 30 frames at 15 a second, with stereo sound. Tests name
// just the fields they change; designated initializers have to follow the order of declaration
// here.
struct MovieShape {
  int width = 64;
  int height = 48;
  authoring::FrameRate rate{15, 1};
  int frames = 30;
  std::optional<authoring::XaFormat> audio = authoring::XaFormat{37800, true};
  authoring::AudioStart audio_start = authoring::AudioStart::BeforeFirstPicture;
  std::uint8_t file = 1;
  std::uint8_t channel = 1;
};

inline std::vector<RawSector> author_sectors(const MovieShape& shape) {
  authoring::MovieOptions o;
  o.stream.width = static_cast<std::uint16_t>(shape.width);
  o.stream.height = static_cast<std::uint16_t>(shape.height);
  o.stream.frame_rate = shape.rate;
  o.stream.audio_start = shape.audio_start;
  o.stream.file_number = shape.file;
  o.stream.video_channel = shape.channel;
  o.frame_count = shape.frames;
  // Sound uses the same channel as the pictures; the list is emptied again below when there is no
  // sound.
  o.audio_channels = {shape.channel};
  std::vector<authoring::PcmAudio> tracks;
  if (shape.audio) {
    o.stream.audio_format = *shape.audio;
    const auto seconds = static_cast<double>(shape.frames) * shape.rate.denominator / shape.rate.numerator;
    // The tone lasts as long as the pictures: 30 frames x 1 / 15 = 2 s, at 37800 samples a second
    // 75600 samples, with a fraction cut off.
    const auto samples = static_cast<std::size_t>(seconds * shape.audio->sample_rate);
    tracks.push_back(authoring::test_tone(shape.audio->sample_rate, shape.audio->channels(), samples));
  } else {
    o.audio_channels.clear();
  }
  auto result = authoring::author_movie(
      o, [&](int f) { return authoring::test_picture(shape.width, shape.height, f); }, tracks);
  // A failed authoring gives an empty vector, so callers notice it only through what they expect
  // of the sectors.
  return result.ok() ? std::move(result.sectors) : std::vector<RawSector>{};
}

inline std::uint8_t& submode_byte(RawSector& s) { return s.bytes[kSubheaderOffset + 2]; }

}  // namespace psx::reelix::testing
