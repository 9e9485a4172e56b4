#include "vidmora/core/analysis_run.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "vidmora/core/analysis_cache.h"
#include "vidmora/core/cd_bridge.h"
#include "platform/settings/user_folders.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/thread_priority.h"

namespace psx::vidmora {

CacheFolders CacheFolders::standard() {
  CacheFolders f;
  f.program = program_folder();
  f.user = platform::user_cache_folder();
  return f;
}

namespace {

// The first cache found and used wins; a failed rewind or read fails the analysis.
bool cache_fails_or_used(MovieInput& input, const CacheFolders& folders, MessageSink& messages,
                         MovieAnalysis& out, bool& used) {
  used = false;
  for (const auto* folder : {&folders.program, &folders.user}) {
    if (folder->empty()) continue;
    const CacheRead r = read_cache(cache_path(*folder, input.title()), input, out, messages);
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
  if (!folders.program.empty() && write_cache(cache_path(folders.program, input.title()), input, analysis))
    return;
  if (folders.user.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folders.user, ec);
  write_cache(cache_path(folders.user, input.title()), input, analysis);
}

}  // namespace

AnalysisReport run_analysis(MovieInput& input, const CacheFolders& folders,
                            const std::atomic<bool>& cancel, const ProgressFn& progress,
                            MessageSink& messages, MovieAnalysis& out) {
  AnalysisReport report;
  bool used = false;
  if (cache_fails_or_used(input, folders, messages, out, used)) return report;
  if (used) {
    const int probed = probe_audio(input, out.audio);
    if (probed == kSeekFailed) messages.show(text::kCaptionError, text::kAnalysisSeekFailed);
    if (probed == kReadFailed) messages.show(text::kCaptionError, text::kAnalysisReadFailed);
    if (probed == 1) report = {AnalysisResult::Done, true};
    return report;
  }

  AnalysisOutcome outcome = AnalysisOutcome::ReadFailed;
  try {
    std::thread worker([&] {
      apply_idle_priority();
      outcome = analyze_movie(input, cancel, progress, out);
    });
    worker.join();
  } catch (const std::system_error&) {
    messages.show(text::kCaptionError, text::kThreadStartFailed);
    return report;
  }
  switch (outcome) {
    case AnalysisOutcome::Cancelled:
      report.result = AnalysisResult::Cancelled;
      return report;
    case AnalysisOutcome::SeekFailed:
      messages.show(text::kCaptionError, text::kAnalysisSeekFailed);
      return report;
    case AnalysisOutcome::ReadFailed:
      messages.show(text::kCaptionError, text::kAnalysisReadFailed);
      return report;
    case AnalysisOutcome::Done:
      break;
  }
  store_cache(input, folders, out);
  input.rewind();
  report.result = AnalysisResult::Done;
  return report;
}

std::string video_information_text(const MovieAnalysis& analysis, const MovieInput& input) {
  char text_buffer[160];
  std::snprintf(text_buffer, sizeof text_buffer, text::kVideoInformationFormat, analysis.frame_count,
                input.width(), input.height(), analysis.frame_rate);
  return text_buffer;
}

}  // namespace psx::vidmora
