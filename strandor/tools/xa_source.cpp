/*
 * Turns the tools' arguments into an open sector reader and its streams into text. open_source
 * either opens a plain file or has drive_source look up the disc behind a letter and opens the
 * path on it. Errors travel back as text, so there an empty optional means success, and the caller
 * hands the text to fail. list_streams ends each stream with one newline, which count_streams
 * relies on.
 */
#include "strandor/tools/xa_source.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>

#include "cli/stream_survey.h"
#include "platform/cdrom/drive_table.h"

namespace psx::strandor::tools {

namespace cd = platform::cdrom;

// "D" and "D:" pass the letter on; "DD", "D:\" and an empty text give nothing.
std::optional<std::uint8_t> drive_argument(const std::string& text) {
  if (text.size() == 1 || (text.size() == 2 && text[1] == ':')) return cd::drive_index_of_letter(text[0]);
  return std::nullopt;
}

std::optional<std::string> drive_source(std::uint8_t drive, std::string& source) {
  const cd::DriveTable table = cd::DriveTable::load().table;
  const cd::DriveTable::Entry* entry = table.find(drive);
  if (!entry)
    return std::string(1, cd::drive_letter_of_index(drive)) + ": is not a drive of the drive table (" +
           cd::kDrivesVariable + " or " + cd::DriveTable::settings_path().string() + ")";
  source = entry->source;
  return std::nullopt;
}

std::optional<std::string> open_source(const std::string& source, std::unique_ptr<cli::StreamReader>& out,
                                       bool* on_drive) {
  // Needs at least three characters, so "D:" alone or "D:name" is treated as a plain file. The
  // cast is there because isalpha is undefined for negative char values.
  const bool drive_path = source.size() >= 3 && std::isalpha(static_cast<unsigned char>(source[0])) &&
                          source[1] == ':' && (source[2] == '\\' || source[2] == '/');
  if (on_drive) *on_drive = drive_path;
  if (!drive_path) return cli::open_input(source, std::nullopt, out);
  std::string disc;
  // The index is dereferenced unchecked because the test above has already required a letter.
  if (auto err = drive_source(*cd::drive_index_of_letter(source[0]), disc)) return err;
  // Drops the letter and colon: "D:\MOVIE\A.STR" is looked up as "\MOVIE\A.STR".
  return cli::open_input(source.substr(2), disc, out);
}

std::string list_streams(cli::StreamReader& reader) {
  const cli::StreamSurvey survey = cli::survey_stream(reader);
  std::ostringstream out;
  for (const cli::MovieSurvey& m : survey.movies) {
    // The int{} conversions print the file and channel as numbers; a byte type would be written as
    // a character.
    out << "movie  sectors " << m.first_sector << "-" << m.last_sector << "  file " << int{m.file}
        << " channel " << int{m.channel} << "  " << m.width << "x" << m.height << "  " << m.frames
        << " frames";
    if (!m.versions.empty()) {
      out << "  MDEC version";
      for (const int v : m.versions) out << " " << v;
    }
    out << "\n";
  }
  for (const cli::ChannelSurvey& c : survey.channels) {
    out << "sound  sectors " << c.first_sector << "-" << c.previous << "  file " << int{c.file} << " channel "
        << int{c.channel} << "  " << c.sample_rate << " Hz " << (c.stereo ? "stereo" : "mono") << " "
        << c.bits << "-bit  " << c.sectors << " sectors";
    // An interleave of zero is left out of the line.
    if (const std::uint64_t gap = c.interleave()) out << "  interleave " << gap;
    out << "\n";
  }
  return out.str();
}

int count_streams(const std::string& list) {
  return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
}

int fail(const char* tool, const std::string& message) {
  std::cerr << tool << ": " << message << "\n";
  return 1;
}

std::optional<int> check_arguments(int argc, char** argv, const char* tool, const char* usage,
                                   const char* operands) {
  // Tested before the count, since "--help" alone would otherwise be refused. argc includes the
  // program name, so two operands make 3.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << usage;
    return 0;
  }
  if (argc != 3) return fail(tool, std::string("give ") + operands + " (" + tool + " --help)");
  return std::nullopt;
}

}  // namespace psx::strandor::tools
