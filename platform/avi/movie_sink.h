// Where a conversion can put its pictures and sound instead of the AVI writer: a movie file
// of another container (libav_movie.h). Pictures are bottom-up 24-bit rows at frame
// positions; sound is interleaved 16-bit PCM at sample positions. A position past the end
// of what a stream holds leaves a gap: the picture before it lasts longer, the sound is
// silent.
//
// One thread at a time; the sink owns its file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "platform/avi/avi_writer.h"

namespace psx::platform {

struct MovieSinkSetup {
  std::filesystem::path path;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t scale = 1;  // a frame position lasts scale / rate seconds
  std::uint32_t rate = 30;
  std::uint16_t channels = 0;  // 0: no sound
  std::uint32_t sample_rate = 44100;
};

class MovieSink {
 public:
  virtual ~MovieSink() = default;
  virtual AviResult write_picture(std::uint64_t position, std::span<const std::byte> rows) = 0;
  virtual AviResult write_sound(std::uint64_t position, std::span<const std::int16_t> interleaved,
                                std::uint32_t samples) = 0;
  // Completes the file; later calls answer what the first answered.
  virtual AviResult close() = 0;
};

// Null when the file or its streams cannot be made.
using MovieSinkFactory = std::function<std::unique_ptr<MovieSink>(const MovieSinkSetup&)>;

}  // namespace psx::platform
