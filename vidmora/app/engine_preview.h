// The preview port over the core's Preview: the preview thread with its sound, and the
// "Preview" window that steers it. Sound goes through the opener handed in (SDL's in the
// program, a capture sink in tests); the clock paces the thread.
//
// Threads: UI thread. The preview thread reaches the window only through posts; it is
// joined before the window goes, so a post never finds the window half gone.
#pragma once

#include <QPointer>

#include <memory>
#include <mutex>

#include "platform/audio/wave_out.h"
#include "platform/timing/clock.h"
#include "vidmora/app/preview_port.h"
#include "vidmora/app/preview_window.h"
#include "vidmora/core/preview.h"

namespace psx::vidmora::app {

class EnginePreview final : public PreviewPort {
 public:
  // The clock must outlive the port.
  explicit EnginePreview(platform::WaveOpener opener,
                         const platform::MillisecondClock& clock = platform::SystemClock::instance());
  ~EnginePreview() override;

  int start(const PreviewStart& start) override;
  void stop() override;
  std::mutex& picture_lock() override;
  void set_speed(ConvSpeed speed) override;

  // While a preview runs; null otherwise.
  Preview* preview() const { return preview_.get(); }
  PreviewWindow* window() const { return window_.data(); }

 private:
  class Front;

  platform::WaveOpener opener_;
  const platform::MillisecondClock& clock_;
  std::unique_ptr<Front> front_;
  std::unique_ptr<Preview> preview_;
  QPointer<PreviewWindow> window_;
  std::mutex idle_lock_;  // handed out while nothing runs
};

}  // namespace psx::vidmora::app
