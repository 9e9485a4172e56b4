// The texts of the Info box, from what the player knows of the open stream.
#pragma once

#include <cstdint>
#include <string>

#include "zorvel/core/picture.h"

namespace psx::zorvel::app {

struct InfoFacts {
  std::string title;  // the stream's title name
  PictureGeometry geometry;
  unsigned rate = 37800;  // Hz
  int channels = 2;
  bool indexed = false;
  std::uint32_t frames = 0;         // N, from the index
  std::uint32_t audio_sectors = 0;  // from the index
  std::uint32_t dropped = 0;        // since the stream was opened
  std::uint32_t last_interval = 0;  // samples between the two last frames shown
};

// One string per value field of the box; the fields an unindexed stream cannot fill stay empty.
struct InfoTexts {
  std::string caption;
  std::string playing_time;  // 1001
  std::string audio;         // 1002
  std::string video;         // 1003
  std::string performance;   // 1004
  std::string timing;        // 1005
};

InfoTexts info_texts(const InfoFacts& facts);

}  // namespace psx::zorvel::app
