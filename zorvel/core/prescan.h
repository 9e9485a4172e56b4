// Loading the frame index from its SIF file, or building it by a pre-scan of the whole
// stream (which, for a stream read from a disc, also copies its sectors into a TempCopy
// that playback then reads instead of the drive).
//
// The pre-scan runs through the front end's platform::TaskHost: a window shows its
// progress dialog (caption kScanCaption, a text line, a bar, a cancel button) while the
// scan runs on a worker thread; the scan reports "%d Frame scanning." and polls the
// cancel flag after every sector.
#pragma once

#include <cstdint>
#include <string>

#include "platform/tasks/task_host.h"
#include "zorvel/core/stream_source.h"

namespace psx::zorvel {

struct IndexOptions {
  bool prescan = true;   // setting "PreScan"
  std::string tmp_path;  // setting "TmpPath": folder of a disc stream's TempCopy and SIF file
};

enum class IndexOutcome : std::uint8_t {
  Loaded,       // from the SIF file
  Scanned,      // by the pre-scan, and written to the SIF file
  ScannedOnly,  // by the pre-scan, but the SIF file could not be written: this opening only
  Cancelled,    // the scan was cancelled: no index, no file left behind
  NotBuilt,     // no SIF file and "PreScan" off: the first full playback builds it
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
ScanResult prescan(StreamSource& source, platform::TaskProgress& progress);

// The end of opening: the index from the SIF file, else (with "PreScan") from a pre-scan
// run through `host` (in place, without progress, when none is given).
IndexOutcome load_or_build_index(StreamSource& source, const IndexOptions& options, platform::TaskHost& host);
IndexOutcome load_or_build_index(StreamSource& source, const IndexOptions& options);

}  // namespace psx::zorvel
