// sevrin SOURCE OUTPUT: copies the XA stream data of SOURCE (a stream file, or X:\PATH on
// a drive of the drive table, read as raw sectors) into OUTPUT as a RIFF/CDXA file.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "authoring/file_output.h"
#include "authoring/stream_writer.h"
#include "strandor/tools/xa_source.h"

namespace {

constexpr const char* kTool = "sevrin";
constexpr const char* kUsage =
    "usage: sevrin SOURCE OUTPUT\n"
    "  copies the CD-ROM XA stream data of SOURCE into OUTPUT as a RIFF/CDXA file.\n"
    "  SOURCE is a stream file (RIFF/CDXA or raw sectors) or X:\\PATH, a file on drive X\n"
    "  of the drive table (PSXMEDIA_DRIVES=D=/path/disc.cue, or drives.ini), read raw.\n";

bool same_file(const std::string& a, const std::string& b) {
  std::error_code e;
  return std::filesystem::equivalent(a, b, e);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace psx;
  if (const auto status = strandor::tools::check_arguments(argc, argv, kTool, kUsage, "SOURCE and OUTPUT"))
    return *status;
  const std::string source = argv[1], output = argv[2];

  bool on_drive = false;
  std::unique_ptr<cli::StreamReader> reader;
  if (auto err = strandor::tools::open_source(source, reader, &on_drive))
    return strandor::tools::fail(kTool, *err);
  // Writing over the source would destroy what is being read.
  if (!on_drive && same_file(source, output))
    return strandor::tools::fail(kTool, output + ": is the source itself; choose another output");

  std::vector<RawSector> sectors(reader->sector_count());
  for (std::uint64_t i = 0; i < sectors.size(); ++i)
    if (!reader->read(i, sectors[i]))
      return strandor::tools::fail(kTool, source + ": read error at sector " + std::to_string(i));
  if (const auto e = authoring::write_sector_file(output, sectors, SectorForm::Riff);
      e != authoring::WriteError::None)
    return strandor::tools::fail(kTool, output + ": " + authoring::write_error_text(e));
  std::cout << sectors.size() << " sectors of " << source << " (" << reader->form_text() << ") written to "
            << output << " (RIFF/CDXA)\n";
  return 0;
}
