// Video compressors for the AVI writer: a choice record (what the user picked and with
// which settings), a list of what is installed, and sequential compression: start with an
// input format, compress frame after frame (bytes plus a key-frame flag), end.
//
// Installed: "DIB " full frames, uncompressed bottom-up BGR24 or BGRX32 rows passed
// through as they are, every frame a key frame; and, when the FFmpeg module loads, those of
// the libraries' encoders that are present (libav_module.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_format.h"
#include "platform/avi/avi_writer.h"

namespace psx::platform {

enum class CompressorResult {
  ok,
  not_found,          // no compressor with that code is installed
  unsupported_input,  // the compressor cannot take this input format
  bad_frame,          // a frame that does not match the input format
  not_started,
};

// What a compressor chooser hands back; the programs keep it in their settings.
struct CompressorChoice {
  FourCC type{"vidc"};
  FourCC handler = kDibHandler;
  std::uint32_t key_frame_every = 0;   // 0: the compressor decides
  std::uint32_t quality = 10000;       // 0..10000
  std::uint32_t bytes_per_second = 0;  // 0: no data-rate target
  std::vector<std::byte> state;        // the compressor's own settings, opaque
};

struct CompressorDescription {
  FourCC handler;
  std::string name;
};

struct CompressedFrame {
  // Valid until the next compress or end; may point into the input frame.
  std::span<const std::byte> bytes;
  bool key_frame = false;
};

class VideoCompressor {
 public:
  virtual ~VideoCompressor() = default;
  virtual FourCC handler() const = 0;
  virtual CompressorResult start(const BitmapInfoHeader& input) = 0;
  // The stream format (strf) of the compressed frames; empty before start.
  virtual std::vector<std::byte> output_format() const = 0;
  virtual CompressorResult compress(std::span<const std::byte> frame, CompressedFrame& out) = 0;
  virtual void end() = 0;
};

std::vector<CompressorDescription> installed_compressors();

struct CompressorOpenResult {
  CompressorResult result = CompressorResult::not_found;
  std::unique_ptr<VideoCompressor> compressor;
};
CompressorOpenResult open_compressor(const CompressorChoice& choice);

// A video stream of an AviWriter whose frames pass through a compressor, the way the
// converters write compressed video: set the input format once, then write raw frames.
class CompressedVideoStream {
 public:
  CompressedVideoStream(AviWriter& writer, int stream, std::unique_ptr<VideoCompressor> compressor);
  ~CompressedVideoStream();

  // Starts the compressor with the input and gives the stream the compressor's format.
  AviResult set_input_format(const BitmapInfoHeader& input);
  // Compresses one raw frame and writes it at the frame position.
  AviResult write_frame(std::uint64_t position, std::span<const std::byte> frame);
  void end();

 private:
  AviWriter& writer_;
  int stream_;
  std::unique_ptr<VideoCompressor> compressor_;
  bool started_ = false;
};

}  // namespace psx::platform
