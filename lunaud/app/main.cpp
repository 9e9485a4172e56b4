// lunaud [FILE]: the XA sound player's window. A file on the command line plays at once and
// the window closes when it ends, unless a command was given in between.
#include <QApplication>
#include <QStringList>

#include "lunaud/app/main_window.h"
#include "lunaud/app/settings_location.h"
#include "lunaud/core/texts.h"
#include "platform/audio/sdl_wave_out.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(psx::lunaud::kProgramName));

  psx::lunaud::app::WindowEnvironment env;
  env.open_wave = psx::platform::sdl_wave_opener();
  env.settings_file =
      psx::lunaud::app::settings_file_for(QCoreApplication::applicationFilePath().toStdString());
  psx::lunaud::app::LunaudWindow window(std::move(env));
  window.show();

  // The whole rest of the command line is the path, as it was one string there.
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  if (!args.isEmpty()) window.open_from_command_line(args.join(QLatin1Char(' ')).toStdString());
  return QApplication::exec();
}
