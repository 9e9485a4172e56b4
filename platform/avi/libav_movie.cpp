/*
 * Writes pictures and 16-bit sound into one Matroska or MP4 file with libavformat. Opening goes
 * from the container through the encoders and their streams to the file and its header, since each
 * step needs the one before. Pictures are converted and sent to their encoder at once, while sound
 * gathers in pending_ until it fills an encoder frame; both end in drain, which hands the packets
 * to the container. A failure in an encoder or the container sets failed_, after which the write
 * calls refuse. close flushes the encoders and writes the trailer if nothing failed, and remembers
 * its result.
 */
#include "platform/avi/libav_movie.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace psx::platform::avcodec {

namespace {

// av_strerror puts a generic text in the buffer even for a code it does not know, so its result
// can be ignored.
std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Nothing here locks: pictures and sound share packet_ and format_, so calls on one movie must not
// overlap.
class LibavMovie final : public MovieSink {
 public:
  // A movie dropped without close() still gets its trailer; after an explicit close() this call
  // does nothing more.
  ~LibavMovie() override { close(); }

  bool open(const MovieSinkSetup& setup, const MovieOptions& options, std::string& error) {
    setup_ = setup;
    variable_rate_ = options.variable_rate;
    const char* container = options.container == Container::mp4 ? "mp4" : "matroska";
    const std::string path = setup.path.string();
    if (avformat_alloc_output_context2(&format_, nullptr, container, path.c_str()) < 0 ||
        format_ == nullptr) {
      error = "the container cannot be made";
      return false;
    }
    // Admits combinations libavformat counts as experimental, which in some of its releases
    // include FLAC in MP4.
    format_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Such containers store codec headers once, outside the packets, so the encoders must be told
    // before they are opened.
    const bool global_header = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    if (options.video == nullptr || !avcodec::installed(*options.video)) {
      error = "the video encoder is not installed";
      return false;
    }
    VideoEncoderSetup v;
    v.width = setup.width;
    v.height = setup.height;
    // One tick is one picture: scale 1 and rate 25 give 1/25 s, so position 50 is shown at 2 s.
    v.time_base_num = static_cast<int>(setup.scale);
    v.time_base_den = static_cast<int>(setup.rate);
    v.quality = options.quality;
    v.key_frame_every = options.key_frame_every;
    v.bytes_per_second = options.bytes_per_second;
    v.threads = options.threads;
    v.global_header = global_header;
    // The container takes packets later than their pictures, so the encoder may hold some back;
    // drain copes with none or several per picture.
    v.low_delay = false;
    video_ = open_video_encoder(*options.video, v);
    if (!video_ || !converter_.start(*video_, 24)) {
      error = std::string("the ") + options.video->key + " encoder refuses the pictures";
      return false;
    }
    video_stream_ = add_stream(*video_);
    if (video_stream_ == nullptr) {
      error = "the video stream cannot be made";
      return false;
    }
    if (setup.channels > 0 && !open_sound(options, global_header, error)) return false;

    // Created only after the encoders have accepted the setup, so a refusal up to here leaves an
    // existing file of that name untouched.
    int r = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
    file_made_ = r >= 0;
    if (r < 0) {
      error = "cannot create the file (" + av_text(r) + ")";
      return false;
    }
    r = avformat_write_header(format_, nullptr);
    if (r < 0) {
      error = "the container refuses the streams (" + av_text(r) + ")";
      return false;
    }
    packet_ = av_packet_alloc();
    // Also the mark that the write calls may run, which is why it depends on the packet they need.
    header_written_ = packet_ != nullptr;
    return header_written_;
  }

  AviResult write_picture(std::uint64_t position, std::span<const std::byte> rows) override {
    if (closed_ || !header_written_) return AviResult::closed;
    if (failed_) return AviResult::io_error;
    // Gaps are allowed, going back is not: after position 5, position 8 is accepted and 5 refused.
    if (pictures_ > 0 && position < next_position_) return AviResult::bad_position;
    // The sizes are compared first, so memcmp never reads past the shorter picture.
    const bool same = variable_rate_ && pictures_ > 0 && rows.size() == last_.size() &&
                      std::memcmp(rows.data(), last_.data(), rows.size()) == 0;
    // Moves on for a picture that is not stored, too, so that close knows where the last one ends:
    // of equal pictures at 0, 1 and 2 only the first is encoded, and close encodes it again at 2.
    next_position_ = position + 1;
    if (same) {
      held_back_ = true;
      return AviResult::ok;
    }
    held_back_ = false;
    if (variable_rate_) last_.assign(rows.begin(), rows.end());
    ++pictures_;
    last_position_ = position;
    return encode_picture(rows, position);
  }

  AviResult write_sound(std::uint64_t position, std::span<const std::int16_t> interleaved,
                        std::uint32_t samples) override {
    if (closed_ || !header_written_) return AviResult::closed;
    if (failed_) return AviResult::io_error;
    if (!sound_) return AviResult::bad_stream;
    // Counted in samples per channel. A sound encoder exists only when channels is above zero, so
    // the division holds.
    const std::uint64_t held = sound_position_ + pending_.size() / setup_.channels;
    if (position < held) return AviResult::bad_position;
    // A gap becomes silence: with 5000 samples encoded and 200 pending, sound for position 5300 is
    // preceded by 100 zero samples per channel.
    pending_.resize(pending_.size() + (position - held) * setup_.channels, 0);
    const std::size_t values = static_cast<std::size_t>(samples) * setup_.channels;
    if (interleaved.size() < values) return AviResult::invalid_argument;
    pending_.insert(pending_.end(), interleaved.begin(),
                    interleaved.begin() + static_cast<std::ptrdiff_t>(values));
    return encode_sound(false);
  }

  // True once the file exists (it replaced any file of that name).
  bool file_made() const { return file_made_; }

  AviResult close() override {
    if (closed_) return close_result_;
    // Set first, so that a second call, the destructor's among them, returns the stored result and
    // touches nothing already freed.
    closed_ = true;
    if (header_written_) {
      // The last picture lasts until the end of what was written.
      if (held_back_ && !failed_ && last_position_ + 1 < next_position_)
        encode_picture(last_, next_position_ - 1);
      // A null frame ends the stream and brings out the pictures the encoder still holds. This and
      // the last sound must come before the trailer, which finishes the file.
      if (!failed_) drain(video_.get(), video_stream_, nullptr);
      if (sound_ && !failed_) encode_sound(true);
      if (!failed_ && av_write_trailer(format_) < 0) failed_ = true;
    }
    // Closing writes out what is still buffered, so a full disk may show only here. It has to
    // precede avformat_free_context, which does not close the file.
    if (format_ != nullptr && format_->pb != nullptr && avio_closep(&format_->pb) < 0) failed_ = true;
    close_result_ = failed_ || !header_written_ ? AviResult::io_error : AviResult::ok;
    av_packet_free(&packet_);
    av_frame_free(&sound_frame_);
    video_.reset();
    sound_.reset();
    avformat_free_context(format_);
    format_ = nullptr;
    return close_result_;
  }

 private:
  // The encoder must already be open, because its extra data is copied into the stream. The time
  // base set here is a request that avformat_write_header may change.
  AVStream* add_stream(const AVCodecContext& encoder) {
    AVStream* s = avformat_new_stream(format_, nullptr);
    if (s == nullptr || avcodec_parameters_from_context(s->codecpar, &encoder) < 0) return nullptr;
    s->time_base = encoder.time_base;
    return s;
  }

  bool open_sound(const MovieOptions& options, bool global_header, std::string& error) {
    const char* name = options.sound == SoundCodec::aac    ? "aac"
                       : options.sound == SoundCodec::flac ? "flac"
                                                           : "pcm_s16le";
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (encoder == nullptr) {
      error = std::string("the ") + name + " encoder is not installed";
      return false;
    }
    sound_.reset(avcodec_alloc_context3(encoder));
    AVCodecContext& c = *sound_;
    c.sample_rate = static_cast<int>(setup_.sample_rate);
    // The AAC encoder takes planar floats, the other two interleaved 16-bit samples; encode_sound
    // branches on this format.
    c.sample_fmt = options.sound == SoundCodec::aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c.ch_layout, setup_.channels);
    // One tick per sample, so sample positions serve as timestamps unchanged.
    c.time_base = AVRational{1, c.sample_rate};
    if (options.sound == SoundCodec::aac) c.bit_rate = 96000 * setup_.channels;
    if (global_header) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(&c, encoder, nullptr) < 0) {
      error = std::string("the ") + name + " encoder refuses the sound";
      return false;
    }
    sound_stream_ = add_stream(c);
    if (sound_stream_ == nullptr) {
      error = "the sound stream cannot be made";
      return false;
    }
    // PCM reports a frame size of 0, meaning any length will do; 1024 then sets the packet size.
    frame_samples_ = c.frame_size > 0 ? c.frame_size : 1024;
    sound_frame_ = av_frame_alloc();
    if (sound_frame_ == nullptr) return false;
    sound_frame_->format = c.sample_fmt;
    sound_frame_->nb_samples = frame_samples_;
    av_channel_layout_copy(&sound_frame_->ch_layout, &c.ch_layout);
    sound_frame_->sample_rate = c.sample_rate;
    // The buffer is sized for a full frame, so encode_sound may lower nb_samples for a short last
    // one.
    return av_frame_get_buffer(sound_frame_, 0) >= 0;
  }

  AviResult encode_picture(std::span<const std::byte> rows, std::uint64_t position) {
    AVFrame* picture = converter_.convert(rows, static_cast<std::int64_t>(position));
    if (picture == nullptr) return AviResult::invalid_argument;
    return drain(video_.get(), video_stream_, picture);
  }

  // Full encoder frames from the pending samples; at the end the rest as a short one.
  AviResult encode_sound(bool final) {
    const std::size_t channels = setup_.channels;
    // Samples per channel taken so far; pending_ is cut once after the loop, not moved for every
    // frame.
    std::size_t used = 0;
    while (!failed_) {
      const std::size_t left = pending_.size() / channels - used;
      // With frames of 1024 and 2500 samples pending, two frames go out and 452 samples wait for
      // more sound, or leave as a short frame at the end.
      if (left == 0 || (left < static_cast<std::size_t>(frame_samples_) && !final)) break;
      const int n = static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(frame_samples_)));
      // The encoder may still hold the previous frame's buffer; this gives the frame a new one in
      // that case, so the samples it holds are not overwritten.
      if (av_frame_make_writable(sound_frame_) < 0) return fail();
      sound_frame_->nb_samples = n;
      const std::int16_t* from = pending_.data() + used * channels;
      if (sound_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        // Splits the channels into planes and scales to -1..1: 16384 becomes 0.5 and -32768
        // becomes -1.
        for (std::size_t ch = 0; ch < channels; ++ch) {
          auto* plane = reinterpret_cast<float*>(sound_frame_->data[ch]);
          for (int i = 0; i < n; ++i)
            plane[i] = static_cast<float>(from[static_cast<std::size_t>(i) * channels + ch]) / 32768.0f;
        }
      } else {
        std::memcpy(sound_frame_->data[0], from, static_cast<std::size_t>(n) * channels * 2);
      }
      sound_frame_->pts = static_cast<std::int64_t>(sound_position_);
      sound_position_ += static_cast<std::uint64_t>(n);
      used += static_cast<std::size_t>(n);
      if (drain(sound_.get(), sound_stream_, sound_frame_) != AviResult::ok) return AviResult::io_error;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used * channels));
    if (final && !failed_) drain(sound_.get(), sound_stream_, nullptr);
    return failed_ ? AviResult::io_error : AviResult::ok;
  }

  // Sends a frame (null: the end) and writes every packet the encoder gives back.
  AviResult drain(AVCodecContext* encoder, AVStream* stream, AVFrame* frame) {
    // The loop below reads until the encoder has nothing left to give, so the next frame is not
    // turned away for unread packets.
    if (avcodec_send_frame(encoder, frame) < 0) return fail();
    for (;;) {
      const int r = avcodec_receive_packet(encoder, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return AviResult::ok;
      if (r < 0) return fail();
      // The stream's time base can differ from the encoder's: Matroska counts milliseconds, so
      // tick 50 of 1/25 s becomes 2000.
      av_packet_rescale_ts(packet_, encoder->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // Orders the packets of both streams by time and takes over the packet's reference, which
      // leaves packet_ blank for the next round.
      if (av_interleaved_write_frame(format_, packet_) < 0) return fail();
    }
  }

  AviResult fail() {
    failed_ = true;
    return AviResult::io_error;
  }

  MovieSinkSetup setup_;
  bool variable_rate_ = false;
  AVFormatContext* format_ = nullptr;
  CodecContextPtr video_;
  CodecContextPtr sound_;
  // Both streams belong to format_ and go with it.
  AVStream* video_stream_ = nullptr;
  AVStream* sound_stream_ = nullptr;
  PictureConverter converter_;
  AVPacket* packet_ = nullptr;
  AVFrame* sound_frame_ = nullptr;
  int frame_samples_ = 1024;
  std::vector<std::int16_t> pending_;  // interleaved samples not yet encoded
  std::uint64_t sound_position_ = 0;   // samples encoded
  std::vector<std::byte> last_;        // the last stored picture (variable rate)
  std::uint64_t pictures_ = 0;
  std::uint64_t last_position_ = 0;
  // The lowest position the next picture may have.
  std::uint64_t next_position_ = 0;
  bool held_back_ = false;
  bool file_made_ = false;
  bool header_written_ = false;
  bool failed_ = false;
  bool closed_ = false;
  AviResult close_result_ = AviResult::ok;
};

}  // namespace

std::unique_ptr<MovieSink> open_movie(const MovieSinkSetup& setup, const MovieOptions& options,
                                      std::string& error) {
  if (setup.width <= 0 || setup.height <= 0 || setup.scale == 0 || setup.rate == 0) {
    error = "no picture size or frame rate";
    return nullptr;
  }
  auto movie = std::make_unique<LibavMovie>();
  if (!movie->open(setup, options, error)) {
    // Closes the file before it is removed. Only a file this attempt created is deleted, not one
    // left alone by an earlier refusal.
    movie->close();
    std::error_code ignored;
    if (movie->file_made()) std::filesystem::remove(setup.path, ignored);
    return nullptr;
  }
  return movie;
}

}  // namespace psx::platform::avcodec
