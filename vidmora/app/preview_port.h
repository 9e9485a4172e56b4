// The preview as the main window sees it: start it on the open, analysed source with the
// output picture, stop it, and read the picture under its lock. The preview engine and its
// "PREVIEWSTAT" window (Play/Pause, slider) sit behind this; until one is plugged in,
// NoPreview starts nothing and the flow ends as after a failed start.
//
// Threads: UI thread.
#pragma once

#include <mutex>

#include "vidmora/core/analysis.h"
#include "vidmora/core/movie_input.h"
#include "vidmora/core/output_picture.h"
#include "vidmora/core/settings.h"

class QWidget;

namespace psx::vidmora::app {

struct PreviewStart {
  MovieInput& input;
  const MovieAnalysis& analysis;
  OutputPicture& picture;
  const Settings& settings;
  SizeCorrection size;
  QWidget* owner;  // the main window, owner of the preview window
};

class PreviewPort {
 public:
  virtual ~PreviewPort() = default;
  // 0 started (its window open), -1 failed after its notice.
  virtual int start(const PreviewStart& start) = 0;
  // Closes the preview window, stops the thread and waits for it.
  virtual void stop() = 0;
  // Guards the output picture while the preview runs.
  virtual std::mutex& picture_lock() = 0;
  // "ConvSpeed" changed while running.
  virtual void set_speed(ConvSpeed speed) { (void)speed; }
};

class NoPreview final : public PreviewPort {
 public:
  int start(const PreviewStart&) override { return -1; }
  void stop() override {}
  std::mutex& picture_lock() override { return lock_; }

 private:
  std::mutex lock_;
};

}  // namespace psx::vidmora::app
