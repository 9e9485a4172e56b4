// BRISKEL: converts a headerless 16-bit or 24-bit console picture into an uncompressed
// Targa picture, guessing the width, height and depth the command line leaves open.
#include "consoletools/briskel/briskel.h"

#include <cstdint>
#include <cstdio>

#include "consoletools/briskel/detect.h"
#include "consoletools/briskel/options.h"
#include "consoletools/common/banner.h"
#include "consoletools/common/byte_reader.h"
#include "consoletools/common/targa_writer.h"

namespace psx::consoletools {

namespace {

// Used when the width is neither given nor detected; the message in settle_width repeats the
// number and has to change with it.
constexpr int kDefaultWidth = 320;

void print_usage() {
  std::printf("SYNTAX: BRISKEL {-whdo} Souce Destination\n\n");
  std::printf("  Converts 16 and 24 bit PSX RAW images to Targa format.\n\n");
  std::printf("    -w specifies image width (i.e. -w=320 for 320 pixels wide)\n");
  std::printf("    -h specifies image height ( -h=240 for 240 lines high)\n");
  std::printf("    -d specifies image depth ( -d=16 or -d=24 for bit depth)\n");
  std::printf("    -o specified image data offset (-o=512 will begin reading 512 bytes into the file)\n\n");
  std::printf("  All options default to 'Auto-Detect' AI if not specified \n\n");
}

// Fills in the depth; false (with the message printed) when it cannot be had.
bool settle_depth(InputStream& in, BriskelOptions& o) {
  // Zero marks a value the command line left open, here and in the two functions below; a value
  // that was given is never replaced.
  if (o.depth != 0) return true;
  std::printf("Attempting to auto-detect bit depth: ");
  switch (detect_depth(in, static_cast<std::uint64_t>(o.offset))) {
    case DepthGuess::low_depth:
      std::printf(
          "\n\n This is either an 8 or 4 bit image (not supported)  or briskel if having problems detecting bit-depth\n\n");
      return false;
    case DepthGuess::depth16:
      std::printf(" 16-bit detected\n");
      o.depth = 16;
      return true;
    case DepthGuess::depth24:
      std::printf(" 24-bit detected\n");
      o.depth = 24;
      return true;
    // Leaves the switch for the shared error message below it; the other cases return on their
    // own.
    case DepthGuess::undetectable: break;
  }
  std::printf("  ERROR!\n\n BRISKEL cannot auto-detect image depth\n\n");
  return false;
}

// Cannot fail, unlike the depth: without a detected width it warns and takes the default. The
// detection is given the depth, so settle_depth must have run before.
void settle_width(InputStream& in, BriskelOptions& o) {
  if (o.width != 0) return;
  std::printf("Attempting to auto-detect image width: ");
  o.width = detect_width(in, static_cast<std::uint64_t>(o.offset), o.depth);
  if (o.width != 0) {
    std::printf(" %lli Detected\n", static_cast<long long>(o.width));
    return;
  }
  std::printf("\nCannot detect image width (setting to default 320)\n\n");
  o.width = kDefaultWidth;
}

// Works the height out from the file size, the offset, the width and the depth, so it has to come
// last. After a width that fell back to 320 the height follows from that assumption too.
void settle_height(const InputStream& in, BriskelOptions& o) {
  if (o.height != 0) return;
  std::printf("Attempting to auto-detect image height: ");
  o.height = static_cast<std::int64_t>(
      deduce_height(in.size(), static_cast<std::uint64_t>(o.offset), o.width, o.depth));
  std::printf("%lli Deduced\n", static_cast<long long>(o.height));
}

}  // namespace

int run_briskel(int argc, const char* const* argv) {
  print_banner("BRISKEL");
  // The program name, a source and a destination make three entries; with fewer the usage is shown
  // and the status is still 0.
  if (argc < 3) {
    print_usage();
    return 0;
  }
  const ParsedArguments parsed = parse_briskel_arguments(argc, argv);
  if (parsed.status == ArgumentStatus::bad_argument) {
    // bad_position is an index into argv, so the message can show both the position and the
    // argument itself.
    std::printf("Argument Error: (%i) %s", parsed.bad_position, argv[parsed.bad_position]);
    return 1;
  }
  if (parsed.status == ArgumentStatus::missing_file_name) {
    std::printf("Filename Argument Error: No source or destination filename detected\n\n");
    return 1;
  }
  // A copy that the settle functions fill in, so that after them no zero stands for an open width
  // or depth.
  BriskelOptions o = parsed.options;
  OpenError error = OpenError::none;
  auto in = InputStream::open(o.source, &error);
  // Tested before the general failure, so that a folder or device gets its own message instead of
  // the one about opening.
  if (error == OpenError::not_regular) {
    std::printf("ERROR: Not a regular file: %s\n\n", o.source.c_str());
    return 1;
  }
  if (!in) {
    std::printf("ERROR: Can not open source file: %s\n\n", o.source.c_str());
    return 1;
  }
  // The order matters: the width detection uses the depth, and the height uses both. Only the
  // depth can end the run here, and its message has already been printed.
  if (!settle_depth(*in, o)) return 1;
  settle_width(*in, o);
  settle_height(*in, o);

  std::printf("\nUsing these values:\n\n");
  std::printf(" width = %lli\n height = %lli\n depth = %lli\n offset = %lli\n\n",
              static_cast<long long>(o.width), static_cast<long long>(o.height),
              static_cast<long long>(o.depth), static_cast<long long>(o.offset));

  const auto width = static_cast<std::uint64_t>(o.width);
  const int depth = static_cast<int>(o.depth);
  // The stride is the length of one row in bytes: a width of 320 gives 320 x 16 / 8 = 640 at 16
  // bits and 960 at 24 bits. Multiplying first avoids losing a fraction of the width. Rows are
  // read from the offset onwards.
  const PixelRows rows{.data_start = static_cast<std::uint64_t>(o.offset),
                       .stride = width * static_cast<std::uint64_t>(depth) / 8,
                       .width = width,
                       .height = static_cast<std::uint64_t>(o.height),
                       .depth = depth};
  const bool converted = write_targa(*in, o.source.c_str(), o.destination.c_str(), rows);
  // The source is closed before the result is looked at, so success and failure both pass through
  // here.
  in->close();
  if (!converted) return 1;
  std::printf("\nDONE! \n\n");
  return 0;
}

}  // namespace psx::consoletools
