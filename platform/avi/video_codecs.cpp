/*
 * Keeps one constant codec table, built on first use, and searches it in order by AVI code or by
 * key. Both lookups return pointers into that table, so callers must not free them.
 */
#include "platform/avi/video_codecs.h"

namespace psx::platform::libav {

const std::vector<VideoCodec>& known_video_codecs() {
  static const std::vector<VideoCodec> codecs = {
      {"mjpeg", FourCC{"MJPG"}, "mjpeg", "Motion JPEG", false},
      {"ffv1", FourCC{"FFV1"}, "ffv1", "FFV1 (lossless)", true},
      {"utvideo", FourCC{"ULRG"}, "utvideo", "Ut Video RGB (lossless)", true},
      {"huffyuv", FourCC{"HFYU"}, "huffyuv", "HuffYUV RGB (lossless)", true},
      {"h264", FourCC{"H264"}, "libx264", "H.264 (x264)", false},
  };
  return codecs;
}

const VideoCodec* find_video_codec(FourCC handler) {
  for (const VideoCodec& c : known_video_codecs())
    if (c.handler == handler) return &c;
  return nullptr;
}

// Compares text exactly, case included: "h264" finds the x264 entry, "H264" gives null.
const VideoCodec* video_codec_named(std::string_view key) {
  for (const VideoCodec& c : known_video_codecs())
    if (key == c.key) return &c;
  return nullptr;
}

}  // namespace psx::platform::libav
