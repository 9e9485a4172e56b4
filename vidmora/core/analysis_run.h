// The analysis as the conversion and the preview start it: the cache when it holds, else
// the full pass as a task of the front end's host ("Now Searcing...."), after which the
// cache is written.
#pragma once

#include <filesystem>
#include <string>

#include "vidmora/core/analysis.h"
#include "vidmora/core/front_end.h"

namespace psx::vidmora {

// Where caches live: the program's folder, or the user's cache folder when the program's
// cannot be written.
struct CacheFolders {
  std::filesystem::path program;
  std::filesystem::path user;

  // The running program's folder (none in an installed tree) and $XDG_CACHE_HOME/psxmedia
  // (~/.cache/psxmedia).
  static CacheFolders standard();
};

enum class AnalysisResult { Done, Failed, Cancelled };

struct AnalysisReport {
  AnalysisResult result = AnalysisResult::Failed;
  bool from_cache = false;
};

// UI thread. Runs the analysis; failures are notified to `front` once the task has
// ended, a cancelled task ends silently. The pass reports "TITLE  NN%" at positions
// 0..100 and stops at the progress's cancel. On a host's worker thread it lowers that
// thread to idle priority for good, so a host gives each task a thread of its own; run
// in place it leaves the caller's thread as it was. With a fresh analysis the cache is
// written and the source rewound.
AnalysisReport run_analysis(MovieInput& input, const CacheFolders& folders, FrontEnd& front,
                            MovieAnalysis& out);

// The progress line: the title and the percentage as the search dialog shows it.
std::string search_progress_text(const std::string& title, int percent);

// The text of the box shown after a fresh analysis.
std::string video_information_text(const MovieAnalysis& analysis, const MovieInput& input);

}  // namespace psx::vidmora
