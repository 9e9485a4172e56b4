// Vidmora's settings in the per-user store, one value each under one key. Loading reads
// every value (a missing or unreadable one takes its default) and writes it straight
// back, so that a first run leaves every value with its default; each later change is
// written when it happens.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings/user_store.h"
#include "vidmora/core/avi_options.h"
#include "vidmora/core/conversion.h"

namespace psx::vidmora {

// HKEY_CURRENT_USER's "Software", then three levels: the program keeps their names with
// bit 7 of every character set.
std::string settings_key_path();

struct Settings {
  std::uint32_t conv_display = 0;                  // "ConvDisplay": 0 Display, 1 No Display
  std::uint32_t conv_size = 1;                     // "ConvSize": 0 Half, 1 Normal, 2 Double
  std::uint32_t conv_speed = 1;                    // "ConvSpeed": 0 Fast, 1 Middle, 2 Slow
  std::uint32_t frame_rate = 0;                    // "FrameRate": 0 Auto, 1..6 = 30 .. 10, 7 Variable
  std::uint32_t ask = 0;                           // "Ask": size correction asked before each run
  std::uint32_t ff7 = 0;                           // "FF7": kept, no effect
  std::uint32_t mode = 0;                          // "Mode": 0 Normal, 1 FF7, 2 Vedud; others as Normal
  std::uint32_t pcm = 1;                           // "PCM": sound during preview
  std::uint32_t gamma = 100;                       // "Gammaval": 0..200
  AviOptions avi = AviOptions::defaults();         // "AVIOption"
  std::int32_t window[4] = {0, 320, 0, 256};       // "X0".."X3": left, right, top, bottom
  std::int32_t status_window[2] = {-1000, -1000};  // "X4", "X5"; -1000: centred
  std::string load_dir;                            // "LoadDir"
  std::string save_dir;                            // "SaveDir"

  ConvertMode convert_mode() const;
  // The conversion's choices (size correction and threads are the run's own).
  ConversionSettings conversion() const;
};

Settings load_settings(platform::UserStore& store);
void save_settings(platform::UserStore& store, const Settings& settings);

}  // namespace psx::vidmora
