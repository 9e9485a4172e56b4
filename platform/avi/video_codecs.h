// The compressed video codecs the FFmpeg libraries can offer, installed or not: their
// command-line names, AVI codes and descriptions. Asking this table needs no library; whether a
// codec's encoder is present is the libraries' answer (installed()).
#pragma once

#include <string_view>
#include <vector>

#include "platform/avi/avi_format.h"

namespace psx::platform::libav {

struct VideoCodec {
  const char* key;          // the command line's name: "mjpeg", "ffv1", "utvideo", "huffyuv", "h264"
  FourCC handler;           // the code in AVI files
  const char* encoder;      // libavcodec's encoder name
  const char* description;  // what the compressor choosers show
  bool lossless;
};

const std::vector<VideoCodec>& known_video_codecs();
// Null when unknown.
const VideoCodec* find_video_codec(FourCC handler);
const VideoCodec* video_codec_named(std::string_view key);

}  // namespace psx::platform::libav
