// Shows a picture whose buffer the core owns. The view never keeps the pixels: each paint
// asks the source, which takes the owner's lock and hands the painter the buffer while it
// holds it; the picture is drawn (and converted where it must be) inside that call.
// Scaling is nearest-neighbour, as the Windows stretch calls did by default, so a
// picture at 2x shows every pixel as a 2 x 2 block.
//
// Threads: UI thread. The source is called on it, from paintEvent.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace psx::platform::ui {

enum class PixelLayout {
  Bgrx32BottomUp,  // 4 bytes B G R x, the first row in memory is the bottom one
  Bgr24BottomUp,   // 3 bytes B G R, bottom row first (BMP: stride padded to 4 bytes)
  Bgrx32TopDown,
  Bgr24TopDown,
  Yuy2,  // top-down, Y0 U Y1 V per two pixels, shown through BT.601 (full range)
};

// A view of pixels in memory, valid only inside the source's call. `pixels` is the first
// row in memory; `stride` the bytes from one row in memory to the next.
struct PictureBuffer {
  const std::uint8_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;
  PixelLayout layout = PixelLayout::Bgrx32BottomUp;
  int width = 0;
  int height = 0;
};

// The stride of a BMP row: `width` pixels of `bytes_per_pixel`, padded to 4 bytes.
std::ptrdiff_t bmp_stride(int width, int bytes_per_pixel);

// A copy of the picture, top row first, as 32-bit RGB.
QImage to_image(const PictureBuffer& buffer);

// One YUY2 sample to RGB (BT.601, full range, rounded, clamped): the reference the view's
// conversion follows.
QRgb yuv_to_rgb(int y, int u, int v);

// Called by the view with a painter for the buffer; the source calls it (at most once)
// while it holds the owner's lock, or not at all when there is nothing to show.
using PicturePainter = std::function<void(const PictureBuffer&)>;
using PictureSource = std::function<void(const PicturePainter&)>;

class PictureView : public QWidget {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);

  void set_source(PictureSource source);
  // Where the picture is drawn inside the view; an empty rectangle (the default) is the
  // whole view. The rest stays black.
  void set_target(const QRect& target);
  const QRect& target() const { return target_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PictureSource source_;
  QRect target_;
};

}  // namespace psx::platform::ui
