/*
 * One table ties the key of each on/off setting to its member and its default, and both reading
 * and writing walk it, so a switch added there is loaded and saved alike. The temporary folder is
 * text and goes beside the table.
 */
#include "zorvel/core/settings.h"

namespace psx::zorvel {

namespace {
struct Switch {
  const char* key;
  bool ZorvelSettings::*field;
  bool default_on;
};
constexpr Switch kSwitches[] = {
    {"PreScan", &ZorvelSettings::prescan, true},    {"Smooth", &ZorvelSettings::smooth, true},
    {"Vzoom", &ZorvelSettings::vzoom, true},        {"FullScreen", &ZorvelSettings::full_screen, false},
    {"TmpErase", &ZorvelSettings::tmp_erase, true},
};
}  // namespace

ZorvelSettings read_settings(const platform::IniFile& ini, const std::string& default_tmp_path) {
  ZorvelSettings s;
  for (const Switch& sw : kSwitches)
    s.*sw.field = ini.read_int(kSettingsSection, sw.key, sw.default_on ? 1 : 0) != 0;
  s.tmp_path = ini.read_string(kSettingsSection, "TmpPath", default_tmp_path);
  return s;
}

platform::IniWriteResult write_settings(platform::IniFile& ini, const ZorvelSettings& settings) {
  return ini.update([&](platform::IniDocument& doc) {
    bool ok = true;
    // The set call stands before `&& ok`, so one failed key makes the result false without keeping
    // the later keys from being set.
    for (const Switch& sw : kSwitches)
      ok = doc.set(kSettingsSection, sw.key, std::to_string(settings.*sw.field ? 1 : 0)) && ok;
    return doc.set(kSettingsSection, "TmpPath", settings.tmp_path) && ok;
  });
}

}  // namespace psx::zorvel
