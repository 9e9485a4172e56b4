/*
 * Converts between the ini file's two integers and a Settings value, and picks the wave device's
 * rate from the sampling choice. The range checks on reading come before the cast to the enum, so
 * the switch that chooses a rate meets only listed values from a loaded file.
 */
#include "lunaud/core/settings.h"

#include "lunaud/core/texts.h"

namespace psx::lunaud {

std::filesystem::path settings_path(const std::string& program_path) {
  const auto cut = program_path.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? std::string() : program_path.substr(0, cut + 1);
  const std::string path = folder + kSettingsFileName;
  // The limit counts the file name too: 239 characters still pass, 240 give the empty path.
  if (path.size() >= 240) return {};
  return path;
}

Settings load_settings(const platform::IniFile& ini) {
  Settings s;
  const int sampling = ini.read_int(kSettingsSection, kSamplingKey, 0);
  s.sampling = (sampling >= 0 && sampling <= 2) ? static_cast<Sampling>(sampling) : Sampling::Auto;
  const int display = ini.read_int(kSettingsSection, kDisplayKey, 0);
  s.display = (display >= 0 && display <= 3) ? display : 0;
  return s;
}

platform::IniWriteResult save_settings(platform::IniFile& ini, const Settings& settings) {
  if (!settings.changed) return platform::IniWriteResult::Ok;
  return ini.update([&](platform::IniDocument& doc) {
    // When setting the first key fails, the second is not tried.
    return doc.set(kSettingsSection, kSamplingKey, std::to_string(static_cast<int>(settings.sampling))) &&
           doc.set(kSettingsSection, kDisplayKey, std::to_string(settings.display));
  });
}

unsigned sampling_rate(Sampling sampling, bool file_half_rate) {
  switch (sampling) {
    case Sampling::Rate37800: return 37800;
    case Sampling::Rate18900: return 18900;
    case Sampling::Auto: break;
  }
  return file_half_rate ? 18900 : 37800;
}

}  // namespace psx::lunaud
