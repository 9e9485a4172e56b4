// psxmedia play / scan / export / still: Reelix's media engine on the command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/core_input.h"
#include "cli/disc_input.h"
#include "cli/frame_output.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output_choice.h"
#include "cli/output_files.h"
#include "cli/playback_control.h"
#include "cli/stream_survey.h"
#include "cli/terminal_task_host.h"
#include "cli/zorvel_commands.h"
#include "platform/settings/same_file.h"
#include "reelix/engine/add_source.h"
#include "reelix/engine/movie_export.h"
#include "reelix/engine/movie_search.h"
#include "reelix/engine/playback_engine.h"

namespace psx::cli {
namespace {

// The settings file that keeps the movie search's results: --ini, else the Reelix
// program's own (reelix.ini beside the programs).
std::filesystem::path settings_path(const Options& opts) {
  if (auto v = opts.value("ini")) return *v;
  return reelix_settings_path();
}

// The engine's view of the terminal: status texts as lines, messages on stderr, long work
// behind a progress line.
class TerminalShell : public reelix::FrontEnd {
 public:
  explicit TerminalShell(bool verbose) : verbose_(verbose) {}
  // Not owned. The engine takes the shell in its constructor, so this can be set only afterwards,
  // and it stays null for stills and exports; the callbacks test it before use.
  reelix::PlaybackEngine* engine = nullptr;
  // Only noted here; run_play looks at it on each turn of its loop.
  bool close_requested = false;
  int movies = 0;

  void movie_opened(const std::string& path) override {
    // Counted before the test for quiet output, because run_play derives its result from this
    // number.
    ++movies;
    if (!verbose_ || !engine) return;
    const reelix::MovieSource& s = engine->source();
    std::string sound = "no sound";
    if (s.has_audio())
      sound = "sound " + std::to_string(s.wave_format().samples_per_second) + " Hz " +
              (s.wave_format().channels == 2 ? "stereo" : "mono");
    // A count of 0 means that the length is not known, not that the movie is empty.
    const std::string frames =
        s.frame_count() ? std::to_string(s.frame_count()) + " frames" : "frame count unknown";
    std::printf("playing %s: %dx%d, %s at %.2f fps, %s\n", path.c_str(), engine->picture_header().width,
                engine->picture_header().height, frames.c_str(),
                static_cast<double>(engine->rate_numerator() / engine->rate_denominator()), sound.c_str());
    std::fflush(stdout);
  }
  void set_status(int pane, const std::string& text) override {
    // Pane 2 carries the total, which is kept and not printed by itself; it becomes the right half
    // of the "time / total" line when pane 1 changes.
    if (pane == 2) total_ = text;
    if (!verbose_) return;
    if (pane == 0) std::printf("%s\n", text.c_str());
    if (pane == 1 && engine && engine->playing()) std::printf("%s / %s\n", text.c_str(), total_.c_str());
    std::fflush(stdout);
  }
  void notify(const platform::Notice& notice) override {
    // Notices go to stderr whether or not the shell is verbose, so --quiet does not hide them.
    std::fprintf(stderr, "psxmedia: %s\n", notice.text.c_str());
  }
  void request_close() override { close_requested = true; }
  platform::TaskHost& task_host() override { return tasks_; }

 private:
  bool verbose_;
  std::string total_;
  // The initializer reads verbose_, so that member must stay declared before this one: members are
  // initialized in the order of declaration.
  TerminalTaskHost tasks_{StopScope::flag(), !verbose_};
};

// The movie or movies one FILE argument stands for, and where raw CD reads go.
struct Input {
  // Null when no --disc was given, which is how the other functions tell a disc file from a local
  // one. It is declared before cd_files, which is made from the session, and so outlives it.
  std::unique_ptr<DiscSession> disc;
  reelix::CdFileFactory cd_files;
  std::optional<std::string> error;
  // Local files in a form Reelix does not take (bare sectors), as RIFF/CDXA.
  std::vector<std::unique_ptr<CoreInput>> adapted;

  // The path Reelix opens for FILE; the error text when FILE cannot be read at all.
  std::optional<std::string> core_path(const std::string& path, std::string& out) {
    // On a disc the name itself is the path, less its version; nothing is opened here, so a
    // missing file shows up only when the engine tries to open it.
    if (disc) {
      out = without_version(path);
      return std::nullopt;
    }
    // Each opened input is kept until the whole Input goes, since the engine opens core_path()
    // later. The pointers keep the objects in place when the vector grows.
    adapted.push_back(std::make_unique<CoreInput>());
    if (auto err = adapted.back()->open(path, std::nullopt, kTakesRiff | kTakesCut, SectorForm::Riff))
      return err;
    out = adapted.back()->core_path();
    return std::nullopt;
  }
};

Input open_input(const Options& opts) {
  Input in;
  if (auto disc = opts.value("disc")) {
    // The failure travels in the result, so every caller must test error before using the rest.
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
  // The two zeros stand for a whole file without a stored sector range. The search results in the
  // settings file are consulted for local files alone.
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

// Opens entry --movie N (from 1) of FILE in an engine for a still or an export.
struct OneMovie {
  // The order matters: members are destroyed from the last to the first, so the engine goes while
  // the shell and the input it uses still exist. The engine also refers to this shell, so a
  // OneMovie must stay where it is once open_one has filled it.
  Input in;
  TerminalShell shell{false};
  std::unique_ptr<reelix::PlaybackEngine> engine;
};

std::optional<std::string> open_one(const Options& opts, const std::string& path, long long movie,
                                    OneMovie& m) {
  m.in = open_input(opts);
  if (m.in.error) return m.in.error;
  std::string core_path;
  if (auto err = m.in.core_path(path, core_path)) return err;
  // Needed only while the entries are added, so it may end with this function.
  const platform::IniFile ini(settings_path(opts));
  m.engine = std::make_unique<reelix::PlaybackEngine>(m.shell, engine_options(m.in));
  m.engine->pipeline().flags.fine = opts.has("fine");
  add_entries(m.engine->playlist(), core_path, m.in, ini);
  if (m.engine->playlist().empty())
    return path + ": cannot be opened" + (m.in.disc ? " (or found on the disc)" : "");
  // The option counts from 1 and the playlist from 0: with 3 entries, movie 3 opens entry 2 and
  // movie 4 is refused here. The caller's range check keeps the number at 1 or more.
  if (movie > static_cast<long long>(m.engine->playlist().size()))
    return path + ": has " + std::to_string(m.engine->playlist().size()) + " movie(s), no movie " +
           std::to_string(movie);
  if (!m.engine->open_entry(static_cast<int>(movie - 1)))
    return path + ": movie " + std::to_string(movie) + " has no frame Reelix can show";
  return std::nullopt;
}

}  // namespace

int run_play(int argc, char** argv) {
  // "--engine zorvel" hands the rest to Zorvel's player; "--engine reelix" is the default.
  for (int i = 0; i + 1 < argc && std::string(argv[i]) != "--"; ++i) {
    // The pair is cut out wherever it stands before a "--": "a.str --engine zorvel --mute" leaves
    // "a.str --mute" for Zorvel's player. An --engine as the last word has no value and is left
    // for the option parser.
    if (std::string(argv[i]) != "--engine") continue;
    const std::string engine = argv[i + 1];
    std::vector<char*> rest(argv, argv + i);
    rest.insert(rest.end(), argv + i + 2, argv + argc);
    if (engine == "zorvel") return zorvel_play(static_cast<int>(rest.size()), rest.data());
    if (engine != "reelix") return usage_error("play", "--engine must be reelix or zorvel");
    // The recursion runs the same loop over the rest, so a further --engine is handled too; each
    // round drops two words, which makes it end.
    return run_play(static_cast<int>(rest.size()), rest.data());
  }
  Options opts(argc, argv, {"disc", "ini"}, {"mute", "fine", "quiet"});
  if (!opts.error().empty()) return usage_error("play", opts.error());
  if (opts.positional().empty()) return usage_error("play", "no FILE given");
  Input in = open_input(opts);
  if (in.error) return fail(*in.error);
  const platform::IniFile ini(settings_path(opts));

  StopScope stop(true);
  TerminalShell shell(!opts.has("quiet"));
  reelix::PlaybackOptions o = engine_options(in);
  o.wave_opener = player_wave_opener(opts.has("mute"));
  reelix::PlaybackEngine engine(shell, std::move(o));
  // Must come before the loop below, or opened movies would be counted but not announced.
  shell.engine = &engine;
  engine.pipeline().flags.fine = opts.has("fine");
  int unreadable = 0;
  for (const std::string& path : opts.positional()) {
    // add_entries returns nothing, so a file that cannot be opened is known by a playlist that did
    // not grow. Such a file is counted and the others still play.
    const std::size_t before = engine.playlist().size();
    std::string core_path;
    if (auto err = in.core_path(path, core_path)) {
      std::fprintf(stderr, "psxmedia: %s\n", err->c_str());
      ++unreadable;
      continue;
    }
    add_entries(engine.playlist(), core_path, in, ini);
    if (engine.playlist().size() == before) {
      std::fprintf(stderr, "psxmedia: %s: cannot be opened\n", path.c_str());
      ++unreadable;
    }
  }
  if (engine.playlist().empty()) return 1;  // each one said why
  // As with the flags "play" and "close": every entry plays, then the program ends.
  engine.auto_play = true;
  engine.close_at_end = true;
  // The engine says when it has work again: sleep until then, a twentieth of a second at
  // most so that a stop is seen (a millisecond when only a command could give it any).
  int too_short = 0;
  bool stopped = false;
  while (!shell.close_requested && !engine.playlist().empty()) {
    if (stop.requested()) {
      stopped = true;
      break;
    }
    // The engine's work is done in these calls, on this thread, so nothing in the loop may block
    // for long.
    engine.idle(false);
    // With the next work due in 20 ms the sleep is 20 ms; with 66 ms it is cut to 50.
    std::this_thread::sleep_for(
        std::min<std::chrono::milliseconds>(engine.next_due().value_or(std::chrono::milliseconds(1)),
                                            std::chrono::milliseconds(50)));
    // When the last entry cannot be opened, nothing is loaded and the index stands past the end;
    // without this test the loop could go on with nothing to play.
    if (!engine.loaded() && engine.current_index() >= static_cast<int>(engine.playlist().size())) break;
    // Play refuses a movie with fewer than 10 frames to show and stops instead, clearing
    // the flags; a window would wait for the user here, the command line goes on.
    if (engine.loaded() && !engine.playing() && !engine.auto_play) {
      std::fprintf(
          stderr, "psxmedia: %s: too short to play (fewer than 10 frames)\n",
          stream_title(engine.playlist()[static_cast<std::size_t>(engine.current_index())].path).c_str());
      ++too_short;
      // After a refused last entry there is nothing to move on to, so the loop ends here.
      if (engine.current_index() + 1 >= static_cast<int>(engine.playlist().size())) break;
      // Both flags were cleared by the refusal and are set again before the next entry opens, so
      // that it starts by itself and the run still ends after the last one.
      engine.auto_play = true;
      engine.close_at_end = true;
      engine.next_entry();
    }
  }
  if (stopped) {
    std::printf("stopped\n");
    return stop.exit_status();
  }
  if (shell.movies == 0) return fail("no movie could be opened");
  // Refused movies were opened and counted as well, so equal numbers mean that none played. With 3
  // opened and 1 refused, the line below reports 2.
  if (shell.movies == too_short) return 1;  // each one said why
  std::printf("%d movie(s) played\n", shell.movies - too_short);
  // One unreadable argument makes the status 1 even though the others played.
  return unreadable ? 1 : 0;
}

namespace {

// The search's progress on the terminal, in the command line's words; Ctrl-C stops it.
class ScanLine final : public reelix::SearchObserver {
 public:
  explicit ScanLine(bool quiet) : line_("Data Check", quiet) {}
  // Only stored; it appears with the next sector report.
  void movie_number(int shown) override { movie_ = shown; }
  void sector_reached(std::uint64_t sector, std::uint64_t sectors) override {
    line_.show("sector " + std::to_string(sector) + " of " + std::to_string(sectors) + ", movie " +
               std::to_string(movie_));
  }
  // The search polls this. The flag is shared by the whole program, and run_scan has a StopScope
  // in place while the search runs.
  bool stop_requested() override { return StopScope::flag()->load(); }

 private:
  ProgressLine line_;
  int movie_ = 0;
};

}  // namespace

int run_scan(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "ini"}, {"quiet"});
  if (!opts.error().empty()) return usage_error("scan", opts.error());
  if (opts.positional().size() != 1) return usage_error("scan", "give one FILE");
  const std::string& path = opts.positional()[0];
  // The search takes the length of a file it can open (as a system whose drives show a
  // disc's files would give it): a disc file is handed to it through psxmedia's reader.
  CoreInput disc_file;
  if (auto err = disc_file.open(path, opts.value("disc"), kTakesRiff | kTakesCut, SectorForm::Riff))
    return fail(*err);
  const std::string core_path = disc_file.core_path();
  std::optional<reelix::MovieScan> scan;
  StopScope stop(false);
  {
    // The inner block ends the life of the progress line before any result or error is printed.
    ScanLine line(opts.has("quiet"));
    scan = reelix::scan_movies(core_path, {}, &line);
  }
  if (!scan) return fail(path + ": cannot be opened");
  // This return comes before store_movies, so a partial result never replaces stored ones. The
  // fallback of 1 keeps the status from being 0 after a stop.
  if (scan->stopped) {
    std::fprintf(stderr, "psxmedia: %s: search stopped, nothing stored\n", path.c_str());
    return stop.exit_status() ? stop.exit_status() : 1;
  }
  if (scan->movies.empty())
    return fail(path + ": no movie found in " + std::to_string(scan->sectors) + " sectors");
  for (std::size_t j = 0; j < scan->movies.size(); ++j)
    std::printf("movie %zu: sectors %u to %u\n", j + 1, scan->movies[j].top, scan->movies[j].end);
  if (!opts.has("quiet"))
    std::printf(
        "(a movie runs from its first picture to the sector where its end was seen, that one not\n"
        " included: sound sectors before the first picture are not part of it)\n");

  const std::filesystem::path ini_path = settings_path(opts);
  std::error_code ec;
  // A bare file name has no parent and needs no directory. The error code is not looked at,
  // because a directory that could not be made shows up as a failed store below.
  if (ini_path.has_parent_path()) std::filesystem::create_directories(ini_path.parent_path(), ec);
  platform::IniFile ini(ini_path);
  if (reelix::store_movies(ini, *scan) != platform::IniWriteResult::Ok)
    return fail(ini_path.string() + ": cannot store the results (" + ini.last_error().message() + ")");
  std::printf("%zu movie(s) stored in %s under %s\n", scan->movies.size(), ini_path.string().c_str(),
              reelix::file_data_count_key(scan->name, scan->length).c_str());
  return 0;
}

int run_export(int argc, char** argv) {
  Options opts(argc, argv, with_output_options({"disc", "ini", "movie"}), {"fine", "overwrite", "quiet"});
  const long long movie = opts.number("movie", 1, 1, 256);
  if (!opts.error().empty()) return usage_error("export", opts.error());
  if (opts.positional().size() != 2) return usage_error("export", "give FILE and OUT.avi");
  const std::string& path = opts.positional()[0];
  const std::string& out = opts.positional()[1];
  // Tested before the movie is opened, so a refused output costs no work.
  if (auto err = refuse_existing(out, opts.has("overwrite"))) return fail(*err);
  OneMovie m;
  if (auto err = open_one(opts, path, movie, m)) return fail(*err);
  // Overwriting is no permission to write over the source: with --overwrite the test above lets an
  // existing file through, and this one still stops an export onto its own input.
  if (platform::is_input(out, {path})) return fail(out + " is one of the inputs");
  StopScope stop(false);
  OutputChoice output;
  if (const auto e = parse_output_choice(opts, out, output)) return usage_error("export", *e);
  const reelix::AviExportReport report = export_to_choice(*m.engine, out, output);
  switch (report.result) {
    case reelix::ExportResult::kOk: break;
    case reelix::ExportResult::kCancelled:
      // The file is left in place with the frames written so far, and the message says how many.
      std::fprintf(stderr, "psxmedia: %s: stopped; it holds %u frames\n", out.c_str(), report.frames);
      return stop.exit_status() ? stop.exit_status() : 1;
    case reelix::ExportResult::kCodecRefused: return fail(out + ": the compressor refused the pictures");
    case reelix::ExportResult::kNoFrame: return fail(path + ": no complete frame in the movie");
    case reelix::ExportResult::kNotReady:
    case reelix::ExportResult::kFileFailed: return fail(out + ": cannot write the AVI file");
  }
  // An export can succeed without a frame, so the count is tested apart from the result.
  if (report.frames == 0)
    return fail(path + ": movie " + std::to_string(movie) + " has no frame; " + out + " holds none");
  if (!opts.has("quiet")) {
    const reelix::MovieSource& s = m.engine->source();
    // The cast comes before the division, so a rate of 30000 over 1001 gives 29.97 and not 29.
    const double fps = static_cast<double>(m.engine->rate_numerator()) / m.engine->rate_denominator();
    std::error_code ec;
    // With an error code a failed size query does not throw; the summary then shows 0 bytes.
    const auto bytes = std::filesystem::file_size(out, ec);
    const std::string sound =
        s.has_audio() ? " at " + std::to_string(s.wave_format().samples_per_second) + " Hz" : std::string();
    std::printf("%s: %u frames, %dx%d at %.2f fps, %s, %llu sound samples%s, %llu bytes\n", out.c_str(),
                report.frames, m.engine->picture_header().width, m.engine->picture_header().height, fps,
                duration_text(fps > 0 ? report.frames / fps : 0).c_str(),
                static_cast<unsigned long long>(report.audio_samples), sound.c_str(),
                static_cast<unsigned long long>(ec ? 0 : bytes));
  }
  return 0;
}

int run_still(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "ini", "movie", "frame", "format"}, {"fine", "overwrite", "quiet"});
  const long long movie = opts.number("movie", 1, 1, 256);
  const long long frame = opts.number("frame", 1, 1, 0xFFFFFFFFll);
  if (!opts.error().empty()) return usage_error("still", opts.error());
  if (opts.positional().size() != 2) return usage_error("still", "give FILE and OUT");
  const std::string& path = opts.positional()[0];
  const std::string& out = opts.positional()[1];
  const auto format = picture_format(opts.value("format"), out, PictureFormat::Png);
  if (!format) return usage_error("still", "--format must be png or bmp");
  if (auto err = refuse_existing(out, opts.has("overwrite"))) return fail(*err);
  OneMovie m;
  if (auto err = open_one(opts, path, movie, m)) return fail(*err);
  if (platform::is_input(out, {path})) return fail(out + " is one of the inputs");
  const std::uint32_t count = m.engine->frame_count();
  // A count of 0 means unknown and lets every number through; otherwise the last valid frame
  // equals the count.
  if (count != 0 && frame > count)
    return fail(path + ": has " + std::to_string(count) + " frames, no frame " + std::to_string(frame));
  // seek() counts from 0, so --frame 5 seeks to 4. Frame 1 needs no seek, as opening the entry
  // already shows it.
  if (frame > 1) m.engine->seek(static_cast<std::uint32_t>(frame - 1));
  if (!m.engine->showing_frame()) return fail(path + ": no complete frame in the movie");
  // The frame shown last, decoded as Reelix's Save BMP does.
  reelix::PicturePipeline& p = m.engine->pipeline();
  // The decode target has the pipeline's full buffer size, for the picture padded to width16 by
  // height16; rows is filled by the conversion below.
  std::vector<std::uint8_t> bgrx(p.buffer_size()), rows;
  p.decode_frame_into(m.engine->last_frame(), bgrx, false);
  // Crops the padded picture to its real width and height and packs it to 24 bits, with rows of
  // the stride that the view below names.
  reelix::bgr24_rows(bgrx, p.width16(), p.height16(), p.width(), p.height(), rows);
  const platform::PictureView view{rows,
                                   p.width(),
                                   p.height(),
                                   platform::bmp_row_stride(p.width()),
                                   platform::PixelLayout::Bgr24,
                                   platform::RowOrder::BottomUp};
  if (auto err = write_picture(out, view, *format)) return fail(*err);
  // With "-" the picture itself goes to standard output, so the message moves to stderr and does
  // not mix with the image bytes.
  if (!opts.has("quiet"))
    std::fprintf(out == "-" ? stderr : stdout, "frame %lld of %s (%dx%d) written to %s\n", frame,
                 path.c_str(), p.width(), p.height(), out == "-" ? "standard output" : out.c_str());
  return 0;
}

}  // namespace psx::cli
