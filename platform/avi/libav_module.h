// The FFmpeg libraries' encoders and containers (libav_video.h, libav_movie.h) live in a module,
// libpsx_avcodec.so, loaded the first time one of them is asked for: linked into the programs,
// the libraries and their dependencies cost every start tens of milliseconds, even of the
// commands that never encode.
//
// The module is looked for in the program's own folder (the build tree keeps it beside the
// programs in bin/), then in ../lib beside it (an installed tree), then by its name alone on
// the system's library path. Without it, or without the libraries it needs, the functions
// below answer as a build without the libraries would: no encoder installed, no movie.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/avi/movie_sink.h"
#include "platform/avi/video_codecs.h"
#include "platform/avi/video_compressor.h"

namespace psx::platform::libav {

// Matroska and MP4 files (libav_movie.h).
enum class Container { matroska, mp4 };
enum class SoundCodec { pcm, flac, aac };

struct MovieOptions {
  Container container = Container::matroska;
  const VideoCodec* video = nullptr;  // h264 or ffv1
  SoundCodec sound = SoundCodec::flac;
  std::uint32_t quality = 10000;
  std::uint32_t key_frame_every = 0;
  std::uint32_t bytes_per_second = 0;
  int threads = 0;
  bool variable_rate = false;
};

inline constexpr const char* kModuleFileName = "libpsx_avcodec.so";
inline constexpr const char* kModuleEntryName = "psx_avcodec_module";
// Raised whenever the table or a type it passes changes: a module left from another build
// is refused rather than called with the wrong layout.
inline constexpr std::uint32_t kModuleVersion = 1;

// What the module's entry point hands back. Both sides are built from these headers by the
// same compiler, so C++ types cross; what the module makes is destroyed through its own
// code, and the module stays loaded to the end.
struct ModuleTable {
  std::uint32_t version;
  std::uint32_t size;  // sizeof(ModuleTable) where the module was built
  bool (*installed)(const VideoCodec& codec);
  std::vector<CompressorDescription> (*installed_compressors)();
  std::unique_ptr<VideoCompressor> (*open_compressor)(const CompressorChoice& choice);
  void (*set_encoder_threads)(int threads);
  std::unique_ptr<MovieSink> (*open_movie)(const MovieSinkSetup& setup, const MovieOptions& options,
                                           std::string& error);
};
using ModuleEntry = const ModuleTable* (*)();

// The table of the first candidate file that loads and has this version; null with `error`
// saying why the first candidate that is there failed (or the last one, when none is), and
// empty on success. A loaded module is never unloaded.
const ModuleTable* load_module(const std::vector<std::string>& candidates, std::string& error);
// Where the programs look, in order.
std::vector<std::string> module_candidates();
// Loaded on the first call (from any thread); null when the build has no module or it
// cannot be loaded.
const ModuleTable* module();
// Why module() is null: empty when it is not, or when the build has no module.
const std::string& module_error();
// Whether this build made the module at all (else module() never looks for it).
bool module_built();

// Through module(); as without the libraries when it is missing.
bool installed(const VideoCodec& codec);
// The codecs whose encoder the installed library has, in the table's order.
std::vector<CompressorDescription> installed_libav_compressors();
// Null when the handler is not one of them or its encoder is missing.
std::unique_ptr<VideoCompressor> open_libav_compressor(const CompressorChoice& choice);
// Encoder threads of the compressors opened from now on; 0: the encoder decides.
void set_encoder_threads(int threads);
// Null with `error` set when the module, the container, a codec or the file refuses.
std::unique_ptr<MovieSink> open_movie(const MovieSinkSetup& setup, const MovieOptions& options,
                                      std::string& error);

}  // namespace psx::platform::libav
