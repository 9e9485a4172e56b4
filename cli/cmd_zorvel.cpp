// Zorvel's core on the command line: index, and the Zorvel variants of frames, audio, play.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "authoring/wav_file.h"
#include "cli/commands.h"
#include "cli/core_input.h"
#include "cli/disc_input.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output_files.h"
#include "cli/playback_control.h"
#include "cli/stream_input.h"
#include "cli/terminal_task_host.h"
#include "cli/wav_output.h"
#include "cli/zorvel_commands.h"
#include "platform/cdrom/drive_table.h"
#include "platform/settings/same_file.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/frame_gatherer.h"
#include "zorvel/core/front_end.h"
#include "zorvel/core/messages.h"
#include "zorvel/core/player.h"
#include "zorvel/core/prescan.h"
#include "zorvel/core/sif_file.h"
#include "zorvel/core/stream_source.h"

namespace psx::cli {
namespace {

namespace cd = platform::cdrom;
namespace zv = zorvel;

// The drives Zorvel looks a disc path up on: the drive table's, or only the disc given
// with --disc (an image, or a drive's device node).
class Discs {
 public:
  // Returns nothing on success, else the error text with `source` in front. A device node is
  // looked up through the live SCSI system and must give an address; another source is mounted as
  // an image in an empty table with no system behind it. On failure own_ stays set to the drives
  // that failed, so callers must stop there and not go on to read.
  std::optional<std::string> use(const std::string& source) {
    cd::DriveTable table;
    if (cd::DriveTable::names_device(source)) {
      table.set(kDrive, source);
      own_ = std::make_unique<cd::SystemDrives>(table, &system_);
      if (!own_->address_of(kDrive))
        return source + ": " +
               (own_->problems().empty() ? "no CD-ROM drive there" : own_->problems().front());
      return std::nullopt;
    }
    own_ = std::make_unique<cd::SystemDrives>(table, nullptr);
    std::string error;
    if (!own_->insert_image_file(kDrive, source, &error)) return source + ": " + error;
    return std::nullopt;
  }
  // The reader keeps a pointer to this object through its lambda, so a Discs must outlive the
  // source or player it is given to. Both users declare it first for that reason.
  zv::AspiCdReader& reader() { return reader_; }

 private:
  static constexpr std::uint8_t kDrive = 25;
  // Declared before own_, which holds a pointer to it in the device case, so that the drives are
  // destroyed while the system still exists.
  cd::SgSystem system_ = cd::SgSystem::linux_system();
  std::unique_ptr<cd::SystemDrives> own_;
  // Declared last: it switches its drive back to 2048-byte blocks before the drives go.
  zv::AspiCdReader reader_{[this]() -> const cd::ScsiManager* {
    // The choice is made when the lambda runs, not when the reader is built: use() can therefore
    // still redirect the reader. With own_ empty (no --disc) the shared system drives answer.
    return own_ ? &own_->manager() : &cd::system_drives().manager();
  }};
};

const char* form_text(zv::SourceForm form) {
  switch (form) {
    case zv::SourceForm::RiffXaFile: return "RIFF/CDXA file";
    case zv::SourceForm::RawXaFile: return "2336-byte sector file";
    case zv::SourceForm::AspiCd: return "file on a CD-ROM";
  }
  return "";
}

// The command line's words for a failed open (the window shows Zorvel's own).
std::optional<std::string> open_stream(zv::StreamSource& source, const std::string& path,
                                       const std::string& shown) {
  // Returns nothing when the source is open. `path` is what the core opens, which may be a link to
  // a memory file; `shown` is the name the user typed, and only that one reaches the message.
  switch (source.open(path)) {
    case zv::OpenError::None: return std::nullopt;
    case zv::OpenError::CannotOpen: return shown + ": cannot be opened";
    case zv::OpenError::NotAStream:
      return shown + ": not a movie stream Zorvel plays (no video sector found)";
    case zv::OpenError::TooShort:
      return shown + ": the stream ends before its picture size and sound are known";
  }
  return shown + ": cannot be opened";
}

// Where Zorvel keeps what it writes for a stream psxmedia hands it through a link: a folder
// of the cache for each stream (by its path, size and time), so an index found there is
// that stream's.
std::filesystem::path index_folder(const std::string& path, const std::optional<std::string>& disc) {
  // File size and time are asked for with an error code, so a source that has none, such as a
  // device node, still gives a key instead of throwing.
  std::error_code ec;
  // The local file is what has a size and time: the image for a disc stream, the stream itself
  // otherwise.
  const std::string local = disc ? *disc : path;
  // The bars keep the fields apart. A plain file leaves the second field empty, while a disc
  // stream puts its path on the disc there, so two streams of one image get two folders. A changed
  // size or time gives another key, and an index made for the earlier content is not picked up.
  std::ostringstream key;
  key << std::filesystem::absolute(local).string() << '|' << (disc ? path : std::string()) << '|'
      << std::filesystem::file_size(local, ec) << '|'
      << std::filesystem::last_write_time(local, ec).time_since_epoch().count();
  // Each byte is xored in before the multiplication, which makes the result depend on the order of
  // the bytes. The product wraps at 64 bits, as unsigned arithmetic defines. Changing either
  // number moves the folders, and indexes already in the cache are no longer found.
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : key.str()) h = (h ^ c) * 1099511628211ull;
  // Sixteen digits and the closing zero. The padding keeps the folder names one length: 255
  // becomes 00000000000000ff.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return cache_folder("index") / hex;
}

// The stream in a form Zorvel's core takes (RIFF/CDXA or 2336-byte sectors). With
// `for_index`, the core's files for it (its .SIF index) go beside the stream when its folder
// is writable, else to the cache.
std::optional<std::string> open_for_zorvel(CoreInput& input, const std::string& path,
                                           const std::optional<std::string>& disc, bool for_index) {
  // Left empty, this tells CoreInput::open to hand over a usable file under its own path, or to
  // put the link to a converted one in a temporary folder.
  std::filesystem::path links;
  if (for_index) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    links = index_folder(path, disc);
    std::unique_ptr<StreamReader> probe;
    // The link folder is dropped only when the core can open the file itself: not on a disc, a
    // known form other than 2352, whole sectors, and a writable folder. In the other cases the
    // core sees a link in the cache, and what it writes beside its input lands there. A failed
    // probe keeps the cache folder and leaves the error to the real opening below.
    if (!disc && open_input(path, disc, probe) == std::nullopt && probe->form() &&
        *probe->form() != SectorForm::Raw2352 && !probe->cut_inside_sector() && folder_writable(folder))
      links.clear();
  }
  // kTakesCut is not in the mask, so a file that ends inside a sector is converted as well.
  return input.open(path, disc, kTakesRiff | kTakes2336, SectorForm::Raw2336, links);
}

// A disc stream's copy is made only where no file of its name is, unless that is the copy
// with its index from an earlier opening.
std::optional<std::string> refuse_disc_copy(const std::string& tmp, const std::string& title) {
  // Failures to create or look at the folder are not reported here; the check then finds no file
  // and lets the opening go on.
  std::error_code ec;
  std::filesystem::create_directories(tmp, ec);
  const std::filesystem::path copy = std::filesystem::path(tmp) / title;
  // The index beside the copy is the sign that the copy came from an earlier opening. A.STR alone
  // in the folder is refused; A.STR together with its index is accepted.
  if (std::filesystem::exists(copy, ec) && !std::filesystem::exists(zv::sif_path_for(copy.string()), ec))
    return copy.string() +
           ": exists; the disc stream's copy is not written over it (--tmp DIR names another folder)";
  return std::nullopt;
}

// A disc path as Zorvel's drive road takes it: with a drive letter.
std::string drive_path(const std::string& path) {
  // The version goes first, then the letter is added if none is there: "MOVIE\A.STR;1" becomes
  // "D:MOVIE\A.STR", and "E:\A.STR;1" becomes "E:\A.STR".
  std::string on_drive = without_version(path);
  if (on_drive.size() >= 2 && on_drive[1] == ':') return on_drive;
  on_drive.insert(0, "D:");
  return on_drive;
}

// A channel count other than 2 is worded as mono.
std::string sound_text(const zv::ProbeResult& p) {
  return std::string(p.channels == 2 ? "stereo " : "mono ") + std::to_string(p.rate) + " Hz";
}

}  // namespace

// Opens the stream by one of two roads, gets its index by loading or scanning, then prints the
// stream's facts and the whole frame table on stdout. Wrong usage ends it before anything is
// opened.
int run_index(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "tmp"}, {"quiet"});
  if (!opts.error().empty()) return usage_error("index", opts.error());
  if (opts.positional().size() != 1) return usage_error("index", "give one FILE");
  const std::string& path = opts.positional()[0];
  const auto disc = opts.value("disc");
  Discs discs;
  zv::StreamSource source(&discs.reader());
  CoreInput input;
  // A disc stream is read by Zorvel's own drive road (copy and index in --tmp or the cache),
  // else through psxmedia's disc reader.
  bool own_disc_road = false;
  // A failed drive lookup ends the command, but a failed open on that drive is not an error yet:
  // the flag stays false and the same path is tried through open_for_zorvel, whose message is the
  // one shown.
  if (disc) {
    if (auto err = discs.use(*disc)) return fail(*err);
    own_disc_road = source.open(drive_path(path)) == zv::OpenError::None;
  }
  if (!own_disc_road) {
    if (auto err = open_for_zorvel(input, path, disc, true)) return fail(*err);
    if (auto err = open_stream(source, input.core_path(), path)) return fail(*err);
  }
  const std::string tmp = opts.value_or("tmp", cache_folder("copies").string());
  // This has to stand before load_or_build_index, which is given the folder for the copy. It
  // applies to the drive road alone, since the other road gives the core a local path or a link.
  if (own_disc_road)
    if (auto err = refuse_disc_copy(tmp, source.title())) return fail(*err);
  TerminalTaskHost scan(nullptr, opts.has("quiet"));
  scan.set_title("pre-scan");
  const zv::IndexOutcome outcome = load_or_build_index(source, {true, tmp}, scan);
  const zv::ProbeResult& p = source.probe();
  std::cout << stream_title(path) << ": " << form_text(source.form()) << ", " << p.width << "x" << p.height
            << ", " << sound_text(p) << "\n";
  // An index that could not be saved still counts as success, because the table is in memory and
  // can be printed. Outcomes not listed end with status 1, after the title line is already out.
  switch (outcome) {
    case zv::IndexOutcome::Loaded: std::cout << "index loaded from " << source.sif_path() << "\n"; break;
    case zv::IndexOutcome::Scanned:
      std::cout << "index built by the pre-scan, written to " << source.sif_path() << "\n";
      break;
    case zv::IndexOutcome::ScannedOnly:
      std::cout << "index built by the pre-scan; " << source.sif_path() << " could not be written\n";
      break;
    default: return fail(path + ": no index");
  }
  if (source.temp_copy_in_use()) std::cout << "sectors copied to " << source.temp_copy_path() << "\n";
  const zv::FrameIndex& index = source.index();
  std::cout << "frames: " << index.frame_count << "\naudio sectors: " << index.audio_sectors
            << "\nframe\tsector\n";
  // Frames are numbered from 1 for the user, while the table counts from 0: table[0] is printed as
  // frame 1.
  for (std::uint32_t i = 0; i < index.frame_count; ++i) std::cout << i + 1 << "\t" << index.table[i] << "\n";
  source.close(false);  // the index (and a disc stream's copy) stays for the next opening
  return 0;
}

// Runs the sectors through one chain: the gatherer collects movie sectors into a frame, the
// decoder draws it into the bitmap, and `view` shows that bitmap to the output. Returns 0 or the
// status from fail.
int zorvel_frames(const std::string& file, const FrameOutput& output, bool fast, bool vzoom,
                  const std::optional<std::string>& disc, bool quiet) {
  // Declared before the source so that it is destroyed after it: the link and the memory file
  // behind core_path() stay in place while the source may read them.
  CoreInput input;
  if (auto err = open_for_zorvel(input, file, disc, false)) return fail(*err);
  zv::StreamSource source;
  if (auto err = open_stream(source, input.core_path(), file)) return fail(*err);
  const zv::PictureGeometry g =
      zv::PictureGeometry::from_size(source.probe().width, source.probe().height, vzoom);
  // Checked before output.prepare() and before the bitmap is created from this size.
  if (g.width == 0 || g.height == 0) return fail(file + ": no picture size in the stream");
  if (auto err = output.prepare()) return fail(*err);

  // One bitmap serves all frames. `view` is a window on its memory, so it is made after create()
  // and shows whichever frame was decoded last; each frame must be written before the next is
  // decoded.
  zv::WindowBitmap bitmap;
  bitmap.create(g);
  zv::BitmapTarget target(bitmap);
  const zv::FrameDecoder decoder(fast ? zv::DecoderKind::Mmx : zv::DecoderKind::Integer);
  zv::FrameGatherer gatherer;
  std::array<std::uint8_t, zv::kFrameDataSize> data;
  // The shown part is the top-left w x shown height of the bottom-up bitmap.
  const std::size_t rows_below = static_cast<std::size_t>(bitmap.height() - g.shown_height());
  const platform::PictureView view{bitmap.bytes().subspan(rows_below * bitmap.stride()),
                                   g.width,
                                   g.shown_height(),
                                   bitmap.stride(),
                                   platform::PixelLayout::Bgr24,
                                   platform::RowOrder::BottomUp};
  // `number` counts complete frames in the stream, `written` those that went out. With output from
  // frame 10, the first nine raise `number` alone.
  std::uint64_t number = 0, written = 0;
  ProgressLine progress("frames", quiet);
  // The range is tested for the coming frame before another header is read, so the loop does not
  // run to the end of the stream after the last wanted frame. Each header must be followed by
  // reading or skipping its body, or the next header would be read from the wrong place.
  while (!output.done(number + 1) && source.read_sector_header() != 0) {
    const XaSubheader s = source.subheader();
    if (zv::kind_of(s) != zv::SectorKind::Movie) {
      source.skip_body();
    } else {
      source.read_movie_body(data);
      // `number` goes up only when add() reports a complete frame, as the right side is not
      // evaluated otherwise. Unwanted frames are gathered and counted but not decoded.
      if (gatherer.add(source.movie_header(), data) && output.wanted(++number)) {
        zv::decode_frame(decoder, gatherer.frame(), g, target);
        if (auto err = output.write(number, view)) {
          progress.end();
          return fail(*err);
        }
        ++written;
        progress.show(std::to_string(written) + " written, frame " + std::to_string(number));
      }
    }
    // Tested after the body is handled, so the sector that carries the end mark still adds its
    // data.
    if (zv::ends_stream(s)) break;
  }
  progress.end();
  // Two different failures: no frame was ever completed, or frames exist but the wanted range
  // starts past the last one.
  if (number == 0) return fail(file + ": no complete frame in the stream");
  if (written == 0)
    return fail(file + ": the movie has " + std::to_string(number) + " frames, none from frame " +
                std::to_string(output.start));
  if (quiet) return 0;
  std::cout << written << " frames (" << g.width << "x" << g.shown_height()
            << (g.line_doubling ? ", lines doubled" : "") << ") by Zorvel's "
            << (fast ? "fast decoder (" + std::string(decoder.kernels().name) + ")" : "integer decoder")
            << " written to " << output.dir.string() << "\n";
  return 0;
}

// Writes the stream's audio sectors, decoded in stream order, as one WAV file or to standard
// output when `wav` is "-".
int zorvel_audio(const std::string& file, const std::string& wav, const std::optional<std::string>& disc) {
  CoreInput input;
  if (auto err = open_for_zorvel(input, file, disc, false)) return fail(*err);
  zv::StreamSource source;
  if (auto err = open_stream(source, input.core_path(), file)) return fail(*err);
  // Must come before write_wav_output, so that the output cannot replace the stream being read.
  if (platform::is_input(wav, {file})) return fail(wav + " is one of the inputs");
  const zv::ProbeResult& p = source.probe();
  std::uint64_t sectors = 0, samples = 0;
  const int status = write_wav_output(wav, [&](WavSink& out) -> std::optional<std::string> {
    out.set_format(static_cast<int>(p.rate), p.channels);
    // One history for the whole run, outside the loop: XA ADPCM predicts each sample from earlier
    // ones, so starting afresh at each sector would distort the sound at the joins.
    xa::zorvel::SoundHistory history;
    std::array<std::uint8_t, xa::kSoundGroupsSize> groups;
    std::array<std::int16_t, xa::kSamplesPerSector> decoded;
    while (source.read_sector_header() != 0) {
      const XaSubheader s = source.subheader();
      if (zv::kind_of(s) == zv::SectorKind::Audio) {
        source.read_audio_body(groups);
        xa::zorvel::decode_audio_sector(groups, p.channels, history, decoded);
        out.append(decoded);
        ++sectors;
      } else {
        source.skip_body();
      }
      if (zv::ends_stream(s)) break;
    }
    // Returning text makes the write fail, so a stream without sound does not count as a finished
    // WAV.
    if (sectors == 0) return file + ": no audio sector in the stream";
    samples = out.samples();
    return std::nullopt;
  });
  // The count covers all channels together and is divided for the summary: 44100 stereo values are
  // reported as 22050 samples. With "-" the summary goes to stderr, which keeps text out of the
  // sound on stdout.
  if (status != 0) return status;
  (wav == "-" ? std::cerr : std::cout)
      << sectors << " audio sectors by Zorvel's decoder: " << samples / std::max<std::uint64_t>(1, p.channels)
      << " samples, " << sound_text(p) << ", written to " << (wav == "-" ? "standard output" : wav) << "\n";
  return 0;
}

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
  // The size test comes first, as the subtraction would wrap for a text shorter than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The terminal as Zorvel's window: notices on stderr in the command line's words (a failed
// open is reported by zorvel_play from its error value), the pre-scan's progress line, the
// end of a run noted for the waiting main thread.
class TerminalFrontEnd final : public zv::FrontEnd {
 public:
  explicit TerminalFrontEnd(bool quiet) : scan_(StopScope::flag(), quiet) { scan_.set_title("pre-scan"); }
  void notify(const platform::Notice& notice) override {
    const std::string& t = notice.text;
    // The messages built with an empty name serve as tails, so the test matches whatever file name
    // stands before them. Without it a failed open would be reported twice.
    if (ends_with(t, zv::open_failed_message("")) || ends_with(t, zv::not_a_stream_message(""))) return;
    if (t == zv::kWaveOpenFailed) {
      std::fprintf(stderr, "psxmedia: the sound device cannot be opened\n");
      return;
    }
    std::fprintf(stderr, "psxmedia: %s\n", t.c_str());
  }
  platform::TaskHost& task_host() override { return scan_; }
  void run_ended(bool end_of_stream) override {
    // Stored before ended_, and this order matters: a thread that sees ended() true is then sure
    // to see the matching end_of_stream_, although that field is not atomic. end_of_stream()
    // should be read only after ended().
    end_of_stream_ = end_of_stream;
    ended_.store(true);
  }
  bool ended() const { return ended_.load(); }
  bool end_of_stream() const { return end_of_stream_; }

 private:
  TerminalTaskHost scan_;
  std::atomic<bool> ended_{false};
  bool end_of_stream_ = false;
};

const char* open_error_words(zv::OpenError e) {
  switch (e) {
    case zv::OpenError::NotAStream: return "not a movie stream Zorvel plays (no video sector found)";
    case zv::OpenError::TooShort: return "the stream ends before its picture size and sound are known";
    default: return "cannot be opened";
  }
}

}  // namespace

// Starts the player, then waits on this thread until the run ends or the user stops it, and prints
// what was played. Status is 0 at the end of the stream, 1 on failure, and the stop scope's own
// after a stop.
int zorvel_play(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "tmp"}, {"mute", "no-smooth", "no-prescan", "quiet"});
  if (!opts.error().empty()) return usage_error("play", opts.error());
  if (opts.positional().size() != 1) return usage_error("play", "--engine zorvel plays one FILE");
  const std::string& path = opts.positional()[0];
  const auto disc = opts.value("disc");
  Discs discs;
  if (disc)
    if (auto err = discs.use(*disc)) return fail(*err);

  zv::ZorvelSettings settings;
  settings.smooth = !opts.has("no-smooth");
  settings.prescan = !opts.has("no-prescan");
  settings.tmp_path = opts.value_or("tmp", cache_folder("copies").string());
  std::error_code ec;
  std::filesystem::create_directories(settings.tmp_path, ec);
  // Made before the view, whose pre-scan host takes the stop flag, and before the opening, which
  // may already run a long pre-scan.
  StopScope stop(true);
  TerminalFrontEnd view(opts.has("quiet"));
  zv::Player player(view, player_wave_opener(opts.has("mute")), &discs.reader(),
                    zv::select_decoder(zv::detect_cpu_features()), settings);
  // A disc stream by Zorvel's own drive road, else (and for anything it cannot open there)
  // through psxmedia's readers.
  CoreInput input;
  // Starting as a failure sends a plain file, for which the disc block is skipped, straight to the
  // second opening.
  zv::OpenError opened = zv::OpenError::CannotOpen;
  // What the opening's pre-scan writes is said, as everything psxmedia writes unasked.
  const auto index_before = [&](const std::string& core_path) {
    return std::filesystem::exists(zv::sif_path_for(disc && core_path == drive_path(path)
                                                        ? settings.tmp_path + "/" + stream_title(path)
                                                        : core_path),
                                   ec);
  };
  bool had_index = false;
  if (disc) {
    // Refused before player.open, since the opening itself may copy the disc stream into this
    // folder.
    if (auto err = refuse_disc_copy(settings.tmp_path, stream_title(path))) return fail(*err);
    had_index = index_before(drive_path(path));
    opened = player.open(drive_path(path));
  }
  if (opened != zv::OpenError::None) {
    if (auto err = open_for_zorvel(input, path, disc, true)) return fail(*err);
    // Asked again for the new path, because the answer for the drive road concerns another folder.
    had_index = index_before(input.core_path());
    opened = player.open(input.core_path());
  }
  if (opened != zv::OpenError::None) return fail(path + ": " + open_error_words(opened));
  if (!had_index && std::filesystem::exists(player.source().sif_path(), ec))
    std::fprintf(stderr, "psxmedia: index written to %s\n", player.source().sif_path().c_str());
  if (player.source().temp_copy_in_use())
    std::fprintf(stderr, "psxmedia: sectors copied to %s\n", player.source().temp_copy_path().c_str());
  if (!opts.has("quiet")) {
    const zv::ProbeResult& p = player.source().probe();
    std::printf("playing %s: %dx%d, %s\n", stream_title(path).c_str(), p.width, p.height,
                sound_text(p).c_str());
    std::fflush(stdout);
  }

  // The clock starts after the opening, so pre-scan time is not in the seconds shown. The wait
  // looks every 20 ms, which is how late an end or a stop may be noticed.
  const auto started = std::chrono::steady_clock::now();
  while (!view.ended() && !stop.requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Both results are taken before close(). A run that ended by itself counts as ended even if a
  // stop was asked for in the same moment.
  const bool stopped = !view.ended();
  const bool failed = view.ended() && !view.end_of_stream();
  player.close();
  if (failed) return fail(path + ": playback ended before the end of the stream");

  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const zv::PlaybackStats stats = player.engine().stats();
  const std::uint32_t dropped = player.engine().dropped_frames();
  std::printf("%s: %u frames shown, %u dropped, %u audio sectors, %.1f s%s\n", stream_title(path).c_str(),
              stats.frames_shown, dropped, stats.audio_sectors, seconds, stopped ? " (stopped)" : "");
  return stopped ? stop.exit_status() : 0;
}

}  // namespace psx::cli
