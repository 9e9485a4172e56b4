// CUE sheets: the text that says which files hold a disc image's tracks. Parsing only; the
// files are opened by disc_image.h. Unknown commands (REM, CATALOG, TITLE, FLAGS, ...) are
// skipped; anything malformed is an error with its line number, never a guess.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace psx::platform::cdrom {

enum class TrackMode : std::uint8_t {
  audio,  // CD-DA, 2352 bytes of samples per sector
  mode1,  // 2048 bytes of user data
  mode2,  // CD-ROM XA: the subheader of each sector says Form 1 or Form 2
};

inline constexpr std::size_t kMaxCueSheetBytes = 256 * 1024;  // a real one is a few KiB
inline constexpr std::size_t kMaxTracks = 99;

struct CueTrack {
  std::uint8_t number = 0;
  TrackMode mode = TrackMode::mode1;
  std::uint16_t sector_size = 2352;     // bytes per sector in the file: 2048, 2336 or 2352
  std::optional<std::uint32_t> index0;  // sectors from the start of the file
  std::uint32_t index1 = 0;             // sectors from the start of the file
  std::uint32_t pregap = 0;             // PREGAP: sectors not stored in the file
  std::uint32_t postgap = 0;            // POSTGAP: sectors not stored in the file
};

struct CueFile {
  std::string name;  // as written (quotes removed)
  std::vector<CueTrack> tracks;
};

struct CueSheet {
  std::vector<CueFile> files;
};

struct CueParseResult {
  std::optional<CueSheet> sheet;
  std::string error;  // set when sheet is empty; begins with "line N: " when it has a line
};

CueParseResult parse_cue_sheet(std::string_view text);

// "mm:ss:ff" (75 frames a second) as a sector count; nothing when malformed.
std::optional<std::uint32_t> parse_msf(std::string_view text);

}  // namespace psx::platform::cdrom
