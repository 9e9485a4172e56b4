// Zorvel: plays one movie stream at a time in a window or full screen, with its sound.
// The first argument, when given, is the stream to play; the window then closes at the end
// of that playback.
#include <QApplication>

#include "platform/audio/sdl_wave_out.h"
#include "platform/cdrom/drive_table.h"
#include "zorvel/app/main_window.h"
#include "zorvel/app/settings_file.h"
#include "zorvel/core/frame_decoder.h"

int main(int argc, char** argv) {
  namespace zv = psx::zorvel;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zorvel"));

  zv::app::WindowSetup setup;
  setup.location = zv::app::locate_settings(QCoreApplication::applicationFilePath().toStdString());
  setup.settings = zv::app::load_settings(setup.location);
  setup.decoder = zv::select_decoder(zv::detect_cpu_features());
  setup.opener = psx::platform::sdl_wave_opener();
  // Lives for the whole run: it switches its drive back to 2048-byte blocks at the end.
  zv::AspiCdReader aspi([] { return &psx::platform::cdrom::system_drives().manager(); });
  setup.aspi = &aspi;

  zv::app::MainWindow window(std::move(setup));
  window.show();
  if (argc > 1) window.open_from_command_line(argv[1]);
  return QApplication::exec();
}
