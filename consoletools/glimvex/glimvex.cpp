// GLIMVEX: names the kind of a console data file from its first bytes and prints the
// header facts of that kind; unknown contents are guessed from the file name's extension.
#include "consoletools/glimvex/glimvex.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "consoletools/common/banner.h"
#include "consoletools/common/byte_reader.h"
#include "consoletools/common/tim_header.h"

namespace psx::consoletools {
namespace {

// Kinds named by a two-byte tag rather than the first byte; outside the byte range.
constexpr unsigned kExe = 0x10000;
constexpr unsigned kCnf = 0x10001;
constexpr unsigned kSeq = 0x10002;
constexpr unsigned kSep = 0x10003;
// Lies above the byte range and matches no case in `report`, so such a file goes on to the
// extension guess and is printed as "ffff".
constexpr unsigned kUnmatchedTag = 0xFFFF;  // "pQ"/"pP" without "ES"

// The four-byte value as the tools print it with %i.
int as_int(std::uint32_t value) { return static_cast<int>(value); }

// Consumes two bytes, or four for "pQ" and "pP", and the report functions count their skips from
// there. The full two-byte tags must win over the single byte, because their first characters also
// stand for other kinds: "PS" starts with 0x50, which alone means TOD, "BO" with 0x42 and "pQ"
// with 0x70. An empty file reads as 0xFFFF and gives kind 0xFF.
unsigned identify(InputStream& in, unsigned& version) {
  const std::uint16_t w = getlei(in);
  version = w >> 8;
  switch (w) {
    case 0x5350: return kExe;                          // "PS"
    case 0x4F42: return kCnf;                          // "BO"
    case 0x5170:                                       // "pQ"
    case 0x5070: {                                     // "pP"
      // "ES" reads as 0x45 | 0x53 << 8 = 0x5345. On a mismatch the two extra bytes are gone, but
      // nothing reads the stream after that.
      if (getlei(in) != 0x5345) return kUnmatchedTag;  // "ES"
      return w == 0x5170 ? kSeq : kSep;
    }
    default: return w & 0xFF;
  }
}

void report_tim(InputStream& in) {
  std::printf("Image Data file (TIM)\n\n");
  const TimHeader tim = read_tim_header(in);
  std::printf(tim.has_clut() ? "     CLUT: YES\n" : "     CLUT: NO\n");
  static const char* const kModeLines[] = {"     MODE: 4-bit\n", "     MODE: 8-bit\n", "     MODE: 15-bit\n",
                                           "     MODE: 24 bit\n"};
  // Zero for modes 4-7, so testing `bits` guards both the four-entry table and the division in
  // `tim_width_pixels`. For example, 20 units at 4 bits are 20 * 16 / 4 = 80 pixels.
  const int bits = tim_bits_per_pixel(tim.mode());
  std::printf("%s", bits ? kModeLines[tim.mode()] : "     MODE: Unknown\n");
  if (bits)
    std::printf("\n     Width (pixels): %u\n", tim_width_pixels(tim.width_units, bits));
  else
    std::printf("\n     Width (bytes): %i\n", tim.width_units);
  std::printf("     Height (lines): %i\n", tim.height);
}

// Starts at byte 2, just behind the ID and version. The four flag bytes end at byte 5, and the two
// counts follow at bytes 6 and 8.
void report_anm(InputStream& in, unsigned version) {
  std::printf("Animation Image Data (ANM)\n");
  std::printf("     ANM Version #: %u\n", version);
  // Bits 2-3 of the first flag byte: 0 for 4-bit, 1 for 8-bit textures.
  const int depth_byte = in.get_byte();
  // At the end of input `depth_byte` is -1, whose masked bits are 3, so a cut-off file prints
  // "Unknown".
  switch ((depth_byte >> 2) & 3) {
    case 0: std::printf("     Texture Depth: 4-bit\n"); break;
    case 1: std::printf("     Texture Depth: 8-bit\n"); break;
    default: std::printf("     Texture Depth: Unknown\n"); break;
  }
  skip(in, 2);
  // The colour-table count is the high nibble of the last flag byte.
  const int clut_byte = in.get_byte();
  std::printf("     Number of CLUTs: %i\n", (clut_byte >> 4) & 0x0F);
  std::printf("     Number of Sequences: %i\n", getlei(in));
  std::printf("     Number of  Sprite Groups: %i\n", getlei(in));
}

void report_cel(InputStream& in, unsigned version) {
  std::printf("Cell Graphics Data (CEL)\n");
  std::printf("     CEL Version #: %u\n", version);
  // Passes over bytes 2 and 3; the cell count is at bytes 4-5 and the window's width and height at
  // bytes 6 and 7.
  skip(in, 2);
  std::printf("     Number of Cells: %i\n", getlei(in));
  std::printf("     Size of cell display window (width in cells): %i\n", in.get_byte());
  std::printf("     Size of cell display window (height in cells): %i\n", in.get_byte());
  std::printf("\n (Look for matching TIM and BGD files.\n");
}

void report_bgd(InputStream& in, unsigned version) {
  std::printf("Background/Surface Data (BGD)\n\n");
  std::printf("     BGD Version #: %u\n", version);
  skip(in, 2);
  // Read into variables first because the order in which function arguments are evaluated is not
  // fixed, and swapped calls would swap the two sides. The cell size below is read the same way.
  const int across = in.get_byte();
  const int down = in.get_byte();
  std::printf("     Number of cells: %i, (%ix%i)\n", across * down, across, down);
  const int cell_width = in.get_byte();
  const int cell_height = in.get_byte();
  std::printf("     Cell Size (Width X Height): %i, %i\n\n", cell_width, cell_height);
  std::printf(" (Look for a matching TIM file containing the actual frames.\n");
}

// `count_offset` is measured from the start of the file, and the 2 taken off are the bytes
// `identify` consumed: 8 means skipping 6. It must be at least 2, or the unsigned subtraction
// wraps and the skip runs to the end of the file.
void report_model(InputStream& in, const char* title, std::uint64_t count_offset) {
  std::printf("%s", title);
  skip(in, count_offset - 2);
  std::printf("     Number of objects in file: %i\n", as_int(getleiw(in)));
}

void report_tod(InputStream& in, unsigned version) {
  std::printf("Realtime 3D Animation data/motion envelopes (TOD)\n\n");
  std::printf("     TOD Version: %u\n\n", version);
  // The rate line uses the 16-bit value at bytes 2-3, and the frame count is the 32-bit value at
  // bytes 4-7.
  std::printf("     Frames per Second: %i\n", getlei(in) / 60);
  std::printf("     Total # of frames: %i\n", as_int(getleiw(in)));
}

// The first skip finishes the four-byte tag, of which `identify` took half. Version and bank ID
// are then at bytes 4 and 8, the program count at byte 18 and the waveform count at byte 22.
void report_vab(InputStream& in) {
  std::printf("Audio Data Header (VAB)\n\n");
  skip(in, 2);
  std::printf("     Format Version: %i\n", as_int(getleiw(in)));
  std::printf("     Bank ID: %i\n", as_int(getleiw(in)));
  skip(in, 6);
  std::printf("     Number of Programs: %i\n", getlei(in));
  skip(in, 2);
  std::printf("     Number of waveforms in matching VAG (VB) file: %i\n", getlei(in));
  std::printf("\n This file could have an associated VAG Data file (.VB)\n");
}

// Each skip depends on all reads before it, so adding or dropping one shifts every later field.
// The values come from bytes 16 (jump), 24 (load), 28 (length), 48 (stack) and 112 (region).
void report_exe(InputStream& in) {
  std::printf("Executable Source (EXE)\n\n");
  skip(in, 14);
  std::printf("     Jump Address: $%x\n", getleiw(in));
  skip(in, 4);
  // Load address and length are kept because the end address needs both, and they are read in file
  // order.
  const std::uint32_t load = getleiw(in);
  const std::uint32_t length = getleiw(in);
  std::printf("     Load Address: $%x\n", load);
  std::printf("     End Address:  $%x\n", load + length + 2048u);  // the 2 KiB header comes first
  std::printf("     Code Legnth:  $%x\n", length);
  skip(in, 16);
  std::printf("     Stack:        $%x\n", getleiw(in));
  skip(in, 60);
  // Two characters of the region text: " N" (North America) or " J" (Japan).
  switch (getlei(in)) {
    // 20000 is 0x4E20, the bytes 0x20 0x4E or " N" read low byte first; 18976 is 0x4A20, " J". Any
    // other value takes the default, including the 0xFFFF of a file that ends early.
    case 20000: std::printf("\n     Territory: North America\n"); break;
    case 18976: std::printf("\n     Territory: Japan\n"); break;
    default: std::printf("\n     Territory: Europe\n"); break;
  }
}

// Guesses the kind from the extension: the name from its last '.' on, in capitals.
void report_by_extension(const std::string& name) {
  // "movie.str" gives ".STR" after the loop below. A name without a dot gives an empty string,
  // which matches no extension and ends in the last branch.
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  // The inner cast is needed because `toupper` is undefined for negative values, which a plain
  // char above 127 can be.
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == ".VB" || ext == ".VAG") {
    std::printf("       VAG Audio Data - Contains either 1 wavesample or or has a header (.VH)\n");
    std::printf("                        file associated with it.\n");
  } else if (ext == ".STR") {
    std::printf("       STR Stream data (Most likely a MDEC movie)\n");
  } else if (ext == ".DA") {
    std::printf("       CD-DA format Audio \n");
  } else if (ext == ".XA") {
    std::printf("       ADPCM Audio Data\n");
  } else if (ext == ".BIN" || ext == ".DAT") {
    std::printf("       UNKNOWN - BIN and DAT are usually extensions used with RAW data\n");
  } else if (ext == ".WAV") {
    std::printf("       Audio Data (file has .WAV extension but is most likely CD-DA format\n");
  } else {
    std::printf(" UNKNOWN DATA FORMAT     (possibly RAW or compressed data)\n");
  }
}

// Prints the report of a recognised kind; false when the kind has none.
bool report(InputStream& in, unsigned kind, unsigned version) {
  // Plain numbers are first bytes and the named constants are tags, both as `identify` returns
  // them. A new kind needs a case here, and a tag also needs one there; otherwise the file falls
  // through to the extension guess.
  switch (kind) {
    case 0x10: report_tim(in); return true;
    case 0x21: report_anm(in, version); return true;
    case 0x22: report_cel(in, version); return true;
    case 0x23: report_bgd(in, version); return true;
    // Both model formats share one function and differ only in the title and in where the object
    // count lies, byte 8 or byte 12.
    case 0x41: report_model(in, "3D Modeling Data (TMD)\n\n", 8); return true;
    case 0x42: report_model(in, "High-Speed 3D Modeling Data (PMD)\n\n", 12); return true;
    case 0x50: report_tod(in, version); return true;
    case 0x70: report_vab(in); return true;
    case kExe: report_exe(in); return true;
    case kCnf:
      std::printf("PSX Boot control file (CNF)\n");
      std::printf("  \n This is a ASCII text file that can be viewed\n");
      return true;
    case kSeq:
      std::printf("Music Sequence file (SEQ)\n\n");
      // All four tag bytes are consumed by now, so this reads bytes 4-7; SEP below does the same.
      std::printf("     SEQ Version: %i\n", as_int(getleiw(in)));
      std::printf("     \nData is in FORMAT-1 SMF format.\n");
      return true;
    case kSep:
      std::printf("Music Sequence Bundle (SEP) (Multiple SEQ files)\n\n");
      std::printf("     SEP Version: %i\n", as_int(getleiw(in)));
      return true;
    default: return false;
  }
}

}  // namespace

// Prints the name, then either the report or the extension guess. An unknown file is still a
// successful run and returns 0; only a file that cannot be opened gives 1. Arguments after the
// first are ignored.
int run_glimvex(int argc, const char* const* argv) {
  print_banner("GLIMVEX");
  // The fallback keeps `argv[1]` from being turned into a string view when no argument was given.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc < 2 || first == "?" || first == "/?") {
    std::printf("SYNTAX: GLIMVEX filename\n\n");
    std::printf("  Gives you information on PSX files.\n\n");
    return 0;
  }
  const std::string name = argv[1];
  OpenError error = OpenError::none;
  auto in = InputStream::open(name, &error);
  // Comes before the general test because `in` is empty here as well.
  if (error == OpenError::not_regular) {
    std::printf("ERROR: Not a regular file: %s\n\n", name.c_str());
    return 1;
  }
  if (!in) {
    std::printf("ERROR: Can not open file: %s\n\n", name.c_str());
    return 1;
  }
  std::printf("%s - ", name.c_str());
  unsigned version = 0;
  // Must run before `report`, which needs both the kind and the stream position this call leaves
  // behind.
  const unsigned kind = identify(*in, version);
  const bool known = report(*in, kind, version);
  in->close();
  if (!known) {
    // The kind printed is the file's first byte, or ffff for an unmatched tag. The guess needs
    // only the name, so the stream can already be closed.
    std::printf("Unknown ID/Header: (%0x)\n\n     Checking extensions:\n\n", kind);
    report_by_extension(name);
  }
  std::printf("\n");
  return 0;
}

}  // namespace psx::consoletools
