// Matroska and MP4 files through the FFmpeg libraries: H.264 or FFV1 pictures (YUV with the
// BT.601 matrix, or RGB for FFV1, tagged as such) and PCM, FLAC or AAC sound. Timestamps are
// the frame and sample positions the conversion writes at. With `variable_rate` a picture
// equal to the one before is not stored again, so the one before lasts until the next
// change: frames picked by sector position keep their own times.
#pragma once

#include <memory>
#include <string>

#include "platform/avi/libav_video.h"
#include "platform/avi/movie_sink.h"

namespace psx::platform::libav {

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

// Null with `error` set when the container, a codec or the file refuses.
std::unique_ptr<MovieSink> open_movie(const MovieSinkSetup& setup, const MovieOptions& options,
                                      std::string& error);

}  // namespace psx::platform::libav
