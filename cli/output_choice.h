// What the output of convert and export is: --format avi|mkv|mp4 (the output file's
// extension when not given), --codec raw|mjpeg|ffv1|utvideo|huffyuv|h264 and, for
// Matroska and MP4, --audio pcm|flac|aac. The uncompressed AVI stays the default and is
// written exactly as without these options.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "cli/options.h"
#include "platform/avi/movie_sink.h"
#include "reelix/engine/movie_export.h"
#include "vidmora/core/conversion.h"

namespace psx::cli {

enum class OutputFormat { avi, mkv, mp4 };

struct OutputChoice {
  OutputFormat format = OutputFormat::avi;
  std::string codec = "raw";
  std::string audio;  // empty: FLAC in Matroska, AAC in MP4
  int threads = 0;    // encoder threads; 0: as many as the encoder likes
};

// The value options the choice reads, to add to a command's list.
inline const std::set<std::string> kOutputOptions = {"codec", "format", "audio"};
std::set<std::string> with_output_options(std::set<std::string> valued);

// Reads the options; `out` is the output path given, or empty. An error text when they
// do not fit together or the libraries lack an encoder.
std::optional<std::string> parse_output_choice(const Options& opts, const std::string& out,
                                               OutputChoice& choice);
// `path` with the extension of the chosen format when that is not AVI.
std::string with_output_extension(const std::string& path, const OutputChoice& choice);

// Puts the choice into a conversion's settings: the compressor for AVI, a sink otherwise.
void apply_output_choice(const OutputChoice& choice, vidmora::ConversionSettings& settings);
// Reelix's export to the chosen output.
reelix::AviExportReport export_to_choice(reelix::PlaybackEngine& engine, const std::string& out,
                                         const OutputChoice& choice);

}  // namespace psx::cli
