// sevrinf SOURCE OUTPUT: searches SOURCE for XA streams and writes their list to OUTPUT.
#include <fstream>
#include <iostream>
#include <string>

#include "strandor/tools/xa_source.h"

namespace {

constexpr const char* kTool = "sevrinf";
constexpr const char* kUsage =
    "usage: sevrinf SOURCE OUTPUT\n"
    "  searches SOURCE for XA streams (movies and sound: where each begins and ends, its\n"
    "  kind, picture size and sound format) and writes the list to OUTPUT as text.\n"
    "  SOURCE is a stream file or X:\\PATH, a file on drive X of the drive table.\n";

}  // namespace

// The source is opened and searched before the output is touched, so a source that cannot be
// opened leaves an existing list unchanged.
int main(int argc, char** argv) {
  using namespace psx;
  if (const auto status = strandor::tools::check_arguments(argc, argv, kTool, kUsage, "SOURCE and OUTPUT"))
    return *status;
  const std::string source = argv[1], output = argv[2];

  std::unique_ptr<cli::StreamReader> reader;
  if (auto err = strandor::tools::open_source(source, reader)) return strandor::tools::fail(kTool, *err);
  // Kept apart from the heading line and the "no XA streams" text, because count_streams counts
  // newlines and would take either for a stream.
  const std::string list = strandor::tools::list_streams(*reader);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source << ": " << reader->sector_count() << " sectors (" << reader->form_text() << ")\n"
      << (list.empty() ? "no XA streams\n" : list);
  // The flush happens here, so the state tested next covers the open, the writes and the flush
  // together.
  out.close();
  if (!out) return strandor::tools::fail(kTool, output + ": cannot write the list");
  std::cout << strandor::tools::count_streams(list) << " streams found in " << source << "; list written to "
            << output << "\n";
  return 0;
}
