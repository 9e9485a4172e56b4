// Zorvel's core on the command line: index, and the Zorvel variants of frames, audio, play.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "authoring/wav_file.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/terminal_task_host.h"
#include "cli/zorvel_commands.h"
#include "platform/audio/capture_wave_out.h"
#include "platform/audio/sdl_wave_out.h"
#include "platform/cdrom/drive_table.h"
#include "platform/image/bmp.h"
#include "platform/settings/same_file.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/frame_gatherer.h"
#include "zorvel/core/front_end.h"
#include "zorvel/core/messages.h"
#include "zorvel/core/player.h"
#include "zorvel/core/prescan.h"
#include "zorvel/core/stream_source.h"

namespace psx::cli {
namespace {

namespace cd = platform::cdrom;
namespace zv = zorvel;

// The drives Zorvel looks a disc path up on: the drive table's, or only the disc given
// with --disc (an image, or a drive's device node).
class Discs {
 public:
  std::optional<std::string> use(const std::string& source) {
    cd::DriveTable table;
    if (cd::DriveTable::names_device(source)) {
      table.set(kDrive, source);
      own_ = std::make_unique<cd::SystemDrives>(table, &system_);
      if (!own_->address_of(kDrive))
        return source + ": " + (own_->problems().empty() ? "no CD-ROM drive there" : own_->problems().front());
      return std::nullopt;
    }
    own_ = std::make_unique<cd::SystemDrives>(table, nullptr);
    std::string error;
    if (!own_->insert_image_file(kDrive, source, &error)) return source + ": " + error;
    return std::nullopt;
  }
  zv::AspiCdReader& reader() { return reader_; }

 private:
  static constexpr std::uint8_t kDrive = 25;
  cd::SgSystem system_ = cd::SgSystem::linux_system();
  std::unique_ptr<cd::SystemDrives> own_;
  // Declared last: it switches its drive back to 2048-byte blocks before the drives go.
  zv::AspiCdReader reader_{[this]() -> const cd::ScsiManager* {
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

// Zorvel's own message for a failed open, or a line of ours when Zorvel shows none.
std::optional<std::string> open_stream(zv::StreamSource& source, const std::string& path) {
  const zv::OpenError e = source.open(path);
  if (e == zv::OpenError::None) return std::nullopt;
  if (e == zv::OpenError::TooShort) return path + ": the stream ends before its picture size and sound are known";
  return zv::open_error_message(e, path);
}

std::string sound_text(const zv::ProbeResult& p) {
  return std::string(p.channels == 2 ? "stereo " : "mono ") + std::to_string(p.rate) + " Hz";
}

}  // namespace

int run_index(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "tmp"}, {});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 1) return fail("usage: psxmedia index [--disc IMAGE] [--tmp DIR] FILE");
  const std::string& path = opts.positional()[0];
  Discs discs;
  if (auto disc = opts.value("disc"))
    if (auto err = discs.use(*disc)) return fail(*err);
  zv::StreamSource source(&discs.reader());
  if (auto err = open_stream(source, path)) return fail(*err);
  TerminalTaskHost scan;
  const zv::IndexOutcome outcome = load_or_build_index(source, {true, opts.value_or("tmp", ".")}, scan);
  const zv::ProbeResult& p = source.probe();
  std::cout << source.title() << ": " << form_text(source.form()) << ", " << p.width << "x" << p.height << ", "
            << sound_text(p) << "\n";
  switch (outcome) {
    case zv::IndexOutcome::Loaded: std::cout << "index loaded from " << source.sif_path() << "\n"; break;
    case zv::IndexOutcome::Scanned: std::cout << "index built by the pre-scan, written to " << source.sif_path() << "\n"; break;
    case zv::IndexOutcome::ScannedOnly:
      std::cout << "index built by the pre-scan; " << source.sif_path() << " could not be written\n";
      break;
    default: return fail(path + ": no index");
  }
  if (source.temp_copy_in_use()) std::cout << "sectors copied to " << source.temp_copy_path() << "\n";
  const zv::FrameIndex& index = source.index();
  std::cout << "frames: " << index.frame_count << "\naudio sectors: " << index.audio_sectors << "\nframe\tsector\n";
  for (std::uint32_t i = 0; i < index.frame_count; ++i) std::cout << i << "\t" << index.table[i] << "\n";
  source.close(false);  // the index (and a disc stream's copy) stays for the next opening
  return 0;
}

int zorvel_frames(const std::string& file, const std::string& dir, bool fast, bool vzoom) {
  Discs discs;
  zv::StreamSource source(&discs.reader());
  if (auto err = open_stream(source, file)) return fail(*err);
  const zv::PictureGeometry g = zv::PictureGeometry::from_size(source.probe().width, source.probe().height, vzoom);
  if (g.width == 0 || g.height == 0) return fail(file + ": no picture size in the stream");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(dir + ": cannot create the folder: " + ec.message());

  zv::WindowBitmap bitmap;
  bitmap.create(g);
  zv::BitmapTarget target(bitmap);
  const zv::FrameDecoder decoder(fast ? zv::DecoderKind::Mmx : zv::DecoderKind::Integer);
  zv::FrameGatherer gatherer;
  std::array<std::uint8_t, zv::kFrameDataSize> data;
  // The shown part is the top-left w x shown height of the bottom-up bitmap.
  const std::size_t rows_below = static_cast<std::size_t>(bitmap.height() - g.shown_height());
  const platform::PictureView view{bitmap.bytes().subspan(rows_below * bitmap.stride()), g.width, g.shown_height(),
                                   bitmap.stride(), platform::PixelLayout::Bgr24, platform::RowOrder::BottomUp};
  int written = 0;
  while (source.read_sector_header() != 0) {
    const XaSubheader s = source.subheader();
    if (zv::kind_of(s) != zv::SectorKind::Movie) {
      source.skip_body();
    } else {
      source.read_movie_body(data);
      if (gatherer.add(source.movie_header(), data)) {
        zv::decode_frame(decoder, gatherer.frame(), g, target);
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.bmp", ++written);
        const std::filesystem::path out = std::filesystem::path(dir) / name;
        if (platform::write_bmp24(out, view) != platform::BmpWriteResult::Ok)
          return fail(out.string() + ": cannot write the picture");
      }
    }
    if (zv::ends_stream(s)) break;
  }
  if (written == 0) return fail(file + ": no complete frame in the stream");
  std::cout << written << " frames (" << g.width << "x" << g.shown_height() << (g.line_doubling ? ", lines doubled" : "")
            << ") by Zorvel's " << (fast ? "fast decoder (" + std::string(decoder.kernels().name) + ")" : "integer decoder")
            << " written to " << dir << "\n";
  return 0;
}

int zorvel_audio(const std::string& file, const std::string& wav) {
  Discs discs;
  zv::StreamSource source(&discs.reader());
  if (auto err = open_stream(source, file)) return fail(*err);
  if (platform::is_input(wav, {file})) return fail(wav + " is one of the inputs");
  const zv::ProbeResult& p = source.probe();
  authoring::PcmAudio pcm;
  pcm.sample_rate = static_cast<int>(p.rate);
  pcm.channels = p.channels;
  xa::zorvel::SoundHistory history;
  std::array<std::uint8_t, xa::kSoundGroupsSize> groups;
  std::array<std::int16_t, xa::kSamplesPerSector> out;
  std::uint64_t sectors = 0;
  while (source.read_sector_header() != 0) {
    const XaSubheader s = source.subheader();
    if (zv::kind_of(s) == zv::SectorKind::Audio) {
      source.read_audio_body(groups);
      xa::zorvel::decode_audio_sector(groups, p.channels, history, out);
      pcm.samples.insert(pcm.samples.end(), out.begin(), out.end());
      ++sectors;
    } else {
      source.skip_body();
    }
    if (zv::ends_stream(s)) break;
  }
  if (sectors == 0) return fail(file + ": no audio sector in the stream");
  if (const auto err = authoring::write_wav(wav, pcm); err != authoring::WriteError::None)
    return fail(wav + ": " + authoring::write_error_text(err));
  std::cout << sectors << " audio sectors by Zorvel's decoder: " << pcm.frames() << " samples, " << sound_text(p)
            << ", written to " << wav << "\n";
  return 0;
}

namespace {

std::atomic<bool> g_interrupted{false};
extern "C" void on_interrupt(int) { g_interrupted.store(true); }

// The terminal as Zorvel's window: notices on stderr, the pre-scan's progress line, the
// end of a run noted for main.
class TerminalFrontEnd final : public zv::FrontEnd {
 public:
  void notify(const platform::Notice& notice) override {
    std::fprintf(stderr, "%s: %s\n", notice.caption.c_str(), notice.text.c_str());
  }
  platform::TaskHost& task_host() override { return scan_; }
  void run_ended(bool end_of_stream) override {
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

}  // namespace

int zorvel_play(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "tmp"}, {"mute", "no-smooth", "no-prescan"});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 1)
    return fail("usage: psxmedia play --engine zorvel [--disc IMAGE] [--mute] [--no-smooth] [--no-prescan] [--tmp DIR] FILE");
  const std::string& path = opts.positional()[0];
  Discs discs;
  if (auto disc = opts.value("disc"))
    if (auto err = discs.use(*disc)) return fail(*err);

  zv::ZorvelSettings settings;
  settings.smooth = !opts.has("no-smooth");
  settings.prescan = !opts.has("no-prescan");
  settings.tmp_path = opts.value_or("tmp", std::filesystem::temp_directory_path().string());
  const platform::WaveOpener opener =
      opts.has("mute") ? platform::CaptureWaveOut::discarding_opener() : platform::sdl_wave_opener();
  TerminalFrontEnd view;
  zv::Player player(view, opener, &discs.reader(), zv::select_decoder(zv::detect_cpu_features()), settings);
  if (player.open(path) != zv::OpenError::None) return 1;  // the view has said why

  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigaction(SIGINT, &action, nullptr);
  const auto started = std::chrono::steady_clock::now();
  while (!view.ended() && !g_interrupted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool failed = view.ended() && !view.end_of_stream();  // only a wave device that did not open ends so
  player.close();
  signal(SIGINT, SIG_DFL);
  if (failed) return 1;

  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const zv::PlaybackStats stats = player.engine().stats();
  const std::uint32_t dropped = player.engine().dropped_frames();
  std::printf("%s: %u frames shown, %u dropped, %u audio sectors, %.1f s%s\n", player.source().title().c_str(),
              stats.frames_shown, dropped, stats.audio_sectors, seconds, g_interrupted.load() ? " (interrupted)" : "");
  return g_interrupted.load() ? 130 : 0;
}

}  // namespace psx::cli
