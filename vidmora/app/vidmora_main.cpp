// Vidmora's start and end: the settings from the per-user store (written back at once
// with their defaults), the CD bridge bound, the main window at its stored place, then the
// event loop. A start-up failure shows its box, then "Can't start.", and ends the program.
#include <QApplication>

#include <string>

#include "platform/settings/user_store.h"
#include "platform/ui/message_box.h"
#include "vidmora/app/main_window.h"
#include "vidmora/core/cd_bridge.h"
#include "vidmora/core/messages.h"

namespace {

using namespace psx;

constexpr const char* kCantStart = "Can't start.";
constexpr const char* kAcceleratorFailed = "Load accelerator faild.";

// Boxes of the start, before any window exists.
class StartFrontEnd final : public vidmora::FrontEnd {
 public:
  void notify(const platform::Notice& notice) override {
    platform::Notice shown = notice;
    // The bridge's own message names the Windows library; here it names the file looked for.
    if (shown.text == vidmora::text::kBridgeNotFound)
      shown.text = std::string(quorra::kLibraryFileName) + " not found.";
    platform::ui::show_notice(nullptr, shown);
  }
  platform::TaskHost& task_host() override { return host_; }

 private:
  platform::InlineTaskHost host_;
};

int cannot_start() {
  platform::ui::show_notice(nullptr, vidmora::error_notice(kCantStart));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vidmora"));

  platform::UserStore store(platform::UserStore::default_folder());
  vidmora::Settings settings = vidmora::load_settings(store);
  // The options are checked once more; a record without its valid flag is replaced.
  if (!vidmora::AviOptions::parse(settings.avi.bytes())) settings.avi = vidmora::AviOptions::defaults();

  StartFrontEnd start;
  vidmora::QuorraLibrary quorra;
  if (quorra.bind(vidmora::QuorraLibrary::default_candidates(), start) != vidmora::BindResult::Ok)
    return cannot_start();

  vidmora::app::WindowParts parts;
  parts.store = &store;
  parts.cd = &quorra;
  vidmora::app::MainWindow window(std::move(parts), settings);
  if (!window.accelerators_loaded()) {
    platform::ui::show_notice(nullptr, vidmora::error_notice(kAcceleratorFailed));
    return cannot_start();
  }
  window.show();
  return app.exec();
}
