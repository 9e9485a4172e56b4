#include "zorvel/core/prescan.h"

#include <cstdio>

#include "zorvel/core/messages.h"
#include "zorvel/core/sif_file.h"

namespace psx::zorvel {

namespace {

// Replaces any old copy; null when it cannot be created (the scan goes on without one).
std::FILE* create_temp_copy(const StreamSource& source) {
  if (source.form() != SourceForm::AspiCd || source.temp_copy_path().empty()) return nullptr;
  return std::fopen(source.temp_copy_path().c_str(), "wb");
}

}  // namespace

int range_shift(std::uint64_t total) {
  int s = 0;
  while ((total >> s) > 32767) ++s;
  return s;
}

ScanResult prescan(StreamSource& source, platform::TaskProgress& progress) {
  FrameIndex& index = source.index();
  index.frame_count = 0;
  index.audio_sectors = 0;
  const std::uint64_t total = source.sector_total();
  std::FILE* copy = create_temp_copy(source);
  bool copy_whole = copy != nullptr;
  const int shift = range_shift(total);
  progress.set_range(static_cast<std::uint32_t>(total >> shift));
  source.rewind();
  for (std::uint32_t sector = 0; source.read_sector_header() != 0; ++sector) {
    if (copy_whole) copy_whole = source.aspi() != nullptr && source.aspi()->write_sector_to(copy);
    switch (kind_of(source.subheader())) {
      case SectorKind::Audio:
        ++index.audio_sectors;
        source.skip_body();
        break;
      case SectorKind::Movie:
        source.read_movie_header_only();
        if (source.movie_header().sector_index == 0 && index.add_frame(sector))
          progress.report(scan_progress_text(index.frame_count), sector >> shift);
        break;
      case SectorKind::Other: source.skip_body(); break;
    }
    if (ends_stream(source.subheader()) || progress.cancelled()) break;
  }
  if (copy != nullptr && std::fclose(copy) != 0) copy_whole = false;
  source.rewind();
  const bool cancelled = progress.cancelled();
  if (copy != nullptr && (cancelled || !copy_whole)) std::remove(source.temp_copy_path().c_str());
  if (cancelled) index.clear();
  return {!cancelled, copy_whole && !cancelled};
}

IndexOutcome load_or_build_index(StreamSource& source, const IndexOptions& options) {
  platform::InlineTaskHost in_place;
  return load_or_build_index(source, options, in_place);
}

IndexOutcome load_or_build_index(StreamSource& source, const IndexOptions& options,
                                 platform::TaskHost& host) {
  FrameIndex& index = source.index();
  if (source.form() == SourceForm::AspiCd)
    source.set_temp_copy_path(options.tmp_path.empty() ? source.title()
                                                       : options.tmp_path + "/" + source.title());
  // A disc stream whose index is loaded is still read from the disc: the copy is not reopened.
  if (load_sif(source.sif_path(), index)) {
    index.publish();
    return IndexOutcome::Loaded;
  }
  if (!options.prescan) {
    index.clear();
    return IndexOutcome::NotBuilt;
  }
  ScanResult result;
  // The scan's own result decides, not the host's: it has already kept or dropped the copy.
  host.run({kScanCaption, {}, true},
           [&](platform::TaskProgress& progress) { result = prescan(source, progress); });
  if (!result.completed) return IndexOutcome::Cancelled;
  index.publish();
  if (!write_sif(source.sif_path(), index)) return IndexOutcome::ScannedOnly;
  if (result.copied) source.use_temp_copy();  // stays on the disc if it cannot be opened
  return IndexOutcome::Scanned;
}

}  // namespace psx::zorvel
