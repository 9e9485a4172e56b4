// psxmedia convert: one movie to an AVI file with 24-bit pictures and 44,100 Hz sound,
// through Vidmora's core. The defaults are the windowed converter's; its stored settings
// are neither read nor changed.
#include <signal.h>
#include <unistd.h>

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
#include "cli/options.h"
#include "cli/terminal_task_host.h"
#include "platform/settings/same_file.h"
#include "vidmora/core/analysis_run.h"
#include "vidmora/core/cd_bridge.h"
#include "vidmora/core/conversion.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/status_figures.h"

namespace psx::cli {
namespace {

using namespace psx::vidmora;

constexpr const char* kUsage =
    "usage: psxmedia convert IN [OUT.avi] [--disc IMAGE] [--fps auto|30|24|20|15|12|10|variable]\n"
    "         [--mode normal|ff7|vedud] [--gamma 0-200] [--width keep|160|320|640]\n"
    "         [--height keep|120|240|480] [--sampling point|bilinear] [--speed fast|middle|slow]\n"
    "         [--threads N] [--overwrite]\n"
    "IN is a RIFF/CDXA or raw sector file, or D:\\PATH\\FILE.STR on a CD drive of the drive\n"
    "table; --disc puts a BIN/CUE or ISO image in that drive (D: when IN names none).";

std::atomic<bool> interrupted{false};

void on_interrupt(int) { interrupted.store(true); }

// Notices as one line on stderr, the analysis behind a progress line, and the run's end
// posted to the waiting main thread.
class TerminalFrontEnd : public FrontEnd {
 public:
  void notify(const platform::Notice& notice) override {
    if (progress_shown) std::fputc('\n', stderr);
    progress_shown = false;
    std::fprintf(stderr, "psxmedia: %s\n", notice.text.c_str());
    ++shown;
  }
  platform::TaskHost& task_host() override { return host_; }
  void conversion_done() override {
    std::lock_guard lock(m_);
    done_ = true;
    cv_.notify_all();
  }
  // True once done; returns after `wait` at the latest.
  bool wait_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, wait, [&] { return done_; });
  }

  bool progress_shown = false;
  int shown = 0;

 private:
  TerminalTaskHost host_{&interrupted};
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
};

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
  p.replace_extension("avi");
  return p.string();
}

void draw_progress(TerminalFrontEnd& front, std::int64_t current, std::int64_t frames, std::int64_t seconds,
                   std::int64_t written, std::int64_t output_frames) {
  constexpr int kWidth = 24;
  const int filled = output_frames > 0 ? static_cast<int>(kWidth * written / output_frames) : 0;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  const auto expected = expected_seconds(seconds, current, frames);
  std::fprintf(stderr, "\r[%s] Now Frame : %s  Elapse Time :%s  Expect Time :%s", bar.c_str(),
               now_frame_text(current, frames).c_str(), clock_text(seconds).c_str(),
               expected ? clock_text(*expected).c_str() : kNoClockText);
  std::fflush(stderr);
  front.progress_shown = true;
}

}  // namespace

int run_convert(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "fps", "mode", "gamma", "width", "height", "sampling", "speed", "threads"},
               {"overwrite", "help"});
  if (opts.has("help")) {
    std::printf("%s\n", kUsage);
    return 0;
  }
  ConversionSettings settings;
  settings.display = false;  // nothing shows the picture here
  std::string error = opts.error();
  settings.gamma = static_cast<int>(opts.number("gamma", 100, 0, 200));
  settings.threads = static_cast<int>(opts.number("threads", 0, 0, 256));
  if (error.empty()) error = opts.error();
  int fps = kFrameRateAuto, width = 0, height = 0;
  bool ok = error.empty() &&
            pick<int>(opts, "fps", {{"auto", 0}, {"30", 1}, {"24", 2}, {"20", 3}, {"15", 4}, {"12", 5}, {"10", 6}, {"variable", 7}},
                      fps, error) &&
            pick<ConvertMode>(opts, "mode", {{"normal", ConvertMode::Normal}, {"ff7", ConvertMode::Ff7}, {"vedud", ConvertMode::Vedud}},
                              settings.mode, error) &&
            pick<int>(opts, "width", {{"keep", 0}, {"160", 1}, {"320", 2}, {"640", 3}}, width, error) &&
            pick<int>(opts, "height", {{"keep", 0}, {"120", 1}, {"240", 2}, {"480", 3}}, height, error) &&
            pick<Sampling>(opts, "sampling", {{"point", Sampling::Point}, {"bilinear", Sampling::Bilinear}},
                           settings.size.sampling, error) &&
            pick<ConvSpeed>(opts, "speed", {{"fast", ConvSpeed::Fast}, {"middle", ConvSpeed::Middle}, {"slow", ConvSpeed::Slow}},
                            settings.speed, error);
  if (!ok) return fail(error);
  const auto& args = opts.positional();
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }
  settings.frame_rate_setting = fps;
  settings.size.active = opts.has("width") || opts.has("height") || opts.has("sampling");
  settings.size.width_choice = width;
  settings.size.height_choice = height;

  std::string in = args[0];
  if (const auto image = opts.value("disc")) {
    if (in.size() < 2 || in[1] != ':') in = "D:" + (!in.empty() && (in[0] == '/' || in[0] == '\\') ? in : "\\" + in);
    const std::string table = std::string(1, in[0]) + "=" + std::filesystem::absolute(*image).string();
    setenv("PSXMEDIA_DRIVES", table.c_str(), 1);
  }
  const std::string out = args.size() == 2 ? args[1] : replace_extension_avi(in);

  TerminalFrontEnd front;
  // Only paths on a CD drive need the bridge; without it they cannot be read at all.
  QuorraLibrary quorra;
  const bool on_cd = in.size() >= 2 && in[1] == ':';
  if (on_cd && quorra.bind(QuorraLibrary::default_candidates(), front) != BindResult::Ok) return 1;

  MovieInput input(on_cd ? &quorra : nullptr);
  if (const int r = input.open_source(in, settings.mode); r < 0) return fail(open_error_text(r));

  if (platform::is_input(out, {in})) return fail(out + " is one of the inputs");
  std::error_code ec;
  if (std::filesystem::exists(out, ec)) {
    // Only a file of that name is replaced, never a device or a folder.
    if (!std::filesystem::is_regular_file(out, ec)) return fail(out + " is not a file");
    if (!opts.has("overwrite")) return fail(out + " exists (--overwrite replaces it)");
    std::filesystem::remove(out, ec);
  }

  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  const bool terminal = isatty(STDERR_FILENO);

  MovieAnalysis analysis;
  const auto report = run_analysis(input, CacheFolders::standard(), front, analysis);
  if (report.result == AnalysisResult::Cancelled) return 130;
  if (report.result != AnalysisResult::Done) return 1;
  if (!report.from_cache) std::fprintf(stderr, "%s\n", video_information_text(analysis, input).c_str());

  std::unique_ptr<OutputPicture> picture;
  try {
    picture = std::make_unique<OutputPicture>(settings.size.output_width(input.width()),
                                              settings.size.output_height(input.height()));
  } catch (const std::bad_alloc&) {
    return fail(text::kOutOfMemory);
  }
  Conversion conversion(input, analysis, *picture, front);
  const int shown_before = front.shown;
  if (conversion.start(out, settings) != 0) {
    // Failures without a message of their own still say what could not be done.
    return front.shown == shown_before ? fail(out + ": cannot be written") : 1;
  }
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    const bool finished = front.wait_for(std::chrono::milliseconds(50));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    if (terminal)
      draw_progress(front, conversion.current_index(), conversion.frame_count(), seconds,
                    conversion.frames_written(), conversion.timing().output_frames);
    if (finished) break;
    if (interrupted.load()) {
      if (conversion.stop() != 0) return 1;  // its notice said why
      if (front.progress_shown) std::fputc('\n', stderr);
      std::fprintf(stderr, "psxmedia: stopped; %s holds %lld of %lld frames\n", out.c_str(),
                   static_cast<long long>(conversion.frames_written()),
                   static_cast<long long>(conversion.timing().output_frames));
      return 130;
    }
  }
  if (conversion.finish() != 0) return 1;
  if (front.progress_shown) std::fputc('\n', stderr);
  std::fprintf(stderr, "%s\n", text::kConvertDone);
  return 0;
}

}  // namespace psx::cli
