/*
 * Gathers statistics on a sector stream in one pass and prints them as text or JSON. survey_stream
 * sorts each sector into a movie, a sound channel or the count of other sectors, creating the
 * movie or channel when its first sector turns up. It stores only raw positions and counts; frame
 * rate, duration and interleave are derived from them when a report asks. Both formatters read the
 * same finished survey, so a new figure has to be added to each of them.
 */
#include "cli/stream_survey.h"

#include <cstdio>
#include <sstream>

#include "formats/mdec_decoder.h"

namespace psx::cli {

std::uint64_t ChannelSurvey::interleave() const {
  std::uint64_t best = 0, best_count = 0;
  // The map runs from small to large gaps and only a higher count wins, so a tie goes to the
  // smaller gap: 8 and 16 seen ten times each give 8.
  for (const auto& [gap, count] : gaps)
    if (count > best_count) best = gap, best_count = count;
  return best;
}

namespace {

// Finds the movie by file, channel and type, or appends one whose size and sector count come from
// this sector. The reference points into the vector, so it holds only until another movie is
// appended.
MovieSurvey& movie_for(StreamSurvey& s, const XaSubheader& sh, const StrSectorHeader& h,
                       std::uint64_t index) {
  for (auto& m : s.movies)
    if (m.file == sh.file && m.channel == sh.channel && m.type == h.type) return m;
  MovieSurvey m;
  m.file = sh.file;
  m.channel = sh.channel;
  m.type = h.type;
  m.first_sector = index;
  m.width = h.width;
  m.height = h.height;
  m.first_sector_count = h.sector_count;
  s.movies.push_back(m);
  return s.movies.back();
}

// Channels are matched by file and number alone. A later change of sample rate, stereo or bits in
// the same channel does not alter the values kept from its first sector.
ChannelSurvey& channel_for(StreamSurvey& s, const XaSubheader& sh, std::uint64_t index) {
  for (auto& c : s.channels)
    if (c.file == sh.file && c.channel == sh.channel) return c;
  ChannelSurvey c;
  c.file = sh.file;
  c.channel = sh.channel;
  c.first_sector = index;
  c.previous = index;
  c.sample_rate = sh.sample_rate();
  c.stereo = sh.stereo();
  c.bits = sh.bits_per_sample();
  s.channels.push_back(c);
  return s.channels.back();
}

}  // namespace

double MovieSurvey::sectors_per_frame() const {
  // N frames have N - 1 distances between their starts: 16 frames with the first sector at 0 and
  // the last start at 150 give 150 / 15 = 10 sectors. The position test also keeps the unsigned
  // difference from being zero or wrapping.
  if (frames > 1 && last_frame_start > first_sector)
    return double(last_frame_start - first_sector) / (frames - 1);
  return first_sector_count;
}

double MovieSurvey::frame_rate() const {
  const double spf = sectors_per_frame();
  // Zero sectors per frame gives a rate of 0, which duration() in turn reports as 0 instead of
  // dividing by it. At 150 sectors a second, 10 sectors per frame make 15 fps.
  return spf > 0 ? kSectorsPerSecond / spf : 0.0;
}

double MovieSurvey::duration() const {
  const double fps = frame_rate();
  return fps > 0 ? frames / fps : 0.0;
}

std::string duration_text(double seconds) {
  // Rounding once to whole hundredths keeps the fields consistent, with no 60 in the seconds.
  // 83.456 becomes 8346, which splits into 1 minute, 23 seconds and 46 hundredths: "1:23.46 (83.46
  // s)". Hours are not split off, so 3600 seconds print as 60:00.00.
  const auto hundredths = static_cast<long long>(seconds * 100 + 0.5);
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld (%.2f s)", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100, seconds);
  return text;
}

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    // Quotes, backslashes and control characters are escaped. The cast below keeps bytes from 0x80
    // up, negative where char is signed, out of the control branch, so UTF-8 text passes
    // unchanged.
    if (c == '"' || c == '\\')
      out += '\\', out += c;
    else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else
      out += c;
  }
  return out + "\"";
}

}  // namespace

std::string format_survey_json(const std::string& path, const StreamSurvey& s) {
  std::ostringstream out;
  // Six significant digits, not decimals: a duration of 1234.567 is written as 1234.57.
  out.precision(6);
  out << "{\"file\": " << json_string(path) << ", \"form\": " << json_string(s.form)
      << ", \"sectors\": " << s.sectors << ", \"movies\": [";
  for (std::size_t i = 0; i < s.movies.size(); ++i) {
    const MovieSurvey& m = s.movies[i];
    // file and channel are 8-bit types, which a stream would print as characters without the int
    // casts.
    out << (i ? ", " : "") << "{\"number\": " << i + 1 << ", \"file\": " << int(m.file)
        << ", \"channel\": " << int(m.channel) << ", \"type\": " << m.type
        << ", \"first_sector\": " << m.first_sector << ", \"last_sector\": " << m.last_sector
        << ", \"frames\": " << m.frames << ", \"width\": " << m.width << ", \"height\": " << m.height
        << ", \"frame_rate\": " << m.frame_rate() << ", \"duration\": " << m.duration()
        << ", \"mdec_versions\": [";
    bool first = true;
    for (int v : m.versions) out << (first ? "" : ", ") << v, first = false;
    out << "]}";
  }
  out << "], \"audio\": [";
  for (std::size_t i = 0; i < s.channels.size(); ++i) {
    const ChannelSurvey& c = s.channels[i];
    out << (i ? ", " : "") << "{\"file\": " << int(c.file) << ", \"channel\": " << int(c.channel)
        << ", \"sample_rate\": " << c.sample_rate << ", \"stereo\": " << (c.stereo ? "true" : "false")
        << ", \"bits\": " << c.bits << ", \"sectors\": " << c.sectors
        << ", \"interleave\": " << c.interleave() << "}";
  }
  out << "], \"other_sectors\": " << s.data_sectors << "}";
  return out.str();
}

StreamSurvey survey_stream(StreamReader& reader) {
  StreamSurvey s;
  s.form = reader.form_text();
  s.sectors = reader.sector_count();
  RawSector sector;
  for (std::uint64_t i = 0; i < s.sectors; ++i) {
    // The first failed read ends the survey. What was counted so far is kept, while s.sectors
    // still holds the reader's full count.
    if (!reader.read(i, sector)) break;
    const XaSubheader sh = sector.subheader();
    if (is_video_sector(sector)) {
      const StrSectorHeader h = sector.str_header();
      MovieSurvey& m = movie_for(s, sh, h, i);
      m.last_sector = i;
      ++m.video_sectors;
      m.sizes.insert({h.width, h.height});
      // Only a sector with index 0 and a non-zero sector count starts a frame; the others merely
      // extend the movie's range and sizes.
      if (h.sector_index == 0 && h.sector_count != 0) {
        ++m.frames;
        m.last_frame_number = h.frame_number;
        m.last_frame_start = i;
        // The frame header lies within the first payload, alternative position included.
        const auto header = mdec::read_frame_header(sector.video_payload());
        m.versions.insert(header.version);
      }
    } else if (is_audio_sector(sector)) {
      ChannelSurvey& c = channel_for(s, sh, i);
      // channel_for sets previous to this very sector for a new channel, so the first one is
      // skipped or it would record a gap of 0. Sectors at 7, 15 and 23 leave the gap 8 counted
      // twice.
      if (c.sectors != 0) ++c.gaps[i - c.previous];
      c.previous = i;
      ++c.sectors;
    } else {
      ++s.data_sectors;
    }
  }
  return s;
}

std::string format_survey(const StreamSurvey& s) {
  std::ostringstream out;
  out << "form: " << s.form << "\n";
  out << "sectors: " << s.sectors << "\n";
  if (s.movies.empty()) out << "movies: none\n";
  int number = 0;
  for (const auto& m : s.movies) {
    // std::hex stays in force on the stream, so std::dec must follow the type word or the sector
    // numbers after it would print in hexadecimal.
    out << "movie " << ++number << ": file " << int(m.file) << " channel " << int(m.channel) << ", type 0x"
        << std::hex << m.type << std::dec << ", sectors " << m.first_sector << "-" << m.last_sector << "\n";
    out << "  frames: " << m.frames << " (last frame number " << m.last_frame_number << ")\n";
    out << "  picture: " << m.width << "x" << m.height;
    if (m.sizes.size() > 1) out << " (" << m.sizes.size() << " sizes in the stream)";
    out << "\n";
    // Three significant digits, so 12.512 prints as 12.5 and 29.97 as 30. Integers are not
    // affected.
    out.precision(3);
    out << "  frame rate: " << m.frame_rate() << " fps (a frame every " << m.sectors_per_frame()
        << " sectors at 150 sectors a second)\n";
    out << "  duration: " << duration_text(m.duration()) << "\n";
    out << "  MDEC versions:";
    for (int v : m.versions) out << " " << v;
    out << "\n";
  }
  if (s.channels.empty()) out << "audio: none\n";
  for (const auto& c : s.channels) {
    out << "audio: file " << int(c.file) << " channel " << int(c.channel) << ", " << c.sample_rate << " Hz "
        << (c.stereo ? "stereo" : "mono") << ", " << c.bits << "-bit ADPCM, " << c.sectors << " sectors";
    // A channel with a single sector has no gap, and the phrase is left out.
    if (const auto gap = c.interleave()) out << ", one every " << gap << " sectors";
    out << "\n";
  }
  if (s.data_sectors) out << "other sectors: " << s.data_sectors << "\n";
  return out.str();
}

}  // namespace psx::cli
