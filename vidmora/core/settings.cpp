/*
 * Moves the settings between the per-user store and a Settings value, and turns the stored numbers
 * into the choices a conversion takes. Loading and saving walk the same tables of names, so both
 * agree on what a value is called. Out-of-range numbers stay in Settings as they were stored and
 * are brought into range only when convert_mode() or conversion() is called.
 */
#include "vidmora/core/settings.h"

#include <algorithm>
#include <array>

namespace psx::vidmora {
namespace {

// The three key names, as the program stores them (bit 7 set on every character).
constexpr auto kKeyNames = [] {
  constexpr const char* names[3] = {"psxmedia", "Vidmora", "Settings"};
  // Zeroed first, so the bytes after a name stay 0 and settings_key_path() can skip them; a stored
  // character has bit 7 set and so is not 0. 'V', 0x56, is kept as 0xD6.
  std::array<std::array<unsigned char, 16>, 3> stored{};
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t i = 0; names[k][i]; ++i) stored[k][i] = static_cast<unsigned char>(names[k][i] | 0x80);
  return stored;
}();

struct DwordValue {
  const char* name;
  std::uint32_t Settings::*field;
};
// A row here is enough for a number to be both loaded and saved; its default is the member's
// initialiser in Settings.
constexpr DwordValue kDwords[] = {
    {"ConvDisplay", &Settings::conv_display},
    {"ConvSize", &Settings::conv_size},
    {"ConvSpeed", &Settings::conv_speed},
    {"FrameRate", &Settings::frame_rate},
    {"Ask", &Settings::ask},
    {"FF7", &Settings::ff7},
    {"Mode", &Settings::mode},
    {"PCM", &Settings::pcm},
    {"Gammaval", &Settings::gamma},
};
constexpr const char* kWindowNames[6] = {"X0", "X1", "X2", "X3", "X4", "X5"};

// Index 4 is status_window[0] and 5 is status_window[1]; i must lie in 0..5.
std::int32_t& window_value(Settings& s, int i) { return i < 4 ? s.window[i] : s.status_window[i - 4]; }
std::int32_t window_value(const Settings& s, int i) { return i < 4 ? s.window[i] : s.status_window[i - 4]; }

}  // namespace

std::string settings_key_path() {
  std::string path = "Software";
  for (const auto& stored : kKeyNames) {
    path += '\\';
    for (unsigned char c : stored)
      if (c) path += static_cast<char>(c & 0x7F);
  }
  return path;
}

ConvertMode Settings::convert_mode() const {
  return mode == 1 ? ConvertMode::Ff7 : mode == 2 ? ConvertMode::Vedud : ConvertMode::Normal;
}

ConversionSettings Settings::conversion() const {
  ConversionSettings c;
  c.mode = convert_mode();
  c.frame_rate_setting = frame_rate <= 7 ? static_cast<int>(frame_rate) : kFrameRateAuto;
  // The limit is applied while the value is still unsigned, so a stored 0xFFFFFFFF becomes 200 and
  // not -1.
  c.gamma = static_cast<int>(std::min<std::uint32_t>(gamma, 200));
  c.speed = conv_speed == 0 ? ConvSpeed::Fast : conv_speed == 2 ? ConvSpeed::Slow : ConvSpeed::Middle;
  c.avi = avi;
  c.display = conv_display == 0;
  return c;
}

Settings load_settings(platform::UserStore& store) {
  const std::string key = settings_key_path();
  Settings s;
  for (const auto& v : kDwords) {
    if (const auto r = store.read_dword(key, v.name); r.ok()) s.*v.field = r.value;
    store.write_dword(key, v.name, s.*v.field);
  }
  for (int i = 0; i < 6; ++i) {
    if (const auto r = store.read_dword(key, kWindowNames[i]); r.ok())
      window_value(s, i) = static_cast<std::int32_t>(r.value);
    // Negative positions survive the unsigned store: -1000 is written as 0xFFFFFC18 and cast back
    // on loading.
    store.write_dword(key, kWindowNames[i], static_cast<std::uint32_t>(window_value(s, i)));
  }
  for (auto [name, field] :
       {std::pair{"LoadDir", &Settings::load_dir}, std::pair{"SaveDir", &Settings::save_dir}}) {
    if (const auto r = store.read_string(key, name); r.ok()) {
      s.*field = r.value;
    } else {
      store.write_string(key, name, "");
    }
  }
  const auto stored = store.read_binary(key, "AVIOption");
  // A block that parse() rejects counts as missing: the defaults replace it in the store too.
  const auto parsed = stored.ok() ? AviOptions::parse(stored.value) : std::nullopt;
  s.avi = parsed ? *parsed : AviOptions::defaults();
  if (!parsed) store.write_binary(key, "AVIOption", s.avi.bytes());
  return s;
}

void save_settings(platform::UserStore& store, const Settings& s) {
  const std::string key = settings_key_path();
  for (const auto& v : kDwords) store.write_dword(key, v.name, s.*v.field);
  for (int i = 0; i < 6; ++i)
    store.write_dword(key, kWindowNames[i], static_cast<std::uint32_t>(window_value(s, i)));
  store.write_binary(key, "AVIOption", s.avi.bytes());
  store.write_string(key, "LoadDir", s.load_dir);
  store.write_string(key, "SaveDir", s.save_dir);
}

}  // namespace psx::vidmora
