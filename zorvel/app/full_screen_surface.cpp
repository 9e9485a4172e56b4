/*
 * Lists display modes, picks one for a picture buffer and holds the two pixel buffers of that
 * mode. A picture starts with begin_picture, is written into the memory it returns, and appears
 * through show_picture, which swaps the buffers under the mutex. paint_front takes the same mutex,
 * so a flip waits for a paint in progress.
 */
#include "zorvel/app/full_screen_surface.h"

#include <algorithm>

namespace psx::zorvel::app {

std::vector<DisplayMode> display_modes(int screen_width, int screen_height) {
  static constexpr std::pair<int, int> kClassic[] = {{320, 240}, {400, 300}, {512, 384},
                                                     {640, 480}, {800, 600}, {1024, 768}};
  std::vector<DisplayMode> modes;
  for (const auto& [w, h] : kClassic) {
    modes.push_back({w, h, 32});
    modes.push_back({w, h, 24});
  }
  // An unknown screen size, such as the -1 x -1 of an invalid QSize, leaves just the classic
  // modes.
  if (screen_width > 0 && screen_height > 0) {
    modes.push_back({screen_width, screen_height, 32});
    modes.push_back({screen_width, screen_height, 24});
  }
  return modes;
}

std::optional<DisplayMode> choose_mode(const std::vector<DisplayMode>& modes, int buffer_width,
                                       int buffer_height) {
  // Starts larger than real modes, so the first one that fits is taken.
  DisplayMode chosen{32767, 32767, 0};
  bool found = false;
  for (const DisplayMode& m : modes) {
    if (m.bits != 24 && m.bits != 32) continue;
    if (m.width < buffer_width || m.height < buffer_height) continue;
    // The comparison is strict: a 320 x 240 buffer takes the 32-bit mode of that size, and its
    // 24-bit twin, listed next, does not replace it.
    if (m.width < chosen.width || m.height < chosen.height) {
      chosen = m;
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return chosen;
}

FullScreenSurface::FullScreenSurface(const DisplayMode& mode, bool line_doubling,
                                     std::function<void()> presented)
    : mode_(mode), line_doubling_(line_doubling), presented_(std::move(presented)) {
  const std::size_t size = stride() * static_cast<std::size_t>(mode_.height);
  back_.assign(size, 0);
  front_.assign(size, 0);
}

PictureBuffer FullScreenSurface::begin_picture() {
  // Two clears reach both vectors, because each flip makes the other one the back buffer.
  if (clear_counter_ > 0) {
    std::fill(back_.begin(), back_.end(), std::uint8_t{0});
    --clear_counter_;
  }
  return {back_.data(),      mode_.width,       mode_.height,  stride(),
          bytes_per_pixel(), RowOrder::TopDown, line_doubling_};
}

void FullScreenSurface::show_picture() {
  {
    std::lock_guard lock(mutex_);
    // Exchanges the storage without copying pixels. The pointer handed out by begin_picture now
    // belongs to the front buffer and must not be written any more.
    back_.swap(front_);
  }
  // Called after the lock is released, so the callback may lead to a paint without a deadlock.
  if (presented_) presented_();
}

void FullScreenSurface::paint_front(const platform::ui::PicturePainter& paint) const {
  std::lock_guard lock(mutex_);
  paint({front_.data(), static_cast<std::ptrdiff_t>(stride()),
         bytes_per_pixel() == 3 ? platform::ui::PixelLayout::Bgr24TopDown
                                : platform::ui::PixelLayout::Bgrx32TopDown,
         mode_.width, mode_.height});
}

}  // namespace psx::zorvel::app
