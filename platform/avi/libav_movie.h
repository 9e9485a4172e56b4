// Inside the FFmpeg module (libav_module.h): Matroska and MP4 files through the libraries:
// H.264 or FFV1 pictures (YUV with the BT.601 matrix, or RGB for FFV1, tagged as such) and
// PCM, FLAC or AAC sound. Timestamps are the frame and sample positions the conversion writes
// at. With `variable_rate` a picture equal to the one before is not stored again, so the one
// before lasts until the next change: frames picked by sector position keep their own times.
#pragma once

#include <memory>
#include <string>

#include "platform/avi/libav_module.h"
#include "platform/avi/libav_video.h"
#include "platform/avi/movie_sink.h"

namespace psx::platform::avcodec {

using libav::Container;
using libav::MovieOptions;
using libav::SoundCodec;

// Null with `error` set when the container, a codec or the file refuses.
std::unique_ptr<MovieSink> open_movie(const MovieSinkSetup& setup, const MovieOptions& options,
                                      std::string& error);

}  // namespace psx::platform::avcodec
