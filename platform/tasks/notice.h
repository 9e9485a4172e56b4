// What a core tells the user, as a value: the message box's icon, caption and text. Cores
// return or post these; the window shows a message box, the command line one line on
// stderr. Captions and texts are the programs' own.
#pragma once

#include <cstdint>
#include <string>

namespace psx::platform {

enum class NoticeIcon : std::uint8_t { None, Information, Warning, Error, Question };

struct Notice {
  NoticeIcon icon = NoticeIcon::Error;
  std::string caption;  // empty: the program's name
  std::string text;
};

}  // namespace psx::platform
