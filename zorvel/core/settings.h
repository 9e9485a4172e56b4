// Zorvel's settings: section "Zorvel" of "zorvel.ini". Switches are read as decimal
// integers (0 off, anything else on) and written as "%d".
#pragma once

#include <string>

#include "platform/settings/ini_file.h"

namespace psx::zorvel {

struct ZorvelSettings {
  bool prescan = true;       // "PreScan": build a missing index by a pre-scan
  bool smooth = true;        // "Smooth": pace by the sound's position, drop late frames
  bool vzoom = true;         // "Vzoom": line doubling for wide pictures
  bool full_screen = false;  // "FullScreen"
  bool tmp_erase = true;     // "TmpErase": delete a disc stream's copy and index on close
  std::string tmp_path;      // "TmpPath": folder of the copy and index of a disc stream
};

inline constexpr const char* kSettingsSection = "Zorvel";
inline constexpr const char* kSettingsFile = "zorvel.ini";

// Missing keys keep the defaults; `default_tmp_path` is the program's folder.
ZorvelSettings read_settings(const platform::IniFile& ini, const std::string& default_tmp_path);
platform::IniWriteResult write_settings(platform::IniFile& ini, const ZorvelSettings& settings);

}  // namespace psx::zorvel
