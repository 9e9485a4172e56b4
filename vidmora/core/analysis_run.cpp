/*
 * Fills a movie's frame table and sound track, from a cache that passes its checks or else by a
 * full pass run as a task of the front end's host. The program's folder comes before the user's,
 * both when a cache is looked for and when one is written. Results go into the caller's
 * MovieAnalysis, which is complete only when the report says Done.
 */
#include "vidmora/core/analysis_run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/settings/user_folders.h"
#include "vidmora/core/analysis_cache.h"
#include "vidmora/core/cd_bridge.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/thread_priority.h"

namespace psx::vidmora {

CacheFolders CacheFolders::standard() {
  CacheFolders f;
  // An installed tree is never written: its caches go to the user's folder.
  if (const auto folder = platform::program_folder(); !platform::in_installed_tree(folder))
    f.program = folder;
  f.user = platform::user_cache_folder();
  return f;
}

namespace {

// The first cache found and used wins; a failed rewind or read fails the analysis.
bool cache_fails_or_used(MovieInput& input, const CacheFolders& folders, FrontEnd& front, MovieAnalysis& out,
                         bool& used) {
  // A true return means read_cache() has already shown its failure, so run_analysis() returns
  // without a second box. With false, `used` tells a cache hit from a miss.
  used = false;
  for (const auto* folder : {&folders.program, &folders.user}) {
    if (folder->empty()) continue;
    const CacheRead r = read_cache(cache_path(*folder, input.title()), input, out, front);
    if (r == CacheRead::SeekFailed || r == CacheRead::ReadFailed) return true;
    if (r == CacheRead::Used) {
      used = true;
      return false;
    }
  }
  return false;
}

void store_cache(MovieInput& input, const CacheFolders& folders, const MovieAnalysis& analysis) {
  // Too short a movie for the sector checks: every later check would fail to read.
  if (input.total_sectors() < kCacheCheckedSectors) return;
  // The user's folder is tried only when this write fails or there is no program folder.
  if (!folders.program.empty() && write_cache(cache_path(folders.program, input.title()), input, analysis))
    return;
  if (folders.user.empty()) return;
  // The error is dropped on purpose: without the folder write_cache() returns false, and the movie
  // is simply analysed again next time.
  std::error_code ec;
  std::filesystem::create_directories(folders.user, ec);
  write_cache(cache_path(folders.user, input.title()), input, analysis);
}

}  // namespace

AnalysisReport run_analysis(MovieInput& input, const CacheFolders& folders, FrontEnd& front,
                            MovieAnalysis& out) {
  // Starts as Failed, so the early returns below need to set nothing.
  AnalysisReport report;
  bool used = false;
  if (cache_fails_or_used(input, folders, front, out, used)) return report;
  if (used) {
    // The cache holds frames, count and rate but no sound track, so that is still read from the
    // movie.
    const int probed = probe_audio(input, out.audio);
    if (probed == kSeekFailed) front.notify(error_notice(text::kAnalysisSeekFailed));
    if (probed == kReadFailed) front.notify(error_notice(text::kAnalysisReadFailed));
    if (probed == 1) report = {AnalysisResult::Done, true};
    return report;
  }

  const std::string title = input.title();
  // Compared inside the task: a host that runs the work in place keeps the caller's thread, whose
  // priority must not drop.
  const auto caller = std::this_thread::get_id();
  // Stays empty unless the pass has run to an outcome.
  std::optional<AnalysisOutcome> outcome;
  const platform::TaskSpec task_spec{text::kSearchCaption, search_progress_text(title, 0), true};
  const platform::TaskEnd end = front.task_host().run(task_spec, [&](platform::TaskProgress& progress) {
    // A full pass over a disc must not slow the rest of the system down.
    if (std::this_thread::get_id() != caller) apply_idle_priority();
    progress.set_range(100);
    const auto report_percent = [&](int percent) {
      progress.report(search_progress_text(title, percent), static_cast<std::uint32_t>(percent));
    };
    outcome = analyze_movie(input, progress.cancel_flag(), report_percent, out);
  });
  // Tested before `outcome`, so a task cancelled before its work began is not reported as a thread
  // failure.
  if (end == platform::TaskEnd::Cancelled) {
    report.result = AnalysisResult::Cancelled;
    return report;
  }
  // A host that could not run the work had no thread for it.
  if (!outcome) {
    front.notify(error_notice(text::kThreadStartFailed));
    return report;
  }
  switch (*outcome) {
    case AnalysisOutcome::Cancelled: report.result = AnalysisResult::Cancelled; return report;
    case AnalysisOutcome::SeekFailed: front.notify(error_notice(text::kAnalysisSeekFailed)); return report;
    case AnalysisOutcome::ReadFailed: front.notify(error_notice(text::kAnalysisReadFailed)); return report;
    case AnalysisOutcome::Done: break;
  }
  // The rewind comes last because write_cache() reads the movie's first sectors for its checks and
  // leaves the input moved.
  store_cache(input, folders, out);
  input.rewind();
  report.result = AnalysisResult::Done;
  return report;
}

std::string search_progress_text(const std::string& title, int percent) {
  // The 16 extra bytes hold the spaces, digits, percent sign and final null. "MOVIE" at 50 gets 21
  // bytes, uses 10 characters and is cut to those.
  std::string line(title.size() + 16, '\0');
  const int n = std::snprintf(line.data(), line.size(), text::kSearchProgressFormat, title.c_str(), percent);
  line.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return line;
}

std::string video_information_text(const MovieAnalysis& analysis, const MovieInput& input) {
  char text_buffer[160];
  std::snprintf(text_buffer, sizeof text_buffer, text::kVideoInformationFormat, analysis.frame_count,
                input.width(), input.height(), analysis.frame_rate);
  return text_buffer;
}

}  // namespace psx::vidmora
