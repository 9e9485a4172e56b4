// CUE sheet text, and the "mm:ss:ff" times within it.
#include <cstdint>
#include <string_view>

#include "platform/cdrom/cue_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx::platform::cdrom;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CueParseResult parsed = parse_cue_sheet(text);
  if (parsed.sheet.has_value() == !parsed.error.empty()) __builtin_trap();  // exactly one of them
  if (parsed.sheet) {
    std::size_t tracks = 0;
    for (const CueFile& file : parsed.sheet->files) tracks += file.tracks.size();
    if (tracks > kMaxTracks) __builtin_trap();
  }
  parse_msf(text.substr(0, 16));
  return 0;
}
