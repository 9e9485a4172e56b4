// The AVI file of a conversion on the platform AVI writer: one 24-bit video stream
// (through a compressor unless the options say "DIB "), and a 44,100 Hz PCM stream when
// the movie has sound. Failures are shown with the texts users know and return -1. Given a
// sink factory, the same pictures and sound go to the sink it makes instead (another
// container), at the same frame and sample positions. A file whose writing failed (a full
// disk) is removed at close rather than left broken.
// Uncompressed AVI pictures all have one size, so once planned, every picture's place in the
// file is known: decoding threads can put pictures there while the writer goes on in order.
// Owned and used by one thread at a time (the conversion's writer, then whoever closes),
// place_picture() aside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/avi/avi_writer.h"
#include "platform/avi/movie_sink.h"
#include "platform/avi/video_compressor.h"
#include "vidmora/core/analysis.h"
#include "vidmora/core/avi_options.h"
#include "vidmora/core/front_end.h"
#include "vidmora/core/output_picture.h"

namespace psx::vidmora {

inline constexpr int kOutputSampleRate = 44100;

class AviOutput {
 public:
  AviOutput() = default;
  AviOutput(const AviOutput&) = delete;
  AviOutput& operator=(const AviOutput&) = delete;
  ~AviOutput() { close(); }

  int open(const std::filesystem::path& path, FrontEnd& front, platform::MovieSinkFactory sink = {});
  // `output_frames` and `samples_per_frame` only fill the length hints.
  int create_streams(const OutputPicture& picture, int frame_rate, std::int64_t output_frames,
                     const AudioTrack& audio, int samples_per_frame, const AviOptions& options,
                     FrontEnd& front);
  // For uncompressed AVI: works out where the pictures of `frames` frames go, each followed
  // by `samples_per_frame` samples of sound, and sets the disk space aside. Nothing
  // happens for other outputs.
  void plan_pictures(std::int64_t frames, int samples_per_frame);
  bool places_pictures() const { return !picture_at_.empty(); }
  // Puts the picture of a planned frame in its place, unless another picture is being put
  // in place right now: then nothing is written (nullopt) and write_picture() writes it
  // later. Pictures go in one at a time, since the kernel writes to one file one at a time
  // anyway and contending there costs more than it gains; a caller never waits. Safe from
  // any thread while the owner writes, until close(). write_picture() then records it.
  std::optional<platform::AviResult> try_place_picture(std::int64_t index,
                                                       const OutputPicture& picture) const;
  // A failed write makes the file unusable: close() then removes it. `placed` holds what
  // try_place_picture() answered when it has put this picture in place already.
  platform::AviResult write_picture(std::int64_t index, const OutputPicture& picture,
                                    std::optional<platform::AviResult> placed = std::nullopt);
  platform::AviResult write_sound(std::int64_t position, std::span<const std::int16_t> interleaved,
                                  int samples);
  // Completes the file; false when a write or the completion failed, and the file (when
  // it is a regular file) is gone. Safe to call more than once: later calls answer true.
  bool close();

  bool is_open() const { return writer_ != nullptr || sink_ != nullptr || sink_factory_ != nullptr; }
  bool has_sound() const { return audio_stream_ >= 0 || (sink_ != nullptr && channels_ > 0); }

 private:
  void release();
  platform::AviResult place_locked(std::int64_t index, const OutputPicture& picture) const;
  platform::AviResult note(platform::AviResult result);

  std::filesystem::path path_;
  bool write_failed_ = false;
  std::unique_ptr<platform::AviWriter> writer_;
  std::unique_ptr<platform::CompressedVideoStream> compressed_;
  std::filesystem::path sink_path_;
  platform::MovieSinkFactory sink_factory_;  // set from open until create_streams makes the sink
  std::unique_ptr<platform::MovieSink> sink_;
  std::vector<std::uint64_t> picture_at_;  // planned file positions of the frames' pictures
  std::size_t picture_bytes_ = 0;
  mutable std::mutex place_mutex_;  // held while a picture goes in
  int video_stream_ = -1;
  int audio_stream_ = -1;
  int channels_ = 0;
};

// The video stream header's scale for a frame rate (rate 1,000,000).
inline std::uint32_t video_scale(int frame_rate) {
  return frame_rate > 0 ? 1000000u / static_cast<std::uint32_t>(frame_rate) : 1000000u;
}

}  // namespace psx::vidmora
