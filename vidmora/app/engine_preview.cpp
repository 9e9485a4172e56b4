#include "vidmora/app/engine_preview.h"

#include "platform/ui/post.h"

namespace psx::vidmora::app {

// The preview's front end: boxes and repaints go to the main window's; the pause at the
// last frame is posted to the preview window.
class EnginePreview::Front final : public FrontEnd {
 public:
  void notify(const platform::Notice& notice) override { target->notify(notice); }
  platform::TaskHost& task_host() override { return target->task_host(); }
  void picture_changed() override { target->picture_changed(); }
  void preview_paused() override {
    PreviewWindow* w = window;
    platform::ui::post_to(w, [w] { w->stopped_at_end(); });
  }

  // Set on the UI thread before the preview thread starts; unchanged while it runs.
  FrontEnd* target = nullptr;
  PreviewWindow* window = nullptr;
};

EnginePreview::EnginePreview(platform::WaveOpener opener, const platform::MillisecondClock& clock)
    : opener_(std::move(opener)), clock_(clock), front_(std::make_unique<Front>()) {}

EnginePreview::~EnginePreview() { stop(); }

int EnginePreview::start(const PreviewStart& start) {
  stop();
  front_->target = &start.front;
  preview_ = std::make_unique<Preview>(start.input, start.analysis, start.picture, *front_, opener_, clock_);
  PreviewWindow::Hooks hooks{start.moved, start.close_requested};
  // Made before the thread starts so that the thread's posts always find it.
  window_ =
      new PreviewWindow(QString::fromStdString(start.input.title()), preview_->player(), hooks, start.owner);
  front_->window = window_.data();
  PreviewSettings settings = preview_settings(start.settings);
  settings.size = start.size;
  if (preview_->start(settings) != 0) {
    delete window_.data();
    preview_.reset();
    return -1;
  }
  window_->adjustSize();
  if (start.place) start.place(*window_);
  window_->open_playing();
  window_->show();
  return 0;
}

void EnginePreview::stop() {
  // The thread first: it may post to the window until it has ended.
  if (preview_) preview_->stop();
  if (window_) delete window_.data();
  preview_.reset();
  front_->window = nullptr;
}

std::mutex& EnginePreview::picture_lock() { return preview_ ? preview_->picture_lock() : idle_lock_; }

void EnginePreview::set_speed(ConvSpeed speed) {
  if (preview_) preview_->player().set_speed(speed);
}

}  // namespace psx::vidmora::app
