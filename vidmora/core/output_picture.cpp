/*
 * Builds a 24-bit bitmap in memory and fills it from 32-bit decoder frames. OutputPicture owns the
 * header and rows; PictureScaler works out in its constructor which source row and column each
 * output pixel takes, and convert() then uses those tables for every frame. Without size
 * correction the tables stay empty and rows are only repacked from four bytes a pixel to three.
 * With it, the picture passed to convert() must have the output size the scaler was built for,
 * since the tables are indexed by its rows.
 */
#include "vidmora/core/output_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vidmora/core/bgr_pack_sse2.h"

namespace psx::vidmora {

// A choice outside 1 to 3 keeps the movie's own width, as does an inactive correction.
int SizeCorrection::output_width(int width) const {
  static constexpr int kWidths[4] = {0, 160, 320, 640};
  return active && width_choice >= 1 && width_choice <= 3 ? kWidths[width_choice] : width;
}

int SizeCorrection::output_height(int height) const {
  static constexpr int kHeights[4] = {0, 120, 240, 480};
  return active && height_choice >= 1 && height_choice <= 3 ? kHeights[height_choice] : height;
}

// The stride rounds a row up to whole 32-bit words: 5 pixels are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes for 15 of pixels. The members are initialised in declaration order, and each
// size here relies on those before it. The vector starts zeroed, so header fields not set below
// are 0 and the picture is black.
OutputPicture::OutputPicture(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_((static_cast<std::size_t>(width_) * 24 + 31) / 32 * 4),
      bytes_(kBitmapHeaderSize + stride_ * static_cast<std::size_t>(height_)) {
  std::uint8_t* h = bytes_.data();
  const auto put32 = [h](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(width_));
  // A positive height marks the rows as bottom-up, which row() relies on when it flips the row
  // number.
  put32(8, static_cast<std::uint32_t>(height_));
  h[12] = 1;   // planes
  h[14] = 24;  // bit count
  put32(20, static_cast<std::uint32_t>(image_size()));
}

// Each tap maps an output position back to the source. Going from 320 to 640 columns the scale is
// 2, so column 3 falls at 1.5: point sampling rounds to source column 2, bilinear takes column 1
// with a fraction of 0.5.
PictureScaler::PictureScaler(int width, int height, const SizeCorrection& correction, int out_width,
                             int out_height)
    : width_(width), height_(height), correct_(correction.active), sampling_(correction.sampling) {
  if (!correct_) return;
  // Single precision, as the scale factors and weights were always taken.
  const float xs = static_cast<float>(out_width) / static_cast<float>(width);
  const float ys = static_cast<float>(out_height) / static_cast<float>(height);
  const auto taps = [this](int count, float scale, int limit) {
    std::vector<Tap> t(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const float f = static_cast<float>(i) / scale;
      Tap& tap = t[static_cast<std::size_t>(i)];
      if (sampling_ == Sampling::Point) {
        const int s = static_cast<int>(f + 0.5f);
        tap = {s < 0 || s >= limit ? -1 : s, 0.0f};
      } else {
        // Bilinear also needs the neighbour at s + 1, so the last source position is ruled out.
        // From 320 to 640, columns 638 and 639 both fall on 319 and turn black.
        const int s = static_cast<int>(f);
        tap = {s < 0 || s >= limit - 1 ? -1 : s, f - static_cast<float>(s)};
      }
    }
    return t;
  };
  columns_ = taps(out_width, xs, width);
  rows_ = taps(out_height, ys, height);
}

void PictureScaler::convert(std::span<const std::uint8_t> frame, std::size_t frame_stride,
                            OutputPicture& out) const {
  if (!correct_) return copy(frame, frame_stride, out);
  if (sampling_ == Sampling::Point) return point(frame, frame_stride, out);
  bilinear(frame, frame_stride, out);
}

static_assert(std::endian::native == std::endian::little, "pixels are packed as little-endian words");

void copy_bgrx_to_bgr_scalar(const std::uint8_t* src, std::uint8_t* dst, int pixels) {
  int c = 0;
  // Four pixels of four bytes into twelve bytes at a time, built in registers.
  for (; c + 4 <= pixels; c += 4, src += 16, dst += 12) {
    std::uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + 8, 8);
    // The low word takes pixels 0 and 1 whole and two bytes of pixel 2; the high word takes that
    // pixel's third byte and pixel 3. The masks drop the fourth byte of each pixel.
    const std::uint64_t low = (a & 0xFFFFFFu) | (a >> 8 & 0xFFFFFF000000u) | (b & 0xFFFFu) << 48;
    const auto high = static_cast<std::uint32_t>((b >> 16 & 0xFFu) | (b >> 24 & 0xFFFFFF00u));
    std::memcpy(dst, &low, 8);
    std::memcpy(dst + 8, &high, 4);
  }
  // The last pixels go one by one with three bytes each, so nothing is written past the row's end.
  for (; c < pixels; ++c, src += 4, dst += 3) std::memcpy(dst, src, 3);
}

void copy_bgrx_to_bgr(const std::uint8_t* src, std::uint8_t* dst, int pixels) {
  int c = 0;
#if defined(__SSE2__)
  // Sixteen pixels into three registers of output.
  for (; c + 16 <= pixels; c += 16, src += 64, dst += 48) {
    const auto* in = reinterpret_cast<const __m128i*>(src);
    sse2::store_sixteen_bgr(_mm_loadu_si128(in), _mm_loadu_si128(in + 1), _mm_loadu_si128(in + 2),
                            _mm_loadu_si128(in + 3), dst);
  }
#endif
  // The pointers have moved along with c, so this finishes the remaining pixels: of 330, 320 go
  // through the loop above and 10 come here. Without SSE2 it does the whole row.
  copy_bgrx_to_bgr_scalar(src, dst, pixels - c);
}

void PictureScaler::copy(std::span<const std::uint8_t> frame, std::size_t frame_stride,
                         OutputPicture& out) const {
  // Only the area both pictures share is written; anything outside it in the output keeps its old
  // content.
  const int rows = std::min(height_, out.height()), columns = std::min(width_, out.width());
  for (int r = 0; r < rows; ++r)
    copy_bgrx_to_bgr(frame.data() + static_cast<std::size_t>(r) * frame_stride, out.row(r), columns);
}

void PictureScaler::point(std::span<const std::uint8_t> frame, std::size_t frame_stride,
                          OutputPicture& out) const {
  for (int r = 0; r < out.height(); ++r) {
    std::uint8_t* dst = out.row(r);
    const int sr = rows_[static_cast<std::size_t>(r)].index;
    if (sr < 0) {
      // Only the pixels are cleared; the row's padding is never written and keeps its initial
      // zeros.
      std::memset(dst, 0, static_cast<std::size_t>(out.width()) * 3);
      continue;
    }
    const std::uint8_t* src = frame.data() + static_cast<std::size_t>(sr) * frame_stride;
    for (const Tap& c : columns_) {
      if (c.index < 0) {
        std::memset(dst, 0, 3);
      } else {
        std::memcpy(dst, src + 4 * static_cast<std::size_t>(c.index), 3);
      }
      dst += 3;
    }
  }
}

void PictureScaler::bilinear(std::span<const std::uint8_t> frame, std::size_t frame_stride,
                             OutputPicture& out) const {
  for (int r = 0; r < out.height(); ++r) {
    std::uint8_t* dst = out.row(r);
    const Tap row = rows_[static_cast<std::size_t>(r)];
    if (row.index < 0) {
      std::memset(dst, 0, static_cast<std::size_t>(out.width()) * 3);
      continue;
    }
    const std::uint8_t* top = frame.data() + static_cast<std::size_t>(row.index) * frame_stride;
    // The row below exists because the constructor gave no index to a tap on the last source row.
    const std::uint8_t* bottom = top + frame_stride;
    const float ty = row.fraction;
    for (const Tap& c : columns_) {
      if (c.index < 0) {
        std::memset(dst, 0, 3);
        dst += 3;
        continue;
      }
      const float tx = c.fraction;
      const std::size_t at = 4 * static_cast<std::size_t>(c.index);
      for (std::size_t k = 0; k < 3; ++k, ++dst) {
        // With tx 0.5, ty 0.25, upper pixels 100 and 200 and lower ones 0 and 40, the rows blend
        // to 150 and 20, and the result 112.5 + 5 = 117.5 is cut to 117.
        const float v = (1 - ty) * ((1 - tx) * top[at + k] + tx * top[at + 4 + k]) +
                        ty * ((1 - tx) * bottom[at + k] + tx * bottom[at + 4 + k]);
        *dst = static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
      }
    }
  }
}

}  // namespace psx::vidmora
