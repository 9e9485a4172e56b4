// The texts Zorvel shows, as the program has them (UTF-8).
#pragma once

#include <string>
#include <utility>

#include "platform/tasks/notice.h"

namespace psx::zorvel {

inline constexpr const char* kCaption = "Zorvel";                   // every message box
inline constexpr const char* kScanCaption = "フレームスキャン中";   // the pre-scan dialog
inline constexpr const char* kMmxNotice = "MMXコードを使用します";  // About box, fast decoder chosen
inline constexpr const char* kWaveOpenFailed = "waveデバイスのオープンに失敗しました";

inline std::string open_failed_message(const std::string& path) { return path + "のオープンに失敗しました"; }
inline std::string not_a_stream_message(const std::string& path) {
  return path + "はSTRファイルではありません";
}
// Every box Zorvel shows is an error box with its name as caption.
inline platform::Notice error_notice(std::string text) {
  return {platform::NoticeIcon::Error, kCaption, std::move(text)};
}

inline std::string scan_progress_text(unsigned frames) { return std::to_string(frames) + " Frame scanning."; }

}  // namespace psx::zorvel
