// Our own small display-mode layer for full-screen play: a list of modes, the choice of
// one for a picture buffer, and a surface of that mode with a back buffer the decoder
// writes into (top-down, 3 or 4 bytes per pixel, rows of width x bytes) and a front buffer
// that is shown. A flip swaps the two; the window shows the front buffer scaled to the
// whole screen, as the mode would fill it.
//
// Threads: the surface is made and dropped on the UI thread while no run is active. During
// a run the playback thread owns the back buffer (begin/end/show); the front buffer is
// read by the UI thread's paint under the surface's lock, which the flip also takes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/picture_view.h"
#include "zorvel/core/picture.h"

namespace psx::zorvel::app {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits = 32;  // bits per pixel
  bool operator==(const DisplayMode&) const = default;
};

// The modes offered, in the order they are enumerated: the classic sizes from 320 x 240 to
// 1024 x 768 at 32 and 24 bits, then the real screen's size.
std::vector<DisplayMode> display_modes(int screen_width, int screen_height);

// Of the 24- and 32-bit modes, in order, one that holds a W x B buffer: a mode that
// qualifies replaces the choice so far when it is narrower or lower. None when no mode holds it.
std::optional<DisplayMode> choose_mode(const std::vector<DisplayMode>& modes, int buffer_width,
                                       int buffer_height);

class FullScreenSurface final : public PictureTarget {
 public:
  // Both buffers start black; the next two pictures clear the back buffer first.
  // `presented` runs on the playback thread after each flip (it only posts).
  FullScreenSurface(const DisplayMode& mode, bool line_doubling, std::function<void()> presented);

  const DisplayMode& mode() const { return mode_; }
  int bytes_per_pixel() const { return mode_.bits == 24 ? 3 : 4; }

  PictureBuffer begin_picture() override;
  void end_picture() override {}
  void show_picture() override;  // the flip

  // For the view: paints the front buffer under the lock.
  void paint_front(const platform::ui::PicturePainter& paint) const;

 private:
  std::size_t stride() const { return static_cast<std::size_t>(mode_.width) * bytes_per_pixel(); }

  DisplayMode mode_;
  bool line_doubling_;
  std::function<void()> presented_;
  int clear_counter_ = 2;            // playback thread
  std::vector<std::uint8_t> back_;   // playback thread
  std::vector<std::uint8_t> front_;  // guarded by mutex_
  mutable std::mutex mutex_;
};

}  // namespace psx::zorvel::app
