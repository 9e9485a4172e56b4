// The command table: every command's usage line, summary and option help. `psxmedia help
// COMMAND`, `COMMAND --help` and the usage errors all print from here, so they agree.
#include "cli/help.h"

#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace psx::cli {

namespace {

// Printed at the end of a command's help by print_command_help, for the commands that read FILE
// from a stream or a disc. The text brings its own final newline.
constexpr const char* kInputs =
    "FILE is a stream file in any sector form (RIFF/CDXA, bare 2352- or 2336-byte sectors), or\n"
    "with --disc a file on a disc image (.cue, .bin, .iso) or drive (/dev/sr0), named as\n"
    "/DIR/NAME.STR (a \";1\" version and a drive letter D:\\ are accepted).\n";

// The whole option text of author. The first lines continue the usage line: their seven spaces
// match the width of "usage: ", although the summary is printed in between. print_command_help
// adds neither its --disc line nor the note on inputs for this command, so whatever a user must
// know about the files stands here. The two ways of giving a frame rate meet at the default:
// --sectors-per-frame 10 is 150/10, or 15 frames a second.
constexpr const char* kAuthorHelp =
    "       psxmedia author movie OUT [options]\n"
    "       psxmedia author xa OUT [options]\n"
    "       psxmedia author disc OUT.cue|OUT.iso --add /DIR/NAME=FILE [--add ...]\n"
    "         (stream files in any sector form become XA files, others ordinary files)\n"
    "\n"
    "pictures (movie):\n"
    "  --pattern               a generated moving test picture (default)\n"
    "  --pictures DIR          the .bmp/.ppm files of DIR in name order\n"
    "  --size WxH              picture size (default 320x240)\n"
    "  --fps N[/D]             frame rate (default 15)\n"
    "  --sectors-per-frame N   frame rate as 150/N\n"
    "  --frames N | --seconds S  length (default: 5 s, or the length of the sound)\n"
    "  --version 2|3           MDEC bitstream version (default 2)\n"
    "  --quant Q               quantiser scale 1-63 (default: finest that fits each frame)\n"
    "  --marking data|video|video-form2   video sector submode (default data: 0x48)\n"
    "  --audio-after           first audio sector after the first picture\n"
    "  --eof last-audio|last|none         where the end-of-file bit goes\n"
    "  --no-pad                frames take only the sectors their data need\n"
    "sound (movie and xa):\n"
    "  --audio 37800|18900|none   sampling rate (default 37800)\n"
    "  --mono | --stereo       (default stereo)\n"
    "  --tone                  a generated tone (default)\n"
    "  --wav A.wav[,B.wav...]  one sound track per file\n"
    "  --channels N            number of sound tracks of generated tone (default 1)\n"
    "  --first-channel N       channel number of the first track (default 1)\n"
    "output:\n"
    "  --form riff|raw2352|raw2336   sector form of the file (default riff)\n"
    "  -y, --overwrite         replace an existing OUT\n"
    "  -q, --quiet             no summary\n";

// Each row fills CommandHelp by position: name, usage, summary, options, run. The order of the
// rows is the order print_overview lists them in. A row is all main needs to dispatch a command:
// it looks the name up and calls run with the arguments after that name, so argv[0] is already the
// first argument. The usage and option texts are only printed, never parsed, so an option added to
// a command's parser has to be described here as well. An option text ends with a newline, because
// print_command_help goes on with its own lines straight after it.
const CommandHelp kCommands[] = {
    {"info", "[--disc IMAGE] [--json] FILE...",
     "sector form, movies (frames, picture size, rate, duration, MDEC versions) and sound channels",
     "  --json           one JSON object per file (an array for several), for scripts\n"
     "  -q, --quiet      accepted; the listing is all this command prints\n",
     run_info},
    {"frames",
     "[--decoder reelix|vidmora|zorvel] [--fast] [--vzoom] [--format png|bmp] [--start N] [--count K] "
     "[--disc IMAGE] [-y] [-q] FILE DIR",
     "decode the frames of the first movie into DIR/frame_NNNN.png (or .bmp), counted from 1",
     "  --decoder NAME    whose decoder: reelix (its reference steps, default), vidmora or zorvel\n"
     "  --fast            that program's accelerated decoder instead of its portable one\n"
     "  --vzoom           (zorvel) lines doubled, as Zorvel's window shows short pictures\n"
     "  --format png|bmp  picture files (default png)\n"
     "  --start N         first frame written (default 1)\n"
     "  --count K         at most K frames (default all)\n"
     "  -y, --overwrite   replace existing frame files\n"
     "  -q, --quiet       no progress line and no summary\n",
     run_frames},
    {"audio", "[--decoder reelix|zorvel] [--channel N] [--disc IMAGE] [-y] [-q] FILE OUT.wav|-",
     "decode the XA sound of one channel to a WAV file (- writes it to standard output)",
     "  --decoder NAME   reelix (default) or zorvel (every audio sector in order, whatever its channel)\n"
     "  --channel N      the channel (0-255; default the first met)\n"
     "  -y, --overwrite  replace an existing OUT.wav\n"
     "  -q, --quiet      no summary\n",
     run_audio},
    {"author", "movie|xa|disc OUT [options]", "make a movie, an XA sound file or a disc image", kAuthorHelp,
     run_author},
    {"channels", "[--disc IMAGE] FILE", "the XA channels of a file in the order found, and the interleave",
     "  -q, --quiet      accepted; the listing is all this command prints\n", run_channels},
    {"xaplay", "[--disc IMAGE] [--channel N] [--rate auto|37800|18900] [--mute] [-q] FILE",
     "play one XA channel, printing the elapsed time; q, Ctrl-C or SIGTERM stop it",
     "  --channel N      the channel (default the first)\n"
     "  --rate R         auto (the sectors' own rate, default), or force 37800 or 18900 Hz\n"
     "  --mute           play without sound (also taken when there is no sound device)\n"
     "  -q, --quiet      no time lines\n",
     run_xaplay},
    {"ls", "IMAGE",
     "list a disc's files: name, size on the disc and the size 'extract' writes, XA files marked",
     "  -q, --quiet      accepted; the listing is all this command prints\n", run_ls},
    {"extract", "--disc IMAGE [--raw] [-y] [-q] PATH OUT|-",
     "copy a disc file's raw sectors to a RIFF/CDXA file (- writes them to standard output)",
     "  --raw            bare 2352-byte sectors instead of RIFF/CDXA\n"
     "  -y, --overwrite  replace an existing OUT\n"
     "  -q, --quiet      no summary\n",
     run_extract},
    {"convert", "[options] IN [OUT.avi]",
     "convert a movie to AVI with 24-bit pictures and 44.1 kHz sound (Vidmora's converter)",
     "  OUT.avi            default: IN's name with .avi, in IN's folder (the path is printed)\n"
     "  --disc IMAGE       IN is a file on that disc image (D:\\PATH\\FILE.STR or /PATH/FILE.STR)\n"
     "  --fps R            auto (from the stream, default), 30, 24, 20, 15, 12, 10, or variable\n"
     "                     (a frame for every frame the stream has, timed by its sectors)\n"
     "  --mode M           normal (default); ff7 (frames may start 40 bytes in); vedud (type word\n"
     "                     0, 320x224 pictures, timing by sector position)\n"
     "  --gamma G          0-200, 100 neutral (default)\n"
     "  --width W          keep (default), 160, 320 or 640\n"
     "  --height H         keep (default), 120, 240 or 480\n"
     "  --sampling S       point (default) or bilinear, when the size changes\n"
     "  --speed S          fast (default), middle or slow: the conversion thread's priority\n"
     "  --threads N        decoding threads (0: one per processor, default)\n"
     "  --codec C          raw (uncompressed, default), mjpeg, ffv1, utvideo, huffyuv or h264\n"
     "  --format F         avi, mkv or mp4 (default: from OUT's extension, else avi); mkv and\n"
     "                     mp4 take h264 (default) or ffv1\n"
     "  --audio A          mkv: flac (default), pcm or aac; mp4: aac (default) or flac\n"
     "  -y, --overwrite    replace an existing OUT.avi\n"
     "  -q, --quiet        no progress line and no summary\n",
     run_convert},
    {"play", "[--engine reelix|zorvel] [--disc IMAGE] [--ini FILE] [--mute] [--fine] [-q] FILE...",
     "play movies one after another with their sound; q, Ctrl-C or SIGTERM stop",
     "  --engine NAME    reelix (default: every FILE, and the movies a scan found in it) or zorvel\n"
     "  --ini FILE       Reelix's settings file (default: reelix.ini beside the programs)\n"
     "  --mute           play without sound (also taken when there is no sound device)\n"
     "  --fine           Fine Mode: interpolated colour, smoother edges\n"
     "  -q, --quiet      no status lines\n"
     "with --engine zorvel (one FILE):\n"
     "  --no-smooth      no frame smoothing\n"
     "  --no-prescan     no pre-scan when the stream has no .SIF index\n"
     "  --tmp DIR        folder for a disc stream's copy and index (default: the cache folder)\n",
     run_play},
    {"scan", "[--disc IMAGE] [--ini FILE] [-q] FILE",
     "Data Check: find the movies in a file and store where each begins and ends in reelix.ini",
     "  --ini FILE       Reelix's settings file (default: reelix.ini beside the programs)\n"
     "  -q, --quiet      no progress line\n",
     run_scan},
    {"export", "[--disc IMAGE] [--ini FILE] [--movie N] [--fine] [-y] [-q] FILE OUT.avi",
     "one movie as an AVI file of full frames and PCM sound (Reelix's export)",
     "  --movie N        which movie of FILE, counted from 1 as 'scan' lists them (default 1)\n"
     "  --fine           Fine Mode: interpolated colour\n"
     "  --ini FILE       Reelix's settings file with the scan's results\n"
     "  --codec, --format, --audio  as for convert\n"
     "  -y, --overwrite  replace an existing OUT.avi\n"
     "  -q, --quiet      no summary\n",
     run_export},
    {"still",
     "[--disc IMAGE] [--ini FILE] [--movie N] [--frame N] [--fine] [--format png|bmp] [-y] [-q] FILE OUT|-",
     "one frame of a movie as a picture: PNG or 24-bit BMP by --format or OUT's extension",
     "  --movie N        which movie of FILE, counted from 1 (default 1)\n"
     "  --frame N        which frame, counted from 1 (default 1)\n"
     "  --fine           Fine Mode: interpolated colour\n"
     "  --format F       png or bmp (default: from OUT's extension, else png; - writes to standard output)\n"
     "  -y, --overwrite  replace an existing OUT\n"
     "  -q, --quiet      no summary\n",
     run_still},
    {"index", "[--disc IMAGE] [--tmp DIR] [-q] FILE",
     "load or build (by a pre-scan) a movie's .SIF frame index and print it (Zorvel)",
     "  --tmp DIR        folder for a disc stream's copy and index (default: the cache folder)\n"
     "  -q, --quiet      no progress line\n"
     "The index is written beside FILE, or in the cache folder when FILE's folder is not writable.\n",
     run_index},
};

}  // namespace

// A view of the table itself, not a copy; the table has static storage, so the span stays valid
// for the whole run.
std::span<const CommandHelp> commands() { return kCommands; }

// The match is exact and case-sensitive: "Info" finds nothing. The returned pointer refers to the
// table, so it needs no freeing and stays valid. Callers have to test for null, which is how an
// unknown command shows.
const CommandHelp* find_command(std::string_view name) {
  // The loop variable must stay a reference: the address returned has to be that of the table's
  // row, not of a copy that ends with the loop.
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// The caller picks the stream: main sends this to stdout when help was asked for, and to stderr
// with status 2 when psxmedia was started without arguments.
void print_overview(std::FILE* to) {
  std::fprintf(to,
               "usage: psxmedia COMMAND [ARGS]\n"
               "       psxmedia help COMMAND | COMMAND --help | --version\n\ncommands:\n");
  // Names are padded to nine columns so that the summaries line up. The longest name now,
  // "channels", has eight letters; one of ten or more would push its summary to the right.
  for (const auto& c : kCommands) std::fprintf(to, "  %-9s %s\n", c.name, c.summary);
  // These statuses are a promise to scripts: usage_error returns the 2 and fail the 1. For a
  // signal, Ctrl-C (SIGINT, 2) means 130 and SIGTERM (15) means 143.
  std::fprintf(to,
               "\nOptions may be given anywhere; -- ends them. Errors are one line on stderr;\n"
               "usage errors exit with 2, other failures with 1, a stop by a signal with 128+N.\n");
}

// Joins the command's row with the lines common to several commands, which are kept out of the
// table so that they are worded once.
void print_command_help(const CommandHelp& c, std::FILE* to) {
  // No newline follows the last %s, since the option text ends with its own; an empty one simply
  // leaves the common lines next.
  std::fprintf(to, "usage: psxmedia %s %s\n%s\n\n%s", c.name, c.usage, c.summary, c.options);
  // strcmp gives 0 on a match, so this is true only when the name is none of the three. ls takes
  // the image as its own argument, author makes files instead of reading a movie, and convert has
  // a --disc line in its option text that would otherwise appear twice. Any other command,
  // including a new one, gets the --disc line and the note on inputs, so a new command without
  // --disc must be added to this test.
  const bool reads_streams =
      std::strcmp(c.name, "ls") && std::strcmp(c.name, "author") && std::strcmp(c.name, "convert");
  if (reads_streams) std::fprintf(to, "  --disc IMAGE     read FILE from that disc image or drive\n");
  // Added for every command because main answers -h and --help itself, before the command's run
  // function is called.
  std::fprintf(to, "  -h, --help       this text\n");
  if (reads_streams) std::fprintf(to, "\n%s", kInputs);
}

// Prints and returns but does not exit, so the caller has to return the value for the process to
// end with status 2. main passes an empty command name when the command itself is unknown; no row
// has that name, so the lookup fails and the message is printed without a usage part.
int usage_error(std::string_view command, const std::string& message) {
  const CommandHelp* c = find_command(command);
  if (!c) {
    std::fprintf(stderr, "psxmedia: %s\n", message.c_str());
  } else {
    // For ls this gives "psxmedia: ls: MESSAGE (usage: psxmedia ls IMAGE)", all on one line as
    // print_overview promises for errors.
    std::fprintf(stderr, "psxmedia: %s: %s (usage: psxmedia %s %s)\n", c->name, message.c_str(), c->name,
                 c->usage);
  }
  return 2;
}

}  // namespace psx::cli
