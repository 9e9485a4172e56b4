// Movies for the tests, made with the authoring tools: moving test pictures with a tone,
// written as RIFF/CDXA or raw sector files, plus a few hand-made sectors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/movie_author.h"
#include "authoring/stream_writer.h"
#include "authoring/test_signals.h"
#include "formats/sector.h"
#include "testsupport/movie_sectors.h"
#include "testsupport/temp_dir.h"
#include "vidmora/core/front_end.h"

namespace psx::vidmora::testing {

using testsupport::TempDir;
using testsupport::write_movie;

struct MovieShape {
  int frames = 12;
  int fps = 15;
  int width = 64;
  int height = 48;
  bool sound = true;
  bool stereo = true;
  int sample_rate = 37800;
  int version = 2;
};

inline std::vector<RawSector> author(const MovieShape& shape) {
  authoring::MovieOptions o;
  o.stream.width = static_cast<std::uint16_t>(shape.width);
  o.stream.height = static_cast<std::uint16_t>(shape.height);
  o.stream.frame_rate = {shape.fps, 1};
  o.stream.audio_format = {shape.sample_rate, shape.stereo};
  o.frame_count = shape.frames;
  o.mdec_version = shape.version;
  std::vector<authoring::PcmAudio> audio;
  if (shape.sound) {
    const auto seconds = static_cast<std::size_t>(shape.frames / shape.fps + 1);
    audio.push_back(authoring::test_tone(shape.sample_rate, shape.stereo ? 2 : 1,
                                         seconds * static_cast<std::size_t>(shape.sample_rate)));
  } else {
    o.audio_channels.clear();
  }
  const auto stream = authoring::author_movie(
      o, [&](int f) { return authoring::test_picture(shape.width, shape.height, f); }, audio);
  EXPECT_TRUE(stream.ok()) << authoring::author_error_text(stream);
  return stream.sectors;
}

// A silent movie of `frames` frames, with the sound of a voiced one laid in from sector
// `first_audio` on, one sector in 8.
inline std::vector<RawSector> sound_from_sector(std::size_t first_audio, int frames, int fps) {
  const auto video = author({.frames = frames, .fps = fps, .sound = false});
  const auto voiced = author({.frames = frames, .fps = fps});
  std::vector<RawSector> audio;
  for (const auto& s : voiced)
    if (is_audio_sector(s)) audio.push_back(s);
  std::vector<RawSector> movie(video.begin(), video.begin() + static_cast<std::ptrdiff_t>(first_audio));
  std::size_t next_audio = 0;
  for (std::size_t i = first_audio; i < video.size(); ++i) {
    if ((movie.size() - first_audio) % 8 == 0 && next_audio < audio.size())
      movie.push_back(audio[next_audio++]);
    movie.push_back(video[i]);
  }
  return movie;
}

// A video sector of frame `number` with `count` sectors, as far as the readers look.
inline RawSector video_sector(std::uint32_t number, std::uint16_t count, std::uint16_t index = 0,
                              std::uint16_t type = StrSectorHeader::kTypeMdec) {
  RawSector s;
  XaSubheader{1, 1, 0x48, 0}.store(s.bytes.data() + kSubheaderOffset);
  StrSectorHeader h;
  h.status = StrSectorHeader::kStatus;
  h.type = type;
  h.sector_index = index;
  h.sector_count = count;
  h.frame_number = number;
  h.frame_size = 2016u * count;
  h.width = 64;
  h.height = 48;
  h.store(s.user_data());
  return s;
}

inline RawSector audio_sector(std::uint8_t channel = 1, std::uint8_t file = 1, std::uint8_t coding = 0x01) {
  RawSector s;
  XaSubheader{file, channel, 0x64, coding}.store(s.bytes.data() + kSubheaderOffset);
  XaSubheader{file, channel, 0x64, coding}.store(s.bytes.data() + kSubheaderOffset + 4);
  return s;
}

inline RawSector empty_sector() {
  RawSector s;
  XaSubheader{0, 0, 0x20, 0}.store(s.bytes.data() + kSubheaderOffset);
  return s;
}

// Texts shown, in order.
inline std::vector<std::string> texts(const RecordingFrontEnd& front) {
  std::vector<std::string> t;
  for (const auto& n : front.notices) t.push_back(n.text);
  return t;
}

}  // namespace psx::vidmora::testing
