/*
 * Reads CUE text line by line and builds a CueSheet of files and their tracks. Each line is split
 * into words and handed to the method for its command, which returns a message on failure and an
 * empty string on success. A track is collected in current_ and enters the sheet only through
 * finish_track(), which runs when the next TRACK or FILE line or the end of the text arrives. The
 * first error ends the parse, and no partial sheet is returned.
 */
#include "platform/cdrom/cue_sheet.h"

#include <cctype>

namespace psx::platform::cdrom {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Counting '\r' as a blank lets lines that end in CRLF parse like those that end in LF alone.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into words; a word in double quotes may hold blanks.
bool split_words(std::string_view line, std::vector<std::string_view>& words) {
  // The words are views into the line, so the sheet text must outlive them; file() copies the name
  // it keeps.
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      const std::size_t start = i;
      while (i < line.size() && !is_blank(line[i])) ++i;
      words.push_back(line.substr(start, i - start));
    }
  }
  return true;
}

// The digit limit also rules out overflow: callers pass at most 3, so the result is at most 999.
// Signs and blanks are refused.
std::optional<std::uint32_t> parse_small_number(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

struct ModeName {
  std::string_view name;
  TrackMode mode;
  std::uint16_t size;
};
constexpr ModeName kModes[] = {
    {"AUDIO", TrackMode::audio, 2352},      {"MODE1/2048", TrackMode::mode1, 2048},
    {"MODE1/2352", TrackMode::mode1, 2352}, {"MODE2/2336", TrackMode::mode2, 2336},
    {"MODE2/2352", TrackMode::mode2, 2352},
};

class Parser {
 public:
  CueParseResult run(std::string_view text) {
    if (text.size() > kMaxCueSheetBytes) return failure("the cue sheet is too large");
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> words;
    while (!text.empty()) {
      ++line_;
      const std::size_t end = text.find('\n');
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (!split_words(line, words)) return failure_at("unclosed quote");
      if (words.empty()) continue;
      std::string error = command(words);
      if (!error.empty()) return failure_at(error);
    }
    // No later line closes the last track, so it is done here; otherwise that track would be lost.
    if (std::string error = finish_track(); !error.empty()) return failure_at(error);
    if (sheet_.files.empty()) return failure("the cue sheet names no FILE");
    for (const CueFile& f : sheet_.files) {
      if (f.tracks.empty()) return failure("FILE \"" + f.name + "\" has no TRACK");
    }
    return {std::move(sheet_), {}};
  }

 private:
  std::string command(const std::vector<std::string_view>& w) {
    const std::string_view name = w[0];
    if (iequals(name, "FILE")) return file(w);
    if (iequals(name, "TRACK")) return track(w);
    if (iequals(name, "INDEX")) return index(w);
    if (iequals(name, "PREGAP") || iequals(name, "POSTGAP")) return gap(w, iequals(name, "PREGAP"));
    return {};  // REM, CATALOG, TITLE, FLAGS, ISRC, ... do not change the layout
  }

  std::string file(const std::vector<std::string_view>& w) {
    if (w.size() != 3) return "FILE needs a name and a type";
    if (!iequals(w[2], "BINARY")) return "unsupported FILE type " + std::string(w[2]);
    if (w[1].empty()) return "FILE with an empty name";
    // The open track belongs to the previous file and finish_track() adds it to files.back(), so
    // it has to be closed before the new file is pushed.
    if (std::string error = finish_track(); !error.empty()) return error;
    if (sheet_.files.size() >= kMaxTracks) return "too many FILE lines";
    sheet_.files.push_back({std::string(w[1]), {}});
    return {};
  }

  std::string track(const std::vector<std::string_view>& w) {
    if (sheet_.files.empty()) return "TRACK before any FILE";
    if (w.size() != 3) return "TRACK needs a number and a mode";
    const auto number = parse_small_number(w[1], 2);
    if (!number || *number < 1 || *number > kMaxTracks) return "bad track number";
    // last_number_ is not reset by a new FILE, so numbers rise across the whole sheet. Gaps in the
    // numbering are accepted.
    if (*number <= last_number_) return "track numbers must increase";
    const ModeName* mode = nullptr;
    for (const ModeName& m : kModes) {
      if (iequals(w[2], m.name)) mode = &m;
    }
    if (!mode) return "unsupported track mode " + std::string(w[2]);
    // Closes the previous track before current_ is overwritten; an error found there carries the
    // line number of this TRACK.
    if (std::string error = finish_track(); !error.empty()) return error;
    last_number_ = *number;
    current_ = CueTrack{static_cast<std::uint8_t>(*number), mode->mode, mode->size, {}, 0, 0, 0};
    has_index1_ = false;
    return {};
  }

  std::string index(const std::vector<std::string_view>& w) {
    if (!current_) return "INDEX outside a TRACK";
    if (w.size() != 3) return "INDEX needs a number and a time";
    const auto number = parse_small_number(w[1], 2);
    const auto at = parse_msf(w[2]);
    if (!number || !at) return "bad INDEX";
    if (*number == 0) {
      // Refusing this order, and comparing the two times under INDEX 01, keeps index0 <= index1;
      // open_cue_text() subtracts them as unsigned values.
      if (has_index1_) return "INDEX 00 after INDEX 01";
      current_->index0 = *at;
    } else if (*number == 1) {
      if (current_->index0 && *current_->index0 > *at) return "INDEX 01 before INDEX 00";
      current_->index1 = *at;
      has_index1_ = true;
    }
    return {};  // later indexes mark points inside the track only
  }

  std::string gap(const std::vector<std::string_view>& w, bool pre) {
    if (!current_) return "gap outside a TRACK";
    if (w.size() != 2) return "a gap needs a time";
    const auto length = parse_msf(w[1]);
    if (!length) return "bad gap length";
    (pre ? current_->pregap : current_->postgap) = *length;
    return {};
  }

  std::string finish_track() {
    if (!current_) return {};
    if (!has_index1_) return "track " + std::to_string(current_->number) + " has no INDEX 01";
    std::vector<CueTrack>& tracks = sheet_.files.back().tracks;
    const std::uint32_t first = current_->index0.value_or(current_->index1);
    // Compares this track's first stored sector, INDEX 00 if given, with the previous track's
    // INDEX 01. If that lies at 1000, a track beginning at 1000 is refused and one at 1001
    // accepted, so the earlier track keeps at least one sector from its INDEX 01 on.
    if (!tracks.empty() && first <= tracks.back().index1) return "tracks of a FILE must not overlap";
    tracks.push_back(*current_);
    current_.reset();
    return {};
  }

  CueParseResult failure(std::string message) { return {std::nullopt, std::move(message)}; }
  CueParseResult failure_at(const std::string& message) {
    return failure("line " + std::to_string(line_) + ": " + message);
  }

  CueSheet sheet_;
  std::optional<CueTrack> current_;
  bool has_index1_ = false;
  std::uint32_t last_number_ = 0;
  std::size_t line_ = 0;
};

}  // namespace

std::optional<std::uint32_t> parse_msf(std::string_view text) {
  const std::size_t a = text.find(':');
  const std::size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  // Minutes may have three digits, so the largest result is (999 * 60 + 59) * 75 + 74 = 4499999,
  // which fits 32 bits. 00:02:00 gives 150. A third colon lands in the last piece, which is then
  // refused.
  const auto m = parse_small_number(text.substr(0, a), 3);
  const auto s = parse_small_number(text.substr(a + 1, b - a - 1), 2);
  const auto f = parse_small_number(text.substr(b + 1), 2);
  if (!m || !s || !f || *s >= 60 || *f >= 75) return std::nullopt;
  return (*m * 60 + *s) * 75 + *f;
}

CueParseResult parse_cue_sheet(std::string_view text) { return Parser().run(text); }

}  // namespace psx::platform::cdrom
