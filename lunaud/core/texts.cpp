/*
 * Fills a message's first "%s" by text replacement, so percent signs in paths survive.
 */
#include "lunaud/core/texts.h"

namespace psx::lunaud {

std::string format_message(const char* format, const std::string& path) {
  std::string text(format);
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
  return text;
}

}  // namespace psx::lunaud
