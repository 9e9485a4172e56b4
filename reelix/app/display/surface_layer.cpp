/*
 * Emulates a display surface in ordinary memory, in one of several pixel formats. create() takes
 * the first kind the display accepts and clears it; the view then writes a picture with copy_yuy2
 * or stretch_rgb, depending on the format, and present() scales part of the surface onto a 32-bit
 * image. Reading goes through pixel(), so present() needs no knowledge of the format. Scaling
 * takes the nearest source pixel without blending.
 */
#include "reelix/app/display/surface_layer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/ui/picture_view.h"

namespace psx::reelix::app {

// The order is the preference, and the positions match the entries of
// DisplayCapabilities::accepts, so both must change together. An entry without a format uses the
// display's own.
const std::array<SurfaceTry, kSurfaceTries> kSurfaceOrder = {{
    {SurfaceKind::Overlay, kYuy2Format},
    {SurfaceKind::Overlay, PixelFormat{false, 24, 0xFF0000, 0x00FF00, 0x0000FF}},
    {SurfaceKind::Overlay, PixelFormat{false, 32, 0xFF0000, 0x00FF00, 0x0000FF}},
    {SurfaceKind::Overlay, PixelFormat{false, 32, 0x0000FF, 0x00FF00, 0xFF0000}},
    {SurfaceKind::Overlay, PixelFormat{false, 24, 0x0000FF, 0x00FF00, 0xFF0000}},
    {SurfaceKind::Overlay, PixelFormat{false, 16, 0xF800, 0x07E0, 0x001F}},
    {SurfaceKind::Overlay, PixelFormat{false, 16, 0x7C00, 0x03E0, 0x001F}},
    {SurfaceKind::OffScreenVideoMemory, std::nullopt},
    {SurfaceKind::OffScreenAnyMemory, std::nullopt},
}};

namespace {

// An 8-bit channel into a mask's field and back (bits replicated, so full scale stays full).
std::uint32_t to_field(int channel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int width = std::popcount(mask);
  // Keeps the channel's top bits: 200 with mask 0xF800 becomes 25, stored as 0xC800.
  const auto value = static_cast<std::uint32_t>(channel) >> (8 - std::min(width, 8));
  return (value << shift) & mask;
}

int from_field(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int width = std::min(std::popcount(mask), 8);
  std::uint32_t v = (pixel & mask) >> std::countr_zero(mask);
  v <<= 8 - width;
  // Copies the top bits into the empty low ones. A 5-bit 25 becomes 200 and then 206, and 31
  // becomes 255 instead of 248.
  for (int filled = width; filled < 8; filled += width) v |= v >> width;
  return static_cast<int>(v & 0xFF);
}

// For i from 0 to to - 1 the result stays below from: doubling 320 columns to 640 maps 639 to 319.
int nearest(int i, int from, int to) {
  return to == 0 ? 0 : static_cast<int>(static_cast<std::int64_t>(i) * from / to);
}

}  // namespace

// Gives nothing for an empty size or when no entry is accepted, and the view then falls back to
// stretching.
std::optional<BackSurface> BackSurface::create(QSize size, const DisplayCapabilities& display) {
  if (size.isEmpty()) return std::nullopt;
  for (std::size_t i = 0; i < kSurfaceTries; ++i) {
    if (!display.accepts[i]) continue;
    BackSurface surface(size, static_cast<int>(i), kSurfaceOrder[i].format.value_or(display.display_format));
    surface.clear();
    return surface;
  }
  return std::nullopt;
}

// At 24 bits a width of 398 needs 1194 bytes, which becomes a pitch of 1196.
BackSurface::BackSurface(QSize size, int chosen, const PixelFormat& format)
    : size_(size), try_(chosen), format_(format) {
  // Rows padded to whole 32-bit words, as the display's surfaces were.
  pitch_ = (static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(format.bits / 8) + 3) / 4 * 4;
  bits_.resize(pitch_ * static_cast<std::size_t>(size.height()));
}

void BackSurface::clear() {
  if (!format_.yuy2) {
    std::fill(bits_.begin(), bits_.end(), std::uint8_t{0});
    return;
  }
  // Zero in every byte would not be black in YUY2: brightness is 0, but the colour bytes have
  // their neutral point at 0x80.
  for (std::size_t i = 0; i + 1 < bits_.size(); i += 2) {
    bits_[i] = 0x00;
    bits_[i + 1] = 0x80;
  }
}

void BackSurface::copy_yuy2(std::span<const std::uint8_t> buffer, std::size_t stride, int skip, int width,
                            int height, const QRect& picture) {
  if (!format_.yuy2 || width <= 0) return;
  // Rounded up to whole pixel pairs, so a width of 321 copies 644 bytes.
  const auto row_bytes = static_cast<std::size_t>((2 * width + 3) / 4 * 4);
  // The left edge is rounded down to a whole pair: x = 39 starts at byte 76, which is pixel 38.
  const std::size_t start =
      static_cast<std::size_t>(picture.y()) * pitch_ + (static_cast<std::size_t>(picture.x()) * 2) / 4 * 4;
  const auto from = static_cast<std::size_t>(skip) * 2;
  for (int row = 0; row < height && row < size_.height() - picture.y(); ++row) {
    const std::size_t in = static_cast<std::size_t>(row) * stride + from;
    const std::size_t out = start + static_cast<std::size_t>(row) * pitch_;
    if (in >= buffer.size() || out >= bits_.size()) break;
    // A last word past the picture stays inside the buffers.
    const std::size_t n = std::min({row_bytes, buffer.size() - in, bits_.size() - out});
    std::memcpy(bits_.data() + out, buffer.data() + in, n);
  }
}

void BackSurface::stretch_rgb(const QImage& image, const QRect& picture) {
  if (image.isNull() || format_.yuy2) return;
  // put() checks no bounds, so the area is clipped to the surface here. Source positions are still
  // counted from the unclipped rectangle, which keeps the scale.
  const QRect area = picture.intersected(rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Rows are read as 32-bit pixels, so the image must have such a format.
    const auto* row = reinterpret_cast<const QRgb*>(
        image.constScanLine(nearest(y - picture.y(), image.height(), picture.height())));
    for (int x = area.left(); x <= area.right(); ++x)
      put(x, y, row[nearest(x - picture.x(), image.width(), picture.width())]);
  }
}

QRgb BackSurface::pixel(int x, int y) const {
  const std::uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * pitch_;
  if (format_.yuy2) {
    // Two neighbours share four bytes: for x = 5 the pair starts at byte 8, brightness is byte 10,
    // and bytes 9 and 11 hold the shared colour.
    const std::uint8_t* pair = row + static_cast<std::size_t>(x / 2) * 4;
    return platform::ui::yuv_to_rgb(pair[(x & 1) * 2], pair[1], pair[3]);
  }
  const int bytes = format_.bits / 8;
  // Starts at zero because a 16- or 24-bit pixel fills only part of it. Copying into the first
  // bytes assumes a little-endian machine, as put() does.
  std::uint32_t v = 0;
  std::memcpy(&v, row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes),
              static_cast<std::size_t>(bytes));
  return qRgb(from_field(v, format_.red), from_field(v, format_.green), from_field(v, format_.blue));
}

void BackSurface::put(int x, int y, QRgb colour) {
  const std::uint32_t v = to_field(qRed(colour), format_.red) | to_field(qGreen(colour), format_.green) |
                          to_field(qBlue(colour), format_.blue);
  const int bytes = format_.bits / 8;
  std::memcpy(bits_.data() + static_cast<std::size_t>(y) * pitch_ +
                  static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes),
              &v, static_cast<std::size_t>(bytes));
}

void BackSurface::present(QImage& target, const QRect& source, const QRect& destination,
                          std::optional<QRgb> key) const {
  // The source is not clipped: if any part lies outside the surface, the target stays as it was.
  if (source.isEmpty() || destination.isEmpty() || !rect().contains(source))
    return;  // a failed update shows nothing new
  const QRect area = destination.intersected(target.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const int sy = source.y() + nearest(y - destination.y(), source.height(), destination.height());
    auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) {
      // The target's unused top byte is set before comparing, so a key matches only if it is
      // itself opaque. Without a key every pixel in the area is replaced.
      if (key && (out[x] | 0xFF000000u) != *key) continue;
      out[x] = pixel(source.x() + nearest(x - destination.x(), source.width(), destination.width()), sy) |
               0xFF000000u;
    }
  }
}

}  // namespace psx::reelix::app
