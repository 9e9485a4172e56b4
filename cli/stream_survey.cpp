#include "cli/stream_survey.h"

#include <sstream>

#include "formats/mdec_decoder.h"

namespace psx::cli {

std::uint64_t ChannelSurvey::interleave() const {
  std::uint64_t best = 0, best_count = 0;
  for (const auto& [gap, count] : gaps)
    if (count > best_count) best = gap, best_count = count;
  return best;
}

namespace {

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

StreamSurvey survey_stream(StreamReader& reader) {
  StreamSurvey s;
  s.form = reader.form_text();
  s.sectors = reader.sector_count();
  RawSector sector;
  for (std::uint64_t i = 0; i < s.sectors; ++i) {
    if (!reader.read(i, sector)) break;
    const XaSubheader sh = sector.subheader();
    if (is_video_sector(sector)) {
      const StrSectorHeader h = sector.str_header();
      MovieSurvey& m = movie_for(s, sh, h, i);
      m.last_sector = i;
      ++m.video_sectors;
      m.sizes.insert({h.width, h.height});
      if (h.sector_index == 0 && h.sector_count != 0) {
        ++m.frames;
        m.last_frame_number = h.frame_number;
        // The frame header lies within the first payload, alternative position included.
        const auto header = mdec::read_frame_header(sector.video_payload());
        m.versions.insert(header.version);
      }
    } else if (is_audio_sector(sector)) {
      ChannelSurvey& c = channel_for(s, sh, i);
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
  for (const auto& m : s.movies) {
    out << "movie: file " << int(m.file) << " channel " << int(m.channel) << ", type 0x"
        << std::hex << m.type << std::dec << ", sectors " << m.first_sector << "-"
        << m.last_sector << "\n";
    out << "  frames: " << m.frames << " (last frame number " << m.last_frame_number << ")\n";
    out << "  picture: " << m.width << "x" << m.height;
    if (m.sizes.size() > 1) out << " (" << m.sizes.size() << " sizes in the stream)";
    out << "\n";
    out << "  sectors per frame: " << m.first_sector_count << " at first ("
        << frame_rate_from_sector_count(m.first_sector_count) << " fps)\n";
    if (m.frames > 1 && m.last_sector > m.first_sector) {
      // Frames over the sectors they span, at 150 sectors per second.
      const double fps = double(m.frames) * kSectorsPerSecond /
                         double(m.last_sector - m.first_sector + 1);
      out.precision(3);
      out << "  frame rate: about " << fps << " fps over the sectors it spans\n";
    }
    out << "  MDEC versions:";
    for (int v : m.versions) out << " " << v;
    out << "\n";
  }
  if (s.channels.empty()) out << "audio: none\n";
  for (const auto& c : s.channels) {
    out << "audio: file " << int(c.file) << " channel " << int(c.channel) << ", " << c.sample_rate
        << " Hz " << (c.stereo ? "stereo" : "mono") << ", " << c.bits << "-bit ADPCM, "
        << c.sectors << " sectors";
    if (const auto gap = c.interleave()) out << ", one every " << gap << " sectors";
    out << "\n";
  }
  if (s.data_sectors) out << "other sectors: " << s.data_sectors << "\n";
  return out.str();
}

}  // namespace psx::cli
