// dormaf DRIVE OUTPUT: searches every XA file of the disc in drive DRIVE for streams and
// writes the list to OUTPUT.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/disc_input.h"
#include "platform/cdrom/drive_table.h"
#include "strandor/tools/xa_source.h"

namespace {

constexpr const char* kTool = "dormaf";
constexpr const char* kUsage =
    "usage: dormaf DRIVE OUTPUT\n"
    "  searches the disc in drive DRIVE (a letter of the drive table: PSXMEDIA_DRIVES=\n"
    "  D=/path/disc.cue or drives.ini; a real drive or an image) for XA streams and writes\n"
    "  the list, file by file, to OUTPUT as text.\n";

}  // namespace

// Problems with the arguments, the drive or the disc listing end the run with status 1, while a
// single file that cannot be opened only adds its error to the report.
int main(int argc, char** argv) {
  using namespace psx;
  if (const auto status = strandor::tools::check_arguments(argc, argv, kTool, kUsage, "DRIVE and OUTPUT"))
    return *status;
  const std::string drive_text = argv[1], output = argv[2];
  const auto drive = strandor::tools::drive_argument(drive_text);
  if (!drive) return strandor::tools::fail(kTool, drive_text + ": a drive is one letter, A to Z");
  std::string disc;
  if (auto err = strandor::tools::drive_source(*drive, disc)) return strandor::tools::fail(kTool, *err);

  std::vector<reelix::RawCdEntry> entries;
  if (auto err = cli::list_disc(disc, entries)) return strandor::tools::fail(kTool, *err);
  // Taken back from the index rather than from the argument, so "d" and "D:" both appear as D in
  // the report.
  const char letter = platform::cdrom::drive_letter_of_index(*drive);
  std::string report = std::string(1, letter) + ": (" + disc + ")\n";
  int files = 0, streams = 0;
  // Streams live in the files recorded as XA; the others are ordinary data.
  for (const reelix::RawCdEntry& entry : entries) {
    if (entry.directory || !entry.xa) continue;
    // Counted before the file is opened, so the total includes files whose opening fails.
    ++files;
    // The listing keeps the ";1" version; the lookup takes the name without it.
    const std::string path = entry.path.substr(0, entry.path.rfind(';'));
    std::unique_ptr<cli::StreamReader> reader;
    if (auto err = cli::open_input(path, disc, reader)) {
      report += *err + "\n";
      continue;
    }
    const std::string list = strandor::tools::list_streams(*reader);
    // The count comes from the bare list. The "no XA streams" text put in its place below also
    // ends in a newline and would count as one stream.
    streams += strandor::tools::count_streams(list);
    report += path + ": " + std::to_string(reader->sector_count()) + " sectors\n" +
              (list.empty() ? "no XA streams\n" : list);
  }
  if (files == 0) report += "no XA files\n";

  // Opened, and thereby emptied, only after the whole search, so an earlier failure leaves an
  // existing output file as it was.
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << report;
  // Closing flushes the buffer, so the test after it catches late write errors as well as a failed
  // open.
  out.close();
  if (!out) return strandor::tools::fail(kTool, output + ": cannot write the list");
  std::cout << streams << " streams in " << files << " XA files of drive " << letter << ": (" << disc
            << "); list written to " << output << "\n";
  return 0;
}
