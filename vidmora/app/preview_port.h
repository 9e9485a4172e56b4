// The preview as the main window sees it: start it on the open, analysed source with the
// output picture, stop it, and read the picture under its lock. The preview engine and its
// "Preview" window (Play/Pause, slider) sit behind this (EnginePreview).
//
// Threads: UI thread.
#pragma once

#include <QPoint>

#include <functional>
#include <mutex>

#include "vidmora/core/analysis.h"
#include "vidmora/core/front_end.h"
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
  FrontEnd& front;  // the main window's: its boxes and repaints
  QWidget* owner;   // the main window, owner of the preview window
  // The status window's place ("X4", "X5"), its moves and the Stop its closing asks for.
  std::function<void(QWidget&)> place;
  std::function<void(QPoint)> moved;
  std::function<void()> close_requested;
};

class PreviewPort {
 public:
  virtual ~PreviewPort() = default;
  // 0 started (its window open), -1 failed after its notice.
  virtual int start(const PreviewStart& start) = 0;
  // Stops the thread, waits for it and closes the preview window.
  virtual void stop() = 0;
  // Guards the output picture while the preview runs.
  virtual std::mutex& picture_lock() = 0;
  // "ConvSpeed" changed while running.
  virtual void set_speed(ConvSpeed speed) { (void)speed; }
};

}  // namespace psx::vidmora::app
