/*
 * Parses INI text into lines and answers lookups by scanning those lines again each time, so there
 * is no separate index to keep in step with them. Small helpers classify a line as a header or a
 * key and return views into it; lookup and change both build on them. A change rewrites or inserts
 * one key line, adding a header when the section is new. Writing joins the lines again with the
 * byte order mark and line break noted while parsing.
 */
#include "platform/settings/ini_document.h"

#include <cstdint>

namespace psx::platform {
namespace {

// Carriage return and line feed are left out: parsing has already taken them off the ends of
// lines.
constexpr std::string_view kBlanks = " \t\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  // Text of blanks only becomes an empty view, which callers use as the test for a blank line.
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Works without the locale, so bytes above 127 compare exactly and an accented capital does not
// match its small letter.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The section name of a header line, or nothing when the line is not a header.
std::optional<std::string_view> section_name_of(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  // The last ']' counts, so "[a]b]" names "a]b" and text after it is ignored. Without any ']' the
  // rest of the line is the name. Blanks inside the brackets belong to the name.
  const std::size_t close = t.rfind(']');
  if (close == std::string_view::npos || close == 0) return t.substr(1);
  return t.substr(1, close - 1);
}

// Both members point into the line that was parsed, so they are valid only while that string is
// unchanged.
struct KeyLine {
  std::string_view name;
  std::string_view value;
};

std::optional<KeyLine> key_line_of(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  // The first '=' splits the line: "a=b=c" has the name "a" and the value "b=c".
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

std::string_view strip_quotes(std::string_view v) {
  // The size test keeps a lone quote from counting as both ends of a pair. One pair at most is
  // removed.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// A value that reading would trim or unquote is written in quotes, which reading removes.
std::string key_line(std::string_view key, std::string_view value) {
  std::string line = std::string(key).append(1, '=');
  // For example, the value "x" with its own quotes is written as ""x"", and reading takes off just
  // the outer pair.
  if (trim(value) != value || strip_quotes(value) != value)
    return line.append(1, '"').append(value).append(1, '"');
  return line.append(value);
}

bool has_line_break_or_nul(std::string_view s) {
  // The length is given explicitly because a plain literal would end at its NUL, which would then
  // not be searched for.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

int profile_int_from_text(std::string_view text, int default_value) {
  std::size_t i = text.find_first_not_of(kBlanks);
  if (i == std::string_view::npos) return default_value;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t magnitude = 0;
  const std::size_t first_digit = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Unsigned, so overflow wraps instead of being undefined: 4294967297 gives 1.
    magnitude = magnitude * 10u + static_cast<std::uint32_t>(text[i] - '0');
    ++i;
  }
  // Covers a sign with no digit directly after it, such as "-", "- 5" or "+-5".
  if (i == first_digit) return default_value;
  // Negating in unsigned arithmetic also handles the lowest int, whose magnitude 2147483648 does
  // not fit in an int.
  const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
  return static_cast<int>(bits);  // modular since C++20
}

IniDocument IniDocument::parse(std::string_view text) {
  IniDocument doc;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    doc.byte_order_mark_ = true;
    text.remove_prefix(kUtf8Bom.size());
  }
  const std::size_t first_break = text.find('\n');
  // The first line break decides for the whole document, so a file with mixed breaks is written
  // back with one kind. The `> 0` test keeps the index from going below zero.
  if (first_break != std::string_view::npos && first_break > 0 && text[first_break - 1] == '\r') {
    doc.line_break_ = "\r\n";
  }
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Every carriage return at the end goes: one kept would meet the line break that text()
    // writes after it and be read as part of that break next time, changing the line.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    doc.lines_.emplace_back(line);
    // A final line without a break is kept, while a break at the very end adds no empty line: "a"
    // and "a\n" both give one line.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return doc;
}

std::size_t IniDocument::find_section(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = section_name_of(lines_[i]);
    if (name && equal_ignoring_case(*name, section)) return i;
  }
  return std::string::npos;
}

std::size_t IniDocument::section_end(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && !section_name_of(lines_[i])) ++i;
  return i;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
  const std::size_t header = find_section(section);
  if (header == std::string::npos) return std::nullopt;
  const std::size_t end = section_end(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const auto entry = key_line_of(lines_[i]);
    // Returns a copy, so the result outlives the document; callers may ask a temporary one.
    if (entry && equal_ignoring_case(entry->name, key)) return std::string(strip_quotes(entry->value));
  }
  return std::nullopt;
}

// Brackets are allowed, since a header is read up to its last ']' and such a name comes back
// whole.
bool IniDocument::is_valid_section(std::string_view section) { return !has_line_break_or_nul(section); }

bool IniDocument::is_valid_key(std::string_view key) {
  // The empty test comes first because front() needs a character. Surrounding blanks are refused
  // because reading trims the stored name, so a lookup of "a " would never find it.
  return !key.empty() && !has_line_break_or_nul(key) && key.find('=') == std::string_view::npos &&
         trim(key) == key && key.front() != '[' && key.front() != ';';
}

bool IniDocument::is_valid_value(std::string_view value) { return !has_line_break_or_nul(value); }

bool IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
  // All three are checked before any line is touched, so a refusal leaves the document as it was.
  if (!is_valid_section(section) || !is_valid_key(key) || !is_valid_value(value)) return false;
  const std::size_t header = find_section(section);
  if (header == std::string::npos) {
    // Puts a blank line before the new section unless the document is empty or already ends with
    // one.
    if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back(std::string(1, '[').append(section).append(1, ']'));
    lines_.push_back(key_line(key, value));
    return true;
  }
  const std::size_t end = section_end(header);
  // A new key goes after the section's last key; with no keys yet, after its last text.
  // Comments and blank lines that lead into the next section stay with it.
  std::size_t after_last_key = 0;
  std::size_t after_last_text = header + 1;
  for (std::size_t i = header + 1; i < end; ++i) {
    // The name is a view into the line about to be replaced. That works because key_line builds
    // the new string completely before it is assigned.
    const auto entry = key_line_of(lines_[i]);
    if (entry && equal_ignoring_case(entry->name, key)) {
      // Keep the spelling the file already uses for the name.
      lines_[i] = key_line(entry->name, value);
      return true;
    }
    if (entry) after_last_key = i + 1;
    if (!trim(lines_[i]).empty()) after_last_text = i + 1;
  }
  // Zero can mean "no key" because a real position is at least header + 2. With a header at 0, a
  // key at 1, a blank at 2 and a comment at 3, the new key goes in at 2.
  const std::size_t insert_at = after_last_key != 0 ? after_last_key : after_last_text;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), key_line(key, value));
  return true;
}

std::string IniDocument::text() const {
  std::string out;
  if (byte_order_mark_) out += kUtf8Bom;
  for (const std::string& line : lines_) {
    out += line;
    out += line_break_;
  }
  return out;
}

}  // namespace psx::platform
