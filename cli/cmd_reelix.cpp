// psxmedia play / scan / export / still: Reelix's media engine on the command line.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/disc_input.h"
#include "cli/options.h"
#include "cli/terminal_task_host.h"
#include "cli/zorvel_commands.h"
#include "platform/settings/same_file.h"
#include "platform/settings/user_folders.h"
#include "platform/audio/capture_wave_out.h"
#include "platform/audio/sdl_wave_out.h"
#include "reelix/engine/add_source.h"
#include "reelix/engine/movie_export.h"
#include "reelix/engine/movie_search.h"
#include "reelix/engine/playback_engine.h"

namespace psx::cli {
namespace {

// The settings file that keeps the movie search's results: --ini, else
// $XDG_CONFIG_HOME/psxmedia/reelix.ini (~/.config when unset).
std::filesystem::path settings_path(const Options& opts) {
  if (auto v = opts.value("ini")) return *v;
  const std::filesystem::path folder = platform::user_config_folder();
  return (folder.empty() ? std::filesystem::path(".") : folder) / "reelix.ini";
}

std::atomic<bool> g_reelix_interrupted{false};
extern "C" void on_reelix_interrupt(int) { g_reelix_interrupted.store(true); }

// While it lives, Ctrl-C (and SIGTERM) cancel the long work instead of ending the program.
class InterruptScope {
 public:
  InterruptScope() {
    g_reelix_interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = on_reelix_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~InterruptScope() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// The engine's view of the terminal: status texts as lines, messages on stderr, long work
// behind a progress line.
class TerminalShell : public reelix::FrontEnd {
 public:
  explicit TerminalShell(bool verbose) : verbose_(verbose) {}
  reelix::PlaybackEngine* engine = nullptr;
  bool close_requested = false;
  int movies = 0;

  void movie_opened(const std::string& path) override {
    ++movies;
    if (!verbose_ || !engine) return;
    const reelix::MovieSource& s = engine->source();
    std::string sound = "no sound";
    if (s.has_audio())
      sound = "sound " + std::to_string(s.wave_format().samples_per_second) + " Hz " +
              (s.wave_format().channels == 2 ? "stereo" : "mono");
    const std::string frames = s.frame_count() ? std::to_string(s.frame_count()) + " frames" : "frame count unknown";
    std::printf("playing %s: %dx%d, %s at %.2f fps, %s\n", path.c_str(), engine->picture_header().width,
                engine->picture_header().height, frames.c_str(),
                static_cast<double>(engine->rate_numerator() / engine->rate_denominator()), sound.c_str());
    std::fflush(stdout);
  }
  void set_status(int pane, const std::string& text) override {
    if (pane == 2) total_ = text;
    if (!verbose_) return;
    if (pane == 0) std::printf("%s\n", text.c_str());
    if (pane == 1 && engine && engine->playing()) std::printf("%s / %s\n", text.c_str(), total_.c_str());
    std::fflush(stdout);
  }
  void notify(const platform::Notice& notice) override {
    std::fprintf(stderr, "psxmedia: %s\n", notice.text.c_str());
  }
  void request_close() override { close_requested = true; }
  platform::TaskHost& task_host() override { return tasks_; }

 private:
  bool verbose_;
  std::string total_;
  TerminalTaskHost tasks_{&g_reelix_interrupted};
};

// The movie or movies one FILE argument stands for, and where raw CD reads go.
struct Input {
  std::unique_ptr<DiscSession> disc;
  reelix::CdFileFactory cd_files;
  std::optional<std::string> error;
};

Input open_input(const Options& opts) {
  Input in;
  if (auto disc = opts.value("disc")) {
    if (auto err = DiscSession::open(*disc, in.disc)) {
      in.error = *err;
      return in;
    }
    in.cd_files = reelix::raw_cd_files(in.disc->aspi());
  }
  return in;
}

// Whole files on a disc; local files with the movies a search found in them, if any.
void add_entries(reelix::Playlist& playlist, const std::string& path, const Input& in,
                 const platform::IniFile& ini) {
  if (in.disc)
    playlist.push_back({0, 0, path});
  else
    reelix::add_source(playlist, path, &ini);
}

reelix::PlaybackOptions engine_options(const Input& in) {
  reelix::PlaybackOptions o;
  o.cd_files = in.cd_files;
  o.mmx = reelix::detect_cpu_features().mmx;
  return o;
}

// SDL's output, or the capture sink (sound consumed in real time, kept nowhere useful)
// when there is no device or --mute asks for silence.
platform::WaveOpener wave_opener(bool mute) {
  // Played sound is dropped, never kept: a long movie must not grow the process.
  const platform::WaveOpener silent = platform::CaptureWaveOut::discarding_opener();
  if (mute) return silent;
  return [silent, warned = false](const platform::PcmFormat& f, platform::WaveDoneCallback done) mutable {
    platform::WaveOpenResult r = platform::open_sdl_wave_out(f, done);
    if (r.result == platform::WaveResult::ok) return r;
    if (!warned) std::fprintf(stderr, "psxmedia: no sound device (%s); playing silently\n", r.detail.c_str());
    warned = true;
    return silent(f, std::move(done));
  };
}

// Opens entry --movie N (default 0) of FILE in an engine for a still or an export.
struct OneMovie {
  Input in;
  TerminalShell shell{false};
  std::unique_ptr<reelix::PlaybackEngine> engine;
};

std::optional<std::string> open_one(const Options& opts, const std::string& path, long long movie, OneMovie& m) {
  m.in = open_input(opts);
  if (m.in.error) return m.in.error;
  const platform::IniFile ini(settings_path(opts));
  m.engine = std::make_unique<reelix::PlaybackEngine>(m.shell, engine_options(m.in));
  m.engine->pipeline().flags.fine = opts.has("fine");
  add_entries(m.engine->playlist(), path, m.in, ini);
  if (m.engine->playlist().empty()) return path + ": cannot open the file";
  if (movie >= static_cast<long long>(m.engine->playlist().size()))
    return path + ": has " + std::to_string(m.engine->playlist().size()) + " movie(s), no movie " + std::to_string(movie);
  if (!m.engine->open_entry(static_cast<int>(movie))) return path + ": no movie could be opened";
  return std::nullopt;
}

}  // namespace

int run_play(int argc, char** argv) {
  // "--engine zorvel" hands the rest to Zorvel's player; "--engine reelix" is the default.
  for (int i = 0; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "--engine") continue;
    const std::string engine = argv[i + 1];
    std::vector<char*> rest(argv, argv + i);
    rest.insert(rest.end(), argv + i + 2, argv + argc);
    if (engine == "zorvel") return zorvel_play(static_cast<int>(rest.size()), rest.data());
    if (engine != "reelix") return fail("--engine must be reelix or zorvel");
    return run_play(static_cast<int>(rest.size()), rest.data());
  }
  Options opts(argc, argv, {"disc", "ini"}, {"mute", "fine", "quiet"});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().empty()) return fail("usage: psxmedia play [--disc IMAGE] [--ini FILE] [--mute] [--fine] FILE...");
  Input in = open_input(opts);
  if (in.error) return fail(*in.error);
  const platform::IniFile ini(settings_path(opts));

  TerminalShell shell(!opts.has("quiet"));
  reelix::PlaybackOptions o = engine_options(in);
  o.wave_opener = wave_opener(opts.has("mute"));
  reelix::PlaybackEngine engine(shell, std::move(o));
  shell.engine = &engine;
  engine.pipeline().flags.fine = opts.has("fine");
  for (const std::string& path : opts.positional()) {
    const std::size_t before = engine.playlist().size();
    add_entries(engine.playlist(), path, in, ini);
    if (engine.playlist().size() == before) std::fprintf(stderr, "psxmedia: %s: cannot open the file\n", path.c_str());
  }
  if (engine.playlist().empty()) return fail("nothing to play");
  // As with the flags "play" and "close": every entry plays, then the program ends.
  engine.auto_play = true;
  engine.close_at_end = true;
  // The engine says when it has work again: sleep until then (a millisecond when only a
  // command could give it any, so that the checks below run).
  int too_short = 0;
  while (!shell.close_requested && !engine.playlist().empty()) {
    engine.idle(false);
    std::this_thread::sleep_for(engine.next_due().value_or(std::chrono::milliseconds(1)));
    if (!engine.loaded() && engine.current_index() >= static_cast<int>(engine.playlist().size())) break;
    // Play refuses a movie with fewer than 10 frames to show and stops instead, clearing
    // the flags; a window would wait for the user here, the command line goes on.
    if (engine.loaded() && !engine.playing() && !engine.auto_play) {
      std::fprintf(stderr, "psxmedia: %s: too short to play (fewer than 10 frames)\n",
                   engine.playlist()[static_cast<std::size_t>(engine.current_index())].path.c_str());
      ++too_short;
      if (engine.current_index() + 1 >= static_cast<int>(engine.playlist().size())) break;
      engine.auto_play = true;
      engine.close_at_end = true;
      engine.next_entry();
    }
  }
  if (shell.movies == 0) return fail("no movie could be opened");
  if (shell.movies == too_short) return 1;  // each one said why
  std::printf("%d movie(s) played\n", shell.movies - too_short);
  return 0;
}

int run_scan(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "ini"}, {});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 1) return fail("usage: psxmedia scan [--disc IMAGE] [--ini FILE] FILE");
  const std::string& path = opts.positional()[0];
  Input in = open_input(opts);
  if (in.error) return fail(*in.error);
  std::optional<reelix::MovieScan> scan;
  const InterruptScope interrupts;
  TerminalTaskHost host(&g_reelix_interrupted);
  const platform::TaskEnd end = host.run(
      {.title = reelix::kDataCheckTitle, .text = "", .cancellable = true}, [&](platform::TaskProgress& progress) {
        reelix::SearchProgress observer(progress);
        scan = reelix::scan_movies(path, in.cd_files, &observer);
      });
  if (end == platform::TaskEnd::Cancelled) return fail(path + ": search interrupted, nothing stored");
  if (!scan) return fail(path + ": cannot open the file" + (in.disc ? "" : " (or find it on the disc)"));
  if (scan->movies.empty()) return fail(path + ": no movie found in " + std::to_string(scan->sectors) + " sectors");
  for (std::size_t j = 0; j < scan->movies.size(); ++j)
    std::printf("movie %zu: sectors %u to %u\n", j + 1, scan->movies[j].top, scan->movies[j].end);

  const std::filesystem::path ini_path = settings_path(opts);
  std::error_code ec;
  if (ini_path.has_parent_path()) std::filesystem::create_directories(ini_path.parent_path(), ec);
  platform::IniFile ini(ini_path);
  if (reelix::store_movies(ini, *scan) != platform::IniWriteResult::Ok)
    return fail(ini_path.string() + ": cannot store the results (" + ini.last_error().message() + ")");
  std::printf("%zu movie(s) stored in %s under %s\n", scan->movies.size(), ini_path.string().c_str(),
              reelix::file_data_count_key(scan->name, scan->length).c_str());
  return 0;
}

int run_export(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "ini", "movie"}, {"fine"});
  const long long movie = opts.number("movie", 0, 0, 255);
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 2)
    return fail("usage: psxmedia export [--disc IMAGE] [--ini FILE] [--movie N] [--fine] FILE OUT.avi");
  const std::string& path = opts.positional()[0];
  const std::string& out = opts.positional()[1];
  OneMovie m;
  if (auto err = open_one(opts, path, movie, m)) return fail(*err);
  if (platform::is_input(out, {path})) return fail(out + " is one of the inputs");
  const InterruptScope interrupts;
  const reelix::AviExportReport report = reelix::export_avi(*m.engine, out, platform::CompressorChoice{});
  switch (report.result) {
    case reelix::ExportResult::kOk: break;
    case reelix::ExportResult::kCancelled:
      std::fprintf(stderr, "psxmedia: stopped; %s holds %u frames\n", out.c_str(), report.frames);
      return 130;
    case reelix::ExportResult::kCodecRefused: return fail(reelix::kCodecRefusedMessage);
    case reelix::ExportResult::kNoFrame: return fail(path + ": no complete frame in the movie");
    case reelix::ExportResult::kNotReady:
    case reelix::ExportResult::kFileFailed: return fail(out + ": cannot write the AVI file");
  }
  std::printf("%u frames and %llu sound samples written to %s\n", report.frames,
              static_cast<unsigned long long>(report.audio_samples), out.c_str());
  return 0;
}

int run_still(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "ini", "movie", "frame"}, {"fine"});
  const long long movie = opts.number("movie", 0, 0, 255);
  const long long frame = opts.number("frame", 0, 0, 0xFFFFFFFFll);
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 2)
    return fail("usage: psxmedia still [--disc IMAGE] [--ini FILE] [--movie N] [--frame N] [--fine] FILE OUT.bmp");
  const std::string& path = opts.positional()[0];
  const std::string& out = opts.positional()[1];
  OneMovie m;
  if (auto err = open_one(opts, path, movie, m)) return fail(*err);
  if (platform::is_input(out, {path})) return fail(out + " is one of the inputs");
  const std::uint32_t count = m.engine->frame_count();
  if (count != 0 && frame >= count)
    return fail(path + ": has " + std::to_string(count) + " frames, no frame " + std::to_string(frame));
  if (frame > 0) m.engine->seek(static_cast<std::uint32_t>(frame));
  const reelix::ExportResult saved = reelix::save_bmp(*m.engine, out);
  if (saved == reelix::ExportResult::kNoFrame) return fail(path + ": no complete frame in the movie");
  if (saved != reelix::ExportResult::kOk) return fail(out + ": cannot write the picture");
  std::printf("frame %u of %s (%dx%d) written to %s\n", m.engine->frames_shown(), path.c_str(),
              m.engine->picture_header().width, m.engine->picture_header().height, out.c_str());
  return 0;
}

}  // namespace psx::cli
