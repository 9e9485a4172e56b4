// Picture geometry and the memory decoded pixels go to: the window bitmap (bottom-up,
// 3 bytes per pixel) or a caller's full-screen surface (top-down, 3 or 4 bytes per pixel,
// its own stride), with or without line doubling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace psx::zorvel {

// Geometry set when a stream is opened from the probed width and height.
struct PictureGeometry {
  int width = 0;   // shown width w
  int height = 0;  // probed height h
  int mbw = 0;     // macroblock columns, ceil(w / 16)
  int mbh = 0;     // macroblock rows, ceil(h / 16)
  bool line_doubling = false;

  // Line doubling needs the setting and a picture at least 2.5 times as wide as high.
  static PictureGeometry from_size(int w, int h, bool vzoom);

  int buffer_width() const { return mbw * 16; }                          // W
  int buffer_height() const { return mbh * (line_doubling ? 32 : 16); }  // B
  int shown_height() const { return line_doubling ? 2 * height : height; }
};

enum class RowOrder : std::uint8_t { BottomUp, TopDown };

// Where one picture is written. `pixels` is the first byte of the first row in memory.
struct PictureBuffer {
  std::uint8_t* pixels = nullptr;
  int width = 0;  // pixels per row
  int rows = 0;
  std::size_t stride = 0;   // bytes from one row in memory to the next
  int bytes_per_pixel = 3;  // 3, or 4 (the fourth byte is not written)
  RowOrder order = RowOrder::BottomUp;
  bool line_doubling = false;
};

// Colour-converted pixels of one macroblock, row after row from the top.
struct MacroblockRgb {
  alignas(16) std::uint8_t r[256];
  alignas(16) std::uint8_t g[256];
  alignas(16) std::uint8_t b[256];
};

// The same pixels as 16 lines of 16 pixels, 3 bytes each: blue, green, red.
struct MacroblockBgr {
  static constexpr std::ptrdiff_t kStride = 48;
  alignas(16) std::uint8_t lines[16][kStride];
};
void pack_bgr(const MacroblockRgb& mb, MacroblockBgr& out);

// Puts the macroblock at column mb_x, row mb_y into the buffer: blue, green, red at
// offsets 0, 1, 2 of each pixel; line doubling writes picture row Y on rows 2Y and 2Y + 1
// as shown on screen. Pixels outside the buffer are left out.
void write_macroblock(const MacroblockBgr& mb, const PictureBuffer& target, int mb_x, int mb_y);
void write_macroblock(const MacroblockRgb& mb, const PictureBuffer& target, int mb_x, int mb_y);

// Where a decoder can write a macroblock's lines straight into the buffer, as
// write_macroblock would put them: line k at first + k * stride, and with line doubling its
// second copy `twin` bytes further on. Only for 3 bytes per pixel with all 16 columns and
// every row of the macroblock inside the buffer; otherwise `first` is null.
struct DirectLines {
  std::uint8_t* first = nullptr;
  std::ptrdiff_t stride = 0;
  std::ptrdiff_t twin = 0;  // 0 without line doubling
};
DirectLines direct_lines(const PictureBuffer& target, int mb_x, int mb_y);
// Copies each written line to its twin.
void copy_twins(const DirectLines& lines);

// The window bitmap: W x B pixels (256 x 240 before any stream), bottom-up, 3 bytes per
// pixel, rows of W x 3 bytes. Decoding into it and copying it out are serialised by its lock.
class WindowBitmap {
 public:
  WindowBitmap() { create(PictureGeometry{}); }
  // Replaces the bitmap for a new geometry; its pixels start black.
  void create(const PictureGeometry& geometry);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * 3; }
  bool line_doubling() const { return line_doubling_; }
  std::mutex& lock() const { return mutex_; }
  // Valid while the lock is held (and until the next create()).
  PictureBuffer buffer();
  std::span<const std::uint8_t> bytes() const { return pixels_; }

 private:
  int width_ = 0;
  int height_ = 0;
  bool line_doubling_ = false;
  std::vector<std::uint8_t> pixels_;
  mutable std::mutex mutex_;
};

// What the decoder and the playback engine draw through: begin gives the memory to write
// into, end releases it, show puts the finished picture on screen.
class PictureTarget {
 public:
  virtual ~PictureTarget() = default;
  virtual PictureBuffer begin_picture() = 0;
  virtual void end_picture() = 0;
  virtual void show_picture() = 0;
};

// A target over a window bitmap; `show` is the front end's copy to the window (none when
// headless). begin holds the bitmap's lock until end.
class BitmapTarget final : public PictureTarget {
 public:
  explicit BitmapTarget(WindowBitmap& bitmap, std::function<void()> show = {})
      : bitmap_(bitmap), show_(std::move(show)) {}
  PictureBuffer begin_picture() override;
  void end_picture() override;
  void show_picture() override;

 private:
  WindowBitmap& bitmap_;
  std::function<void()> show_;
  std::unique_lock<std::mutex> held_;
};

}  // namespace psx::zorvel
