/*
 * Opens the compressor a choice names and feeds an AVI stream through it. The uncompressed handler
 * is served here by a pass-through; other handlers go to the libav module. CompressedVideoStream
 * owns its compressor, and set_input_format must start it before write_frame passes frames to the
 * writer.
 */
#include "platform/avi/video_compressor.h"

#include "platform/avi/libav_module.h"

namespace psx::platform {

namespace {

class DibCompressor final : public VideoCompressor {
 public:
  FourCC handler() const override { return kDibHandler; }

  CompressorResult start(const BitmapInfoHeader& input) override {
    // Bottom-up rows only: top-down frames would need flipping, which no caller wants.
    const bool supported = input.width > 0 && input.height > 0 && input.planes == 1 &&
                           input.compression == 0 && (input.bit_count == 24 || input.bit_count == 32) &&
                           input.frame_bytes() != 0;
    if (!supported) return CompressorResult::unsupported_input;
    format_ = input;
    // Computed here, not taken from the caller's header, because compress() accepts only frames of
    // exactly this length.
    format_.size_image = input.frame_bytes();
    format_.colors_used = 0;
    format_.colors_important = 0;
    started_ = true;
    return CompressorResult::ok;
  }

  std::vector<std::byte> output_format() const override {
    if (!started_) return {};
    const auto bytes = format_.to_bytes();
    return {bytes.begin(), bytes.end()};
  }

  CompressorResult compress(std::span<const std::byte> frame, CompressedFrame& out) override {
    if (!started_) return CompressorResult::not_started;
    if (frame.size() != format_.size_image) return CompressorResult::bad_frame;
    // No copy is made, so the caller's buffer must outlive the use of out.
    out.bytes = frame;
    out.key_frame = true;
    return CompressorResult::ok;
  }

  void end() override { started_ = false; }

 private:
  BitmapInfoHeader format_;
  bool started_ = false;
};

}  // namespace

std::vector<CompressorDescription> installed_compressors() {
  // This entry needs no library, so the list is never empty.
  std::vector<CompressorDescription> list{{kDibHandler, "Full Frames (Uncompressed)"}};
  for (auto& c : libav::installed_libav_compressors()) list.push_back(std::move(c));
  return list;
}

CompressorOpenResult open_compressor(const CompressorChoice& choice) {
  CompressorOpenResult opened;
  if (choice.handler == kDibHandler) {
    opened.result = CompressorResult::ok;
    opened.compressor = std::make_unique<DibCompressor>();
  } else if (auto compressor = libav::open_libav_compressor(choice)) {
    opened.result = CompressorResult::ok;
    opened.compressor = std::move(compressor);
  }
  // When neither branch ran, result is still not_found and compressor null.
  return opened;
}

CompressedVideoStream::CompressedVideoStream(AviWriter& writer, int stream,
                                             std::unique_ptr<VideoCompressor> compressor)
    : writer_(writer), stream_(stream), compressor_(std::move(compressor)) {}

CompressedVideoStream::~CompressedVideoStream() { end(); }

AviResult CompressedVideoStream::set_input_format(const BitmapInfoHeader& input) {
  if (!compressor_ || compressor_->start(input) != CompressorResult::ok) return AviResult::compressor_failed;
  // Set before the writer is asked, so end() still reaches the compressor if set_format fails.
  started_ = true;
  return writer_.set_format(stream_, compressor_->output_format());
}

AviResult CompressedVideoStream::write_frame(std::uint64_t position, std::span<const std::byte> frame) {
  // started_ also implies a non-null compressor_, since set_input_format refuses null; no separate
  // check is needed.
  if (!started_) return AviResult::compressor_failed;
  CompressedFrame out;
  if (compressor_->compress(frame, out) != CompressorResult::ok) return AviResult::compressor_failed;
  return writer_.write(stream_, position, 1, out.bytes, out.key_frame);
}

// Clearing started_ makes a repeated call, such as the destructor's after an explicit end(), do
// nothing.
void CompressedVideoStream::end() {
  if (started_) compressor_->end();
  started_ = false;
}

}  // namespace psx::platform
