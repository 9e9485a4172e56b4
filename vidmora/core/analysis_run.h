// The analysis as the conversion and the preview start it: the cache when it holds, else
// the full pass on a thread of idle priority, after which the cache is written.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "vidmora/core/analysis.h"
#include "vidmora/core/message_sink.h"

namespace psx::vidmora {

// Where caches live: the program's folder, or the user's cache folder when the program's
// cannot be written.
struct CacheFolders {
  std::filesystem::path program;
  std::filesystem::path user;

  // The running program's folder and $XDG_CACHE_HOME/psxmedia (~/.cache/psxmedia).
  static CacheFolders standard();
};

enum class AnalysisResult { Done, Failed, Cancelled };

struct AnalysisReport {
  AnalysisResult result = AnalysisResult::Failed;
  bool from_cache = false;
};

// Runs the analysis; failures are shown through `messages`. With a fresh analysis the
// cache is written and the source rewound.
AnalysisReport run_analysis(MovieInput& input, const CacheFolders& folders,
                            const std::atomic<bool>& cancel, const ProgressFn& progress,
                            MessageSink& messages, MovieAnalysis& out);

// The text of the box shown after a fresh analysis.
std::string video_information_text(const MovieAnalysis& analysis, const MovieInput& input);

}  // namespace psx::vidmora
