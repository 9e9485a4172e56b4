// Our own stand-in for the display's overlay and off-screen surfaces: a back surface in
// memory in one of the pixel formats the display accepts, filled from the decoder's
// picture and presented into the view's pixels (an overlay only where the colour key is).
//
// Ownership: the view owns the one back surface of the open movie. UI thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace psx::reelix::app {

struct PixelFormat {
  bool yuy2 = false;  // packed Y0 U Y1 V; otherwise RGB with these masks
  int bits = 32;
  std::uint32_t red = 0xFF0000;
  std::uint32_t green = 0x00FF00;
  std::uint32_t blue = 0x0000FF;
  bool operator==(const PixelFormat&) const = default;
};

inline constexpr PixelFormat kYuy2Format{true, 16, 0, 0, 0};

enum class SurfaceKind { Overlay, OffScreenVideoMemory, OffScreenAnyMemory };

struct SurfaceTry {
  SurfaceKind kind;
  std::optional<PixelFormat> format;  // none: the display's own format
};

// The back surfaces in the order they are tried; the first the display accepts is taken.
inline constexpr std::size_t kSurfaceTries = 9;
extern const std::array<SurfaceTry, kSurfaceTries> kSurfaceOrder;

// What the display accepts: one flag per try of kSurfaceOrder, and its own pixel format
// (which the off-screen surfaces take). A test removes capabilities to see the fall-backs.
struct DisplayCapabilities {
  std::array<bool, kSurfaceTries> accepts = {true, true, true, true, true, true, true, true, true};
  PixelFormat display_format;
};

// The magenta colour key the overlay shows through.
inline constexpr QRgb kColourKey = 0xFFFF00FF;

class BackSurface {
 public:
  // The first try of kSurfaceOrder that `display` accepts, cleared to black; none when it
  // accepts none of them (or the size is empty).
  static std::optional<BackSurface> create(QSize size, const DisplayCapabilities& display);

  int chosen_try() const { return try_; }  // index into kSurfaceOrder
  bool overlay() const { return kSurfaceOrder[static_cast<std::size_t>(try_)].kind == SurfaceKind::Overlay; }
  bool yuy2() const { return format_.yuy2; }
  const PixelFormat& format() const { return format_; }
  QSize size() const { return size_; }
  QRect rect() const { return {QPoint(0, 0), size_}; }
  std::size_t pitch() const { return pitch_; }
  std::span<const std::uint8_t> bits() const { return bits_; }

  // Black: every 16-bit word 0x8000 in YUY2, 0 otherwise.
  void clear();

  // The W x H picture of a packed YUY2 buffer (top-down, rows of `stride` bytes, the
  // picture starting `skip` pixels into each row), copied row by row into `picture`; the
  // start is rounded down to whole pixel pairs. Only for a YUY2 surface.
  void copy_yuy2(std::span<const std::uint8_t> buffer, std::size_t stride, int skip, int width, int height,
                 const QRect& picture);
  // A top-down RGB32 picture stretched onto `picture`, converted to the surface's format.
  void stretch_rgb(const QImage& image, const QRect& picture);

  // The surface's `source` stretched onto `destination` of `target` (RGB32), nearest
  // pixel; with a key, only the target's pixels of that colour change.
  void present(QImage& target, const QRect& source, const QRect& destination,
               std::optional<QRgb> key = std::nullopt) const;

  // One pixel as RGB.
  QRgb pixel(int x, int y) const;

 private:
  BackSurface(QSize size, int chosen, const PixelFormat& format);
  void put(int x, int y, QRgb colour);

  QSize size_;
  int try_ = 0;
  PixelFormat format_;
  std::size_t pitch_ = 0;
  std::vector<std::uint8_t> bits_;
};

}  // namespace psx::reelix::app
