// psxmedia convert: one movie to an AVI file with 24-bit pictures and 44,100 Hz sound,
// through Vidmora's core. The defaults are the windowed converter's; its stored settings
// are neither read nor changed.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "cli/commands.h"
#include "cli/core_input.h"
#include "cli/disc_input.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output_choice.h"
#include "cli/output_files.h"
#include "cli/playback_control.h"
#include "cli/stream_survey.h"
#include "cli/terminal_task_host.h"
#include "platform/settings/same_file.h"
#include "platform/settings/user_folders.h"
#include "vidmora/core/analysis_run.h"
#include "vidmora/core/cd_bridge.h"
#include "vidmora/core/conversion.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/status_figures.h"

namespace psx::cli {
namespace {

using namespace psx::vidmora;

// The core's notices in the command line's words, where it has its own.
std::string notice_words(const std::string& text, const std::string& in, const std::string& out) {
  // Built once, on the first call. "IN: " and "OUT: " mark where the input or output name goes,
  // and several core texts share the same words.
  static const std::map<std::string, std::string> kWords = {
      {text::kAnalysisSeekFailed, "IN: seek failed"},
      {text::kAnalysisReadFailed, "IN: read error"},
      {text::kFileSeekError, "IN: seek failed"},
      {text::kFileReadError, "IN: read error"},
      {text::kNotMovie, "IN: not a movie stream"},
      {text::kFileOpenError, "IN: cannot be opened"},
      {text::kThreadStartFailed, "a thread could not be started"},
      {text::kCreateThreadFailed, "a thread could not be started"},
      {text::kOutOfMemory, "out of memory"},
      {text::kAviFileOpen, "OUT: cannot be created"},
      {text::kAviFileRead, "OUT: cannot be created"},
      {text::kAviMemory, "OUT: out of memory"},
      {text::kAviBadFormat, "OUT: the AVI layer refused the format"},
  };
  const auto it = kWords.find(text);
  // A notice without an entry passes through unchanged.
  if (it == kWords.end()) return text;
  std::string words = it->second;
  // Cutting only the two letters keeps the colon: "IN: read error" with A.STR becomes "A.STR: read
  // error". OUT has three letters, hence the 3 below.
  if (words.rfind("IN: ", 0) == 0) words = in + words.substr(2);
  if (words.rfind("OUT: ", 0) == 0) words = out + words.substr(3);
  return words;
}

// Notices as one line on stderr, the analysis behind a progress line, and the run's end
// posted to the waiting main thread.
class TerminalFrontEnd : public FrontEnd {
 public:
  // The task host watches the shared stop flag, so a stop request also reaches the analysis.
  TerminalFrontEnd(std::string in, std::string out, bool quiet)
      : in_(std::move(in)), out_(std::move(out)), host_(StopScope::flag(), quiet) {
    host_.set_title("analysing");
  }
  void notify(const platform::Notice& notice) override {
    // A progress line may be open on the terminal, so it is ended first and the message gets a
    // line of its own.
    if (line) line->end();
    std::fprintf(stderr, "psxmedia: %s\n", notice_words(notice.text, in_, out_).c_str());
    ++shown;
  }
  platform::TaskHost& task_host() override { return host_; }
  // done_ changes under the mutex that wait_for holds while testing it, so an end that comes
  // before the wait begins is not missed.
  void conversion_done() override {
    std::lock_guard lock(m_);
    done_ = true;
    cv_.notify_all();
  }
  // True once done; returns after `wait` at the latest.
  bool wait_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_);
    // The predicate lets a wait return at once when the run is already over, and ignores wakeups
    // without cause.
    return cv_.wait_for(lock, wait, [&] { return done_; });
  }

  // Not owned. It points at run_convert's progress line during the conversion and is null during
  // the analysis, so notify must test it.
  ProgressLine* line = nullptr;
  // Counts the notices printed. run_convert compares it before and after a step to learn whether
  // the core has already explained a failure, and adds its own message only if not.
  int shown = 0;

 private:
  std::string in_, out_;
  TerminalTaskHost host_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
};

// Looks an option's text up in a table of choices. A missing option is a success that leaves out
// at its default; only an unknown value returns false and sets error.
template <class T>
bool pick(const Options& opts, const std::string& name, const std::map<std::string, T>& choices, T& out,
          std::string& error) {
  const auto v = opts.value(name);
  if (!v) return true;
  const auto it = choices.find(*v);
  if (it != choices.end()) {
    out = it->second;
    return true;
  }
  error = "--" + name + ": unknown value '" + *v + "'";
  return false;
}

std::string replace_extension_avi(const std::string& in) {
  // A path on a CD ("D:\DIR\NAME.STR") gives its name in the current folder.
  std::string name = in;
  if (in.size() >= 2 && in[1] == ':') name = title_of(in);
  std::filesystem::path p(name);
  // Works with or without an extension: clips/intro.str and clips/intro both give clips/intro.avi.
  p.replace_extension("avi");
  return p.string();
}

std::string progress_text(std::int64_t written, std::int64_t output_frames, std::int64_t seconds) {
  constexpr int kWidth = 24;
  // Multiplying first keeps the integer division useful: 30 of 120 frames give 24 * 30 / 120, or 6
  // marks and 18 dots. A total of zero gives an empty bar, and the clamp below holds if more
  // frames are written than planned.
  const int filled = output_frames > 0 ? static_cast<int>(kWidth * written / output_frames) : 0;
  std::string bar(static_cast<std::size_t>(std::clamp(filled, 0, kWidth)), '#');
  bar.resize(kWidth, '.');
  std::string text = "[" + bar + "] frame " + std::to_string(written) + " of " +
                     std::to_string(output_frames) + ", " + clock_text(seconds) + " elapsed";
  // The estimate is for the whole run, so the elapsed time is taken off, and never below zero.
  // Without an estimate the text ends at the elapsed time.
  if (const auto expected = expected_seconds(seconds, written, output_frames))
    text += ", " + clock_text(std::max<std::int64_t>(0, *expected - seconds)) + " left";
  return text;
}

// Words for the negative codes of open_source; a code not listed gets the general wording.
const char* open_words(int code) {
  switch (code) {
    case kNotMovie: return "not a movie stream (no video sector near its start)";
    case kReadFailed: return "read error";
    case kSeekFailed: return "seek failed";
    default: return "cannot be opened";
  }
}

}  // namespace

// Works in a fixed order: options, input path, output name, opening, analysis, conversion. The old
// output is removed only after the input has opened. The conversion runs behind this thread, which
// shows progress and watches for a stop, and the end of the function judges the result by notices
// and frame counts.
int run_convert(int argc, char** argv) {
  Options opts(argc, argv,
               with_output_options(
                   {"disc", "fps", "mode", "gamma", "width", "height", "sampling", "speed", "threads"}),
               {"overwrite", "quiet"});
  ConversionSettings settings;
  settings.display = false;  // nothing shows the picture here
  // Holds the earliest error. The number() calls can add one, which is taken below only if parsing
  // found none.
  std::string error = opts.error();
  settings.gamma = static_cast<int>(opts.number("gamma", 100, 0, 200));
  settings.threads = static_cast<int>(opts.number("threads", 0, 0, 256));
  if (error.empty()) error = opts.error();
  int fps = kFrameRateAuto, width = 0, height = 0;
  // The numbers are positions in the core's lists, not the values themselves: --fps 15 gives 4 and
  // --width 320 gives 2. The chain stops at the first bad option, so the message names that one.
  bool ok =
      error.empty() &&
      pick<int>(
          opts, "fps",
          {{"auto", 0}, {"30", 1}, {"24", 2}, {"20", 3}, {"15", 4}, {"12", 5}, {"10", 6}, {"variable", 7}},
          fps, error) &&
      pick<ConvertMode>(opts, "mode",
                        {{"normal", ConvertMode::Normal},
                         {"ff7", ConvertMode::Ff7},
                         {"vedud", ConvertMode::Vedud}},
                        settings.mode, error) &&
      pick<int>(opts, "width", {{"keep", 0}, {"160", 1}, {"320", 2}, {"640", 3}}, width, error) &&
      pick<int>(opts, "height", {{"keep", 0}, {"120", 1}, {"240", 2}, {"480", 3}}, height, error) &&
      pick<Sampling>(opts, "sampling", {{"point", Sampling::Point}, {"bilinear", Sampling::Bilinear}},
                     settings.size.sampling, error) &&
      pick<ConvSpeed>(opts, "speed",
                      {{"fast", ConvSpeed::Fast}, {"middle", ConvSpeed::Middle}, {"slow", ConvSpeed::Slow}},
                      settings.speed, error);
  if (!ok) return usage_error("convert", error);
  const auto& args = opts.positional();
  if (args.empty() || args.size() > 2) return usage_error("convert", "give IN and, if you like, OUT.avi");
  settings.frame_rate_setting = fps;
  // Naming any of the three turns resizing on, even with the value "keep".
  settings.size.active = opts.has("width") || opts.has("height") || opts.has("sampling");
  settings.size.width_choice = width;
  settings.size.height_choice = height;
  const bool quiet = opts.has("quiet");

  // shown_in stays as typed, for messages and the default output name, while in becomes the path
  // the core opens.
  const std::string shown_in = args[0];
  std::string in = opts.value("disc") ? without_version(args[0]) : args[0];
  CoreInput local;
  if (const auto image = opts.value("disc")) {
    // A path inside an image is given a drive letter: MOVIE.STR becomes D:\MOVIE.STR, and
    // /DIR/A.STR becomes D:/DIR/A.STR. A path that already has a drive keeps it.
    if (in.size() < 2 || in[1] != ':')
      in = "D:" + (!in.empty() && (in[0] == '/' || in[0] == '\\') ? in : "\\" + in);
    // Ties the drive letter to the image, for example D=/tmp/disc.cue. The path is absolute so
    // that it does not depend on the current folder, and the last argument of setenv replaces an
    // earlier value. This must come before the bridge is bound.
    const std::string table = std::string(1, in[0]) + "=" + std::filesystem::absolute(*image).string();
    setenv("PSXMEDIA_DRIVES", table.c_str(), 1);
  } else if (!(in.size() >= 2 && in[1] == ':')) {
    // Vidmora reads every sector form, but not a file cut inside a sector.
    if (auto err = local.open(in, std::nullopt, kTakesRiff | kTakes2352 | kTakes2336, SectorForm::Riff))
      return fail(*err);
    in = local.core_path();
  }
  const bool named_out = args.size() == 2;
  OutputChoice output;
  output.threads = settings.threads;
  if (const auto e = parse_output_choice(opts, named_out ? args[1] : "", output))
    return usage_error("convert", *e);
  // Built from the typed name, since in may by now be another path.
  const std::string out =
      named_out ? args[1] : with_output_extension(replace_extension_avi(shown_in), output);
  if (auto err = refuse_existing(out, opts.has("overwrite"))) return fail(*err);
  apply_output_choice(output, settings);

  TerminalFrontEnd front(shown_in, out, quiet);
  // Only paths on a CD drive need the bridge; without it they cannot be read at all.
  QuorraLibrary quorra;
  const bool on_cd = in.size() >= 2 && in[1] == ':';
  if (on_cd && quorra.bind(QuorraLibrary::default_candidates(), front) != BindResult::Ok) return 1;

  MovieInput input(on_cd ? &quorra : nullptr);
  if (const int r = input.open_source(in, settings.mode); r < 0) return fail(shown_in + ": " + open_words(r));

  // Both names are compared, as the core's path can differ from the typed one. This must come
  // before the removal below, which would otherwise delete the source.
  if (platform::is_input(out, {shown_in, in})) return fail(out + " is one of the inputs");
  std::error_code ec;
  if (std::filesystem::exists(out, ec)) {
    // Only a file of that name is replaced, never a device or a folder.
    if (!std::filesystem::is_regular_file(out, ec)) return fail(out + ": not a file");
    std::filesystem::remove(out, ec);
  }

  StopScope stop(false);
  // The analysis cache lives in the user's cache folder, where the windowed converter also
  // looks when its own folder cannot be written.
  const std::filesystem::path cache = platform::user_cache_folder();
  // With an error code, a folder that cannot be made does not throw, and the analysis goes ahead.
  std::filesystem::create_directories(cache, ec);
  MovieAnalysis analysis;
  const auto report = run_analysis(input, CacheFolders{cache, cache}, front, analysis);
  // A cancelled run returns the stop's own exit status, or 1 if there is none, so that it never
  // looks like success.
  if (report.result == AnalysisResult::Cancelled) return stop.exit_status() ? stop.exit_status() : 1;
  if (report.result != AnalysisResult::Done)
    return front.shown ? 1 : fail(shown_in + ": the analysis failed");
  if (analysis.frame_count <= 0) return fail(shown_in + ": no frame in the movie");

  std::unique_ptr<OutputPicture> picture;
  try {
    picture = std::make_unique<OutputPicture>(settings.size.output_width(input.width()),
                                              settings.size.output_height(input.height()));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  // The conversion is given objects declared before it. Locals are destroyed in reverse order, so
  // they all outlive it.
  Conversion conversion(input, analysis, *picture, front);
  // Taken after the analysis, so its notices are not counted against the conversion.
  const int shown_before = front.shown;
  if (!named_out && !quiet) std::fprintf(stderr, "psxmedia: writing %s\n", out.c_str());
  if (conversion.start(out, settings) != 0) {
    // Failures without a message of their own still say what could not be done.
    return front.shown == shown_before ? fail(out + ": cannot be written") : 1;
  }
  const auto started = std::chrono::steady_clock::now();
  ProgressLine line("converting", quiet);
  front.line = &line;
  for (;;) {
    // Wakes at the end of the run or after 50 ms, whichever is first. The flag is read before the
    // figures, so the last line shows the final count.
    const bool finished = front.wait_for(std::chrono::milliseconds(50));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    line.show(progress_text(conversion.frames_written(), conversion.timing().output_frames, seconds),
              finished);
    if (finished) break;
    if (stop.requested()) {
      // front.line is still set here, so a notice from stop() ends the progress line first. The
      // frame count is read after stop() has returned.
      if (conversion.stop() != 0) return 1;  // its notice said why
      line.end();
      std::fprintf(stderr, "psxmedia: %s: stopped; it holds %lld of %lld frames\n", out.c_str(),
                   static_cast<long long>(conversion.frames_written()),
                   static_cast<long long>(conversion.timing().output_frames));
      return stop.exit_status();
    }
  }
  const int finished = conversion.finish();
  line.end();
  // Cleared so that later notices do not touch a line that has ended.
  front.line = nullptr;
  if (finished != 0) return 1;  // a write failed: the notice said so and no broken file is left
  const auto written = conversion.frames_written();
  const auto wanted = conversion.timing().output_frames;
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto bytes = std::filesystem::file_size(out, ec);
  const int rate = conversion.timing().frame_rate;
  // The summary, every time: what the file holds.
  if (!quiet)
    std::printf("%s: %lld frames, %dx%d at %d fps, %s, 44100 Hz sound, %llu bytes, in %.1f s\n", out.c_str(),
                static_cast<long long>(written), picture->width(), picture->height(), rate,
                duration_text(rate > 0 ? double(written) / rate : 0).c_str(),
                static_cast<unsigned long long>(ec ? 0 : bytes), seconds);
  // A notice makes the exit status 1 even if all frames were written. An empty result is tested
  // before a short one, to get the clearer message.
  if (front.shown != shown_before) return 1;  // the core said what went wrong
  if (written == 0) return fail(shown_in + ": no frame could be converted");
  if (written < wanted)
    return fail(out + ": incomplete: " + std::to_string(written) + " of " + std::to_string(wanted) +
                " frames");
  return 0;
}

}  // namespace psx::cli
