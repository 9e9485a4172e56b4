// The player's own texts (UTF-8) and command numbers, shared by the core, the command
// line and the window.
#pragma once

#include <string>

namespace psx::lunaud {

inline constexpr const char* kProgramName = "Lunaud";
inline constexpr const char* kTitleSeparator = " - ";
inline constexpr const char* kMessageCaption = "Lunaud";

// Needs its "%s": without it format_message would return the text with the path left out.
inline constexpr const char* kOpenFailedFormat = "%sのオープンに失敗しました";
inline constexpr const char* kNotXaFormat = "%sはXAファイルではありません";
inline constexpr const char* kWaveOpenFailed = "waveデバイスのオープンに失敗しました";

inline constexpr const char* kAboutCaption = "Lunaudについて";
inline constexpr const char* kAboutVersionLine = "Lunaud Version 0.8";
inline constexpr const char* kAboutSecondLine = "XA sound player";

// Lengths count bytes, not characters: these four characters take twelve bytes in UTF-8.
inline constexpr const char* kTooltipPause = "一時停止";
inline constexpr const char* kTooltipPlay = "再生";
inline constexpr const char* kTooltipStop = "停止";

// The label repeats the pattern below, so a new file type has to be added to both.
inline constexpr const char* kOpenFilterXa = "XAファイル(*.XA;*.STR)";
inline constexpr const char* kOpenFilterXaPattern = "*.XA;*.STR";
inline constexpr const char* kOpenFilterAll = "すべてのファイル(*.*)";
inline constexpr const char* kOpenFilterAllPattern = "*.*";
inline constexpr const char* kOpenDefaultExtension = "STR";

// Ten characters long, which the settings test counts on when it builds a path of exactly 240.
inline constexpr const char* kSettingsFileName = "lunaud.ini";
// The settings test spells out this section and both keys, so a rename has to reach it too.
inline constexpr const char* kSettingsSection = "Lunaud";
inline constexpr const char* kSamplingKey = "Sampling";
inline constexpr const char* kDisplayKey = "Display";

namespace command {
// Command numbers must differ from one another and from the run that starts at kFirstChannel.
inline constexpr int kOpen = 40001;
inline constexpr int kExit = 40002;
inline constexpr int kAbout = 40003;
inline constexpr int kChannelMenu = 40005;
inline constexpr int kSamplingAuto = 40006;
inline constexpr int kSampling37800 = 40007;
inline constexpr int kSampling18900 = 40008;
// The scan lists at most 16 channels, so this run stays far below 40001.
inline constexpr int kFirstChannel = 3024;  // + the channel's position in the list
inline constexpr int kPlay = 1725;
inline constexpr int kStop = 1726;
}  // namespace command

// `format` with its one "%s" replaced by `path`.
std::string format_message(const char* format, const std::string& path);

}  // namespace psx::lunaud
