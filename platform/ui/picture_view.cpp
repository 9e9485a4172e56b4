/*
 * Converts raw pixel buffers of several layouts into a QImage and paints it over a black
 * background. On each paint the view calls its source with a callback that copies the buffer
 * through to_image; drawing uses that copy, so the buffer need only be valid during the callback.
 * No image is kept between paints, so a changed picture appears at the next repaint.
 */
#include "platform/ui/picture_view.h"

#include <QPainter>

#include <algorithm>

namespace psx::platform::ui {
namespace {

int clamp_byte(int v) { return std::clamp(v, 0, 255); }

// The memory row that holds picture row `y` (0 = top).
const std::uint8_t* row_of(const PictureBuffer& b, int y) {
  const bool bottom_up = b.layout == PixelLayout::Bgrx32BottomUp || b.layout == PixelLayout::Bgr24BottomUp;
  // In a bottom-up buffer of height 3, picture row 0 is memory row 2.
  return b.pixels + (bottom_up ? b.height - 1 - y : y) * b.stride;
}

}  // namespace

std::ptrdiff_t bmp_stride(int width, int bytes_per_pixel) {
  // Five pixels of 3 bytes take 15 bytes: (15 + 3) / 4 * 4 = 16.
  return (static_cast<std::ptrdiff_t>(width) * bytes_per_pixel + 3) / 4 * 4;
}

QRgb yuv_to_rgb(int y, int u, int v) {
  // 16.16 fixed point of 1.402, 0.344136, 0.714136 and 1.772; +0.5 then floor rounds.
  const int cb = u - 128;
  const int cr = v - 128;
  // For v = 228, cr is 100 and the shift yields 140, so y = 200 gives 340, which clamps to 255.
  const int r = y + ((91881 * cr + 32768) >> 16);
  const int g = y + ((-22554 * cb - 46802 * cr + 32768) >> 16);
  const int b = y + ((116130 * cb + 32768) >> 16);
  return qRgb(clamp_byte(r), clamp_byte(g), clamp_byte(b));
}

QImage to_image(const PictureBuffer& b) {
  // The null image returned here is what paintEvent tests for.
  if (!b.pixels || b.width <= 0 || b.height <= 0) return {};
  QImage image(b.width, b.height, QImage::Format_RGB32);
  for (int y = 0; y < b.height; ++y) {
    // Each row starts from the stride, so padding at the row's end is never read as pixels.
    const std::uint8_t* src = row_of(b, y);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    switch (b.layout) {
      case PixelLayout::Bgrx32BottomUp:
      case PixelLayout::Bgrx32TopDown:
        for (int x = 0; x < b.width; ++x, src += 4) dst[x] = qRgb(src[2], src[1], src[0]);
        break;
      case PixelLayout::Bgr24BottomUp:
      case PixelLayout::Bgr24TopDown:
        for (int x = 0; x < b.width; ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
        break;
      case PixelLayout::Yuy2:
        for (int x = 0; x < b.width; ++x) {
          // Two pixels share four bytes: x = 5 takes its group at byte 8, with Y at 10, U at 9 and
          // V at 11. An odd width still needs the whole last group in memory.
          const std::uint8_t* pair = src + (x / 2) * 4;
          dst[x] = yuv_to_rgb(pair[(x & 1) * 2], pair[1], pair[3]);
        }
        break;
    }
  }
  return image;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  // Qt will not clear the widget first, so paintEvent must cover all of it; its black fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(false);
}

void PictureView::set_source(PictureSource source) {
  source_ = std::move(source);
  update();
}

void PictureView::set_target(const QRect& target) {
  target_ = target;
  update();
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!source_) return;
  // Copied under the owner's lock, drawn after it is released.
  QImage image;
  // The callback captures a local by reference, so the source must call it before returning. If it
  // makes no call, the image stays null and the view stays black.
  source_([&image](const PictureBuffer& buffer) { image = to_image(buffer); });
  if (image.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The image is stretched to fill the rectangle, whatever its proportions.
  painter.drawImage(target_.isEmpty() ? rect() : target_, image);
}

}  // namespace psx::platform::ui
