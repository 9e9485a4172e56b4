// The text of a private-profile (INI) file, held as its lines so that a change touches one
// line and leaves everything else (other sections, keys, comments, blank lines, order) as
// it was. No I/O here; ini_file.h reads and writes files.
//
// Reading rules, as the Windows profile functions have them:
// - a line whose first non-blank character is '[' starts a section; its name runs to the
//   last ']' of the line;
// - "name=value" lines in a section are keys; the name and the value are trimmed of blanks,
//   and a value enclosed in a matching pair of ' or " loses the pair;
// - section and key names are compared without regard to (ASCII) case; the first section and
//   the first key of a name win;
// - lines starting with ';' and lines without '=' are kept but never match.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace psx::platform {

// The profile-integer rule: leading blanks, at most one sign, then decimal digits up to the
// first non-digit. Text with no digit there gives `default_value`. Digits accumulate in
// 32-bit unsigned arithmetic (an over-long number wraps, as the Windows call did).
int profile_int_from_text(std::string_view text, int default_value);

class IniDocument {
 public:
  IniDocument() = default;
  static IniDocument parse(std::string_view text);

  // The value of `key` in `section`, or nothing when either is absent.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

  // Sets `key` in `section` to `value`, replacing the key's line in place, or adding the key
  // at the end of the section, or the section at the end of the document. Returns false and
  // changes nothing when the names or the value cannot be stored so that they read back
  // (see is_valid_*).
  bool set(std::string_view section, std::string_view key, std::string_view value);

  // The file content; every line ends with the document's line break.
  std::string text() const;

  // What can be stored. No line breaks or NUL anywhere; a key is not empty, has no '=' and
  // no surrounding blanks, and does not start with '[' or ';'.
  static bool is_valid_section(std::string_view section);
  static bool is_valid_key(std::string_view key);
  static bool is_valid_value(std::string_view value);

 private:
  // Index of the header line of the first section named `section`, or npos.
  std::size_t find_section(std::string_view section) const;
  // One past the last line that belongs to the section whose header is at `header`.
  std::size_t section_end(std::size_t header) const;

  std::vector<std::string> lines_;  // without their line breaks
  std::string line_break_ = "\n";   // the file's own, so a Windows-made file stays CR LF
  bool byte_order_mark_ = false;
};

}  // namespace psx::platform
