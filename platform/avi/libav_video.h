// Inside the FFmpeg module (libav_module.h): the video encoders of the installed libraries
// (libavcodec, libswscale) behind the compressor interface, and the encoder set-up the movie
// muxer shares with them. Bottom-up BGR24 or BGRX32 pictures are converted to the encoder's
// own layout: RGB for the lossless ones, YUV with the BT.601 matrix (range tagged) for the
// others.
//
// The choice record's fields: quality 10000 .. 0 is MJPEG's quantiser 2 .. 31 and x264's
// CRF 18 .. 51; a data rate makes x264 aim at that average bit rate instead (the
// compressor is not told the frame rate, so it counts 30 pictures a second); the key-frame
// interval is the encoder's group of pictures (0: its own). Lossless codecs take neither
// quality nor rate.
//
// Each compressor is used by one thread at a time; the encoder may run threads of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/avi/video_codecs.h"
#include "platform/avi/video_compressor.h"

struct AVCodecContext;
struct AVFrame;

namespace psx::platform::avcodec {

using libav::VideoCodec;

// What the module's table serves (libav_module.h has the callers' side).
bool installed(const VideoCodec& codec);
std::vector<CompressorDescription> installed_libav_compressors();
std::unique_ptr<VideoCompressor> open_libav_compressor(const CompressorChoice& choice);
void set_encoder_threads(int threads);
int encoder_threads();

struct VideoEncoderSetup {
  int width = 0;
  int height = 0;
  int time_base_num = 1;  // seconds per timestamp unit
  int time_base_den = 30;
  std::uint32_t quality = 10000;  // 0..10000, as the choice record holds it
  std::uint32_t key_frame_every = 0;
  std::uint32_t bytes_per_second = 0;
  int threads = 0;
  bool global_header = false;  // parameter sets in the stream header (Matroska, MP4)
  bool low_delay = true;       // one packet out for every picture in (AVI chunks)
};

struct AVCodecContextFree {
  void operator()(AVCodecContext* context) const;
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextFree>;

// An opened encoder for the codec, or null when the library refuses.
CodecContextPtr open_video_encoder(const VideoCodec& codec, const VideoEncoderSetup& setup);

// Converts bottom-up BGR rows (24 or 32 bits) into an encoder's pictures.
class PictureConverter {
 public:
  PictureConverter();
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  bool start(const AVCodecContext& encoder, int bits_per_pixel);
  // The converted picture (an AVFrame) with the given timestamp; null when the rows are short.
  AVFrame* convert(std::span<const std::byte> rows, std::int64_t pts);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace psx::platform::avcodec
