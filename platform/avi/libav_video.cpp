/*
 * Opens FFmpeg video encoders and feeds them bottom-up BGR pictures. open_video_encoder makes an
 * opened context from a codec and a setup, and PictureConverter takes its size, pixel layout and
 * colour range from that context, so it starts second. LibavCompressor joins the two for callers
 * that want at most one chunk back per picture. The layout is chosen in pick_format alone, so a
 * codec counts as installed exactly when its named encoder exists and takes a layout listed here.
 */
#include "platform/avi/libav_video.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace psx::platform::avcodec {

using libav::find_video_codec;
using libav::known_video_codecs;

namespace {

// Atomic, as it may be set while another thread starts a compressor. It is read at start, so
// encoders already open keep their count.
std::atomic<int> g_encoder_threads{0};

// The picture layouts each codec is fed, best first; the first the encoder takes wins.
std::vector<AVPixelFormat> preferred_formats(const VideoCodec& codec) {
  // The RGB layouts spare the lossless codecs the rounding of a YUV conversion. Any key not named
  // here, h264 among them, gets 4:2:0.
  const std::string_view key = codec.key;
  if (key == "mjpeg") return {AV_PIX_FMT_YUVJ420P};
  if (key == "ffv1") return {AV_PIX_FMT_0RGB32, AV_PIX_FMT_RGB32};
  if (key == "utvideo") return {AV_PIX_FMT_GBRP};
  if (key == "huffyuv") return {AV_PIX_FMT_RGB24, AV_PIX_FMT_RGB32};
  return {AV_PIX_FMT_YUV420P};
}

// The order of preferred_formats decides, not the encoder's: one that lists RGB32 before 0RGB32
// still gets 0RGB32 for ffv1. An encoder that lists no layouts counts as unusable.
AVPixelFormat pick_format(const VideoCodec& codec, const AVCodec& encoder) {
  for (const AVPixelFormat wanted : preferred_formats(codec)) {
    for (const AVPixelFormat* f = encoder.pix_fmts; f != nullptr && *f != AV_PIX_FMT_NONE; ++f)
      if (*f == wanted) return wanted;
  }
  return AV_PIX_FMT_NONE;
}

bool is_rgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

// Quality 10000 is the best the codec gives short of lossless; 0 the smallest file.
int mjpeg_qscale(std::uint32_t quality) {
  // Maps to the scale from 2 (best) to 31: quality 10000 gives 2, 5000 gives 2 + 14 = 16, 0 gives
  // 31. The clamp keeps the unsigned subtraction from wrapping.
  return 2 + static_cast<int>((10000 - std::min<std::uint32_t>(quality, 10000)) * 29 / 10000);
}
int h264_crf(std::uint32_t quality) {
  // Runs from 18 to 51, the top of x264's scale for 8-bit video: quality 5000 gives 18 + 16 = 34.
  return 18 + static_cast<int>((10000 - std::min<std::uint32_t>(quality, 10000)) * 33 / 10000);
}

class LibavCompressor final : public VideoCompressor {
 public:
  explicit LibavCompressor(const VideoCodec& codec, const CompressorChoice& choice)
      : codec_(codec), choice_(choice) {}
  ~LibavCompressor() override { end(); }

  FourCC handler() const override { return codec_.handler; }

  CompressorResult start(const BitmapInfoHeader& input) override {
    // A compressor may be started again; the previous encoder and packet go first.
    end();
    // Uncompressed pictures only. A positive height means bottom-up rows in this header, the order
    // convert reads them in.
    const bool supported = input.width > 0 && input.height > 0 && input.planes == 1 &&
                           input.compression == 0 && (input.bit_count == 24 || input.bit_count == 32) &&
                           input.frame_bytes() != 0;
    if (!supported) return CompressorResult::unsupported_input;
    VideoEncoderSetup setup;
    setup.width = input.width;
    setup.height = input.height;
    setup.quality = choice_.quality;
    setup.key_frame_every = choice_.key_frame_every;
    setup.bytes_per_second = choice_.bytes_per_second;
    setup.threads = encoder_threads();
    encoder_ = open_video_encoder(codec_, setup);
    if (!encoder_ || !converter_.start(*encoder_, input.bit_count)) {
      // The other methods take a non-null encoder_ to mean started, so a refused start must not
      // leave one behind.
      encoder_.reset();
      return CompressorResult::unsupported_input;
    }
    input_ = input;
    packet_ = av_packet_alloc();
    next_pts_ = 0;
    return packet_ != nullptr ? CompressorResult::ok : CompressorResult::unsupported_input;
  }

  std::vector<std::byte> output_format() const override {
    if (!encoder_) return {};
    BitmapInfoHeader h;
    h.width = input_.width;
    h.height = input_.height;
    // An encoder that does not set its depth leaves it at 0, and 24 is given then.
    h.bit_count = static_cast<std::uint16_t>(
        encoder_->bits_per_coded_sample > 0 ? encoder_->bits_per_coded_sample : 24);
    h.compression = codec_.handler.value();
    // Three bytes per pixel whatever the depth: 320x240 gives 230400.
    h.size_image = static_cast<std::uint32_t>(input_.width) * static_cast<std::uint32_t>(input_.height) * 3;
    const auto bytes = h.to_bytes();
    std::vector<std::byte> format(bytes.begin(), bytes.end());
    // Decoders of some codecs need the encoder's extra data, which follows the header.
    if (encoder_->extradata_size > 0) {
      const auto* extra = reinterpret_cast<const std::byte*>(encoder_->extradata);
      format.insert(format.end(), extra, extra + encoder_->extradata_size);
      // The header's first field is its own size and must cover the extra data: 40 bytes and 12
      // more make 52.
      write_le32(format.data(), static_cast<std::uint32_t>(format.size()));
    }
    return format;
  }

  CompressorResult compress(std::span<const std::byte> frame, CompressedFrame& out) override {
    if (!encoder_) return CompressorResult::not_started;
    if (frame.size() != input_.frame_bytes()) return CompressorResult::bad_frame;
    AVFrame* picture = converter_.convert(frame, next_pts_++);
    if (picture == nullptr) return CompressorResult::bad_frame;
    if (avcodec_send_frame(encoder_.get(), picture) < 0) return CompressorResult::bad_frame;
    // The last chunk is released only now, because the caller may have been reading it since the
    // previous call.
    av_packet_unref(packet_);
    const int received = avcodec_receive_packet(encoder_.get(), packet_);
    if (received == AVERROR(EAGAIN)) {
      // An encoder that holds pictures back: this position stays an empty frame.
      out.bytes = {};
      out.key_frame = false;
      return CompressorResult::ok;
    }
    if (received < 0) return CompressorResult::bad_frame;
    // Points into packet_ without a copy, so it holds only until the next compress, start or end.
    out.bytes = {reinterpret_cast<const std::byte*>(packet_->data), static_cast<std::size_t>(packet_->size)};
    out.key_frame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    return CompressorResult::ok;
  }

  // A second call finds nothing to free, so the destructor may follow an explicit end.
  void end() override {
    if (packet_ != nullptr) av_packet_free(&packet_);
    encoder_.reset();
  }

 private:
  VideoCodec codec_;
  CompressorChoice choice_;
  BitmapInfoHeader input_;
  CodecContextPtr encoder_;
  PictureConverter converter_;
  AVPacket* packet_ = nullptr;
  std::int64_t next_pts_ = 0;
};

}  // namespace

bool installed(const VideoCodec& codec) {
  // Looked up by encoder name, not by codec, so another encoder for the same codec does not count.
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
  return encoder != nullptr && pick_format(codec, *encoder) != AV_PIX_FMT_NONE;
}

std::vector<CompressorDescription> installed_libav_compressors() {
  std::vector<CompressorDescription> list;
  for (const VideoCodec& c : known_video_codecs())
    if (avcodec::installed(c)) list.push_back({c.handler, c.description});
  return list;
}

std::unique_ptr<VideoCompressor> open_libav_compressor(const CompressorChoice& choice) {
  const VideoCodec* codec = find_video_codec(choice.handler);
  if (codec == nullptr || !avcodec::installed(*codec)) return nullptr;
  return std::make_unique<LibavCompressor>(*codec, choice);
}

// Negative counts become 0.
void set_encoder_threads(int threads) { g_encoder_threads.store(std::max(threads, 0)); }
int encoder_threads() { return g_encoder_threads.load(); }

// The function takes a pointer to the pointer in order to null it; the parameter is a copy that
// serves for this.
void AVCodecContextFree::operator()(AVCodecContext* context) const { avcodec_free_context(&context); }

CodecContextPtr open_video_encoder(const VideoCodec& codec, const VideoEncoderSetup& setup) {
  // The libraries' own reports would interleave with the programs' output.
  static const bool quiet = [] {
    // The level applies to the whole process; the static sets it once, even if several threads
    // open encoders together.
    av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)quiet;
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec.encoder);
  if (encoder == nullptr) return nullptr;
  const AVPixelFormat format = pick_format(codec, *encoder);
  if (format == AV_PIX_FMT_NONE) return nullptr;
  CodecContextPtr c(avcodec_alloc_context3(encoder));
  if (!c) return nullptr;
  c->width = setup.width;
  c->height = setup.height;
  c->pix_fmt = format;
  c->time_base = AVRational{setup.time_base_num, setup.time_base_den};
  // The inverse of the time base: 1/25 s per tick is 25 pictures a second.
  c->framerate = AVRational{setup.time_base_den, setup.time_base_num};
  c->sample_aspect_ratio = AVRational{1, 1};
  c->thread_count = setup.threads;
  // Frame threads hold pictures back; an AVI chunk must follow its picture at once. MJPEG's
  // slices only add restart markers (larger files, no faster), so it keeps one thread there.
  if (setup.low_delay) {
    c->thread_type = FF_THREAD_SLICE;
    if (std::string_view(codec.key) == "mjpeg") c->thread_count = 1;
  }
  // 0 leaves the encoder's own default in place; larger requests stop at 600, so 1000 becomes 600.
  if (setup.key_frame_every > 0)
    c->gop_size = static_cast<int>(std::min<std::uint32_t>(setup.key_frame_every, 600));
  if (setup.global_header) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // These tags tell players how to turn the pixels back into RGB, and the converter reads
  // color_range to match them. SMPTE 170M has the same matrix as BT.601.
  if (is_rgb(format)) {
    c->colorspace = AVCOL_SPC_RGB;
    c->color_range = AVCOL_RANGE_JPEG;
  } else {
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_range = format == AV_PIX_FMT_YUVJ420P ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  }
  const std::string_view key = codec.key;
  if (key == "mjpeg") {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // The flag selects a fixed quantiser, which the library expects in lambda units. The converter
    // copies this value to each frame.
    c->global_quality = mjpeg_qscale(setup.quality) * FF_QP2LAMBDA;
  } else if (key == "h264") {
    // A data rate replaces the constant quality: 250000 bytes a second become 2000000 bits.
    if (setup.bytes_per_second > 0) {
      c->bit_rate = static_cast<std::int64_t>(setup.bytes_per_second) * 8;
    } else {
      av_opt_set_int(c->priv_data, "crf", h264_crf(setup.quality), 0);
    }
    // Turns off lookahead and B-frames, so that a picture's packet is ready right after it is
    // sent.
    if (setup.low_delay) av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  } else if (key == "ffv1") {
    // Version 3 keeps slices and checksums; its header goes into the extra data.
    av_opt_set_int(c.get(), "level", 3, 0);
    av_opt_set_int(c->priv_data, "slicecrc", 1, 0);
  }
  if (avcodec_open2(c.get(), encoder, nullptr) < 0) return nullptr;
  return c;
}

struct PictureConverter::State {
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  int width = 0;
  int height = 0;
  int bytes_per_pixel = 0;
  int global_quality = 0;
  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
  }
};

PictureConverter::PictureConverter() = default;
// Defaulted here, where State is complete; the owning pointer could not destroy it otherwise.
PictureConverter::~PictureConverter() = default;

bool PictureConverter::start(const AVCodecContext& encoder, int bits_per_pixel) {
  // A restart frees the previous scaler and frame. If it fails before the new frame exists,
  // convert answers null.
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.width = encoder.width;
  s.height = encoder.height;
  s.bytes_per_pixel = bits_per_pixel / 8;
  s.global_quality = encoder.global_quality;
  // BGR0 ignores the fourth byte of each pixel.
  const AVPixelFormat source = bits_per_pixel == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
  // No scaling: exact copies for RGB targets, the BT.601 matrix for YUV ones.
  s.scaler = sws_getContext(s.width, s.height, source, s.width, s.height, encoder.pix_fmt,
                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (s.scaler == nullptr) return false;
  const int full_range = encoder.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // The source is full range and the target follows the encoder's tag: white (255) becomes luma
  // 235 in limited range and stays 255 in full range. The last three values are neutral
  // brightness, contrast and saturation, with 1 << 16 standing for 1.0.
  sws_setColorspaceDetails(s.scaler, bt601, 1, bt601, full_range, 0, 1 << 16, 1 << 16);
  s.frame = av_frame_alloc();
  if (s.frame == nullptr) return false;
  s.frame->width = s.width;
  s.frame->height = s.height;
  s.frame->format = encoder.pix_fmt;
  s.frame->colorspace = encoder.colorspace;
  s.frame->color_range = encoder.color_range;
  return av_frame_get_buffer(s.frame, 0) >= 0;
}

AVFrame* PictureConverter::convert(std::span<const std::byte> rows, std::int64_t pts) {
  if (!state_ || state_->frame == nullptr) return nullptr;
  State& s = *state_;
  // Rows are padded to four bytes: 322 pixels of 3 bytes are 966, stored as 968, while 320 pixels
  // fill 960 exactly.
  const std::size_t stride = (static_cast<std::size_t>(s.width) * s.bytes_per_pixel + 3) / 4 * 4;
  if (rows.size() < stride * static_cast<std::size_t>(s.height)) return nullptr;
  // The encoder may still refer to the frame sent before; its buffer is then replaced and not
  // drawn over.
  if (av_frame_make_writable(s.frame) < 0) return nullptr;
  // Bottom-up rows: start at the last one and walk backwards.
  const auto* last =
      reinterpret_cast<const std::uint8_t*>(rows.data()) + stride * static_cast<std::size_t>(s.height - 1);
  const std::uint8_t* planes[1] = {last};
  // A negative stride makes the scaler climb from the last row: with 240 rows of 960 bytes it
  // starts at byte 229440 and ends at 0.
  const int strides[1] = {-static_cast<int>(stride)};
  sws_scale(s.scaler, planes, strides, 0, s.height, s.frame->data, s.frame->linesize);
  s.frame->pts = pts;
  s.frame->quality = s.global_quality;
  // The converter keeps the frame and fills it again on the next call, so callers send it but do
  // not free it.
  return s.frame;
}

}  // namespace psx::platform::avcodec
