// Loading the frame index from its SIF file, or building it by a pre-scan of the whole
// stream (which, for a stream read from a disc, also copies its sectors into a TempCopy
// that playback then reads instead of the drive).
//
// The pre-scan runs on a worker thread while the front end shows its progress dialog
// ("フレームスキャン中", a text line, a progress bar, a cancel button). The front end
// provides a ScanHost that runs the work that way and returns when it has finished; the
// cancel flag is written by the dialog and polled by the scan after every sector.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "zorvel/core/stream_source.h"

namespace psx::zorvel {

// What the dialog shows; called from the scan thread.
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void set_range(std::uint32_t maximum) = 0;
  // The text line ("%d Frame scanning.") and the bar's position.
  virtual void show(const std::string& text, std::uint32_t position) = 0;
};

using ScanWork = std::function<void(ScanProgress&, const std::atomic<bool>& cancel)>;

// Runs `work` on a worker thread behind a modal dialog and returns when it is done.
class ScanHost {
 public:
  virtual ~ScanHost() = default;
  virtual void run(const ScanWork& work) = 0;
};

struct IndexOptions {
  bool prescan = true;   // setting "PreScan"
  std::string tmp_path;  // setting "TmpPath": folder of a disc stream's TempCopy and SIF file
};

enum class IndexOutcome : std::uint8_t {
  Loaded,        // from the SIF file
  Scanned,       // by the pre-scan, and written to the SIF file
  ScannedOnly,   // by the pre-scan, but the SIF file could not be written: this opening only
  Cancelled,     // the scan was cancelled: no index, no file left behind
  NotBuilt,      // no SIF file and "PreScan" off: the first full playback builds it
};

// The smallest shift that brings `total` to 32767 or less (seek bar and progress ranges).
int range_shift(std::uint64_t total);

struct ScanResult {
  bool completed = false;  // false when cancelled
  bool copied = false;     // a whole TempCopy was written
};

// Pre-scan of an open stream from its first sector into its index; the stream is rewound
// afterwards. A disc stream's sectors also go to its TempCopy; a copy that could not be
// written whole, or a cancelled scan's copy, is deleted.
ScanResult prescan(StreamSource& source, ScanProgress& progress, const std::atomic<bool>& cancel);

// The end of opening: the index from the SIF file, else (with "PreScan") from a pre-scan
// run through `host` (inline, without progress, when null).
IndexOutcome load_or_build_index(StreamSource& source, const IndexOptions& options, ScanHost* host);

}  // namespace psx::zorvel
