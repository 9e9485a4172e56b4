// The output picture: a 40-byte bitmap information header followed by 24-bit bottom-up
// rows (blue, green, red, each row padded to 32 bits), at the movie's size or at a
// corrected size with point or bilinear sampling.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vidmora/core/zeroed_bytes.h"

namespace psx::vidmora {

inline constexpr std::size_t kBitmapHeaderSize = 40;

enum class Sampling : std::uint8_t { Point, Bilinear };

struct SizeCorrection {
  bool active = false;
  int width_choice = 0;   // 0 keep, 1 = 160, 2 = 320, 3 = 640
  int height_choice = 0;  // 0 keep, 1 = 120, 2 = 240, 3 = 480
  Sampling sampling = Sampling::Point;

  // The output size for a movie of width x height.
  int output_width(int width) const;
  int output_height(int height) const;
};

class OutputPicture {
 public:
  // A negative size counts as 0. Throws std::bad_alloc when memory is short.
  OutputPicture(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return stride_; }
  std::size_t image_size() const { return stride_ * static_cast<std::size_t>(height_); }
  // Header and rows, as a device-independent bitmap is copied.
  std::span<const std::uint8_t> bitmap() const { return bytes_; }
  std::span<const std::uint8_t> rows() const {
    return std::span<const std::uint8_t>(bytes_).subspan(kBitmapHeaderSize);
  }
  std::span<const std::uint8_t> header() const {
    return std::span<const std::uint8_t>(bytes_).first(kBitmapHeaderSize);
  }
  // Row r counted from the top (stored at h - 1 - r).
  std::uint8_t* row(int r) {
    return bytes_.data() + kBitmapHeaderSize + static_cast<std::size_t>(height_ - 1 - r) * stride_;
  }

 private:
  int width_;
  int height_;
  std::size_t stride_;
  ZeroedBytes bytes_;
};

// One row of 32-bit pixels to 24-bit ones: the SIMD form where the processor has it, and
// the plain one it must equal.
void copy_bgrx_to_bgr(const std::uint8_t* src, std::uint8_t* dst, int pixels);
void copy_bgrx_to_bgr_scalar(const std::uint8_t* src, std::uint8_t* dst, int pixels);

// Fills the output picture from a decoder frame buffer (top-down 32-bit pixels with
// `frame_stride` bytes a row) of a movie of `width` x `height`. The sampling positions
// are worked out once per picture size.
class PictureScaler {
 public:
  PictureScaler(int width, int height, const SizeCorrection& correction, int out_width, int out_height);
  void convert(std::span<const std::uint8_t> frame, std::size_t frame_stride, OutputPicture& out) const;
  // Whether convert() only copies the movie's pixels into `out` (no size correction, the
  // same size), so they may be written there directly.
  bool copies(const OutputPicture& out) const {
    return !correct_ && out.width() == width_ && out.height() == height_;
  }

 private:
  struct Tap {
    int index;       // source row or column, -1: black
    float fraction;  // bilinear weight of index + 1
  };
  void copy(std::span<const std::uint8_t> frame, std::size_t frame_stride, OutputPicture& out) const;
  void point(std::span<const std::uint8_t> frame, std::size_t frame_stride, OutputPicture& out) const;
  void bilinear(std::span<const std::uint8_t> frame, std::size_t frame_stride, OutputPicture& out) const;

  int width_;
  int height_;
  bool correct_;
  Sampling sampling_;
  std::vector<Tap> rows_;
  std::vector<Tap> columns_;
};

}  // namespace psx::vidmora
