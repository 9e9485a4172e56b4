// Reelix: start-up in the order the program always had (settings, the window, the command
// line, the processor and drive checks), then the event loop; shutdown writes the settings.
#include <QApplication>
#include <QFileInfo>
#include <QLocalSocket>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/sdl_wave_out.h"
#include "platform/settings/user_folders.h"
#include "platform/ui/message_box.h"
#include "platform/ui/single_instance.h"
#include "reelix/app/command_line.h"
#include "reelix/app/drive_check.h"
#include "reelix/app/main_window.h"
#include "reelix/app/profile_path.h"
#include "reelix/app/shell_settings.h"
#include "reelix/engine/cd_file.h"
#include "reelix/engine/pipeline_kernels.h"

namespace {

using namespace psx;
using namespace psx::reelix::app;

// Whether a first instance listens (a probe that sends nothing it would act on).
bool instance_running(const QString& program) {
  QLocalSocket socket;
  socket.connectToServer(platform::ui::SingleInstance::socket_path(program));
  const bool up = socket.waitForConnected(500);
  socket.abort();
  return up;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QLatin1String(kProgramName));

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const CommandLine line = parse_command_line(arguments);

  // A file opened from the desktop goes to the running Reelix, which plays it; a second
  // Reelix without files runs beside it, as it always could.
  platform::ui::SingleInstance channel{QString::fromLatin1(kProgramName)};
  if (!line.files.empty() || !instance_running(QString::fromLatin1(kProgramName))) {
    QStringList forwarded;
    for (const std::string& f : line.files)
      forwarded << QFileInfo(QString::fromStdString(f)).absoluteFilePath();
    if (channel.start(forwarded) == platform::ui::SingleInstance::Role::Forwarded) return 0;
  }

  std::filesystem::path own = own_executable();
  if (own.empty()) own = std::filesystem::absolute(argv[0]);
  const std::filesystem::path profile = profile_path(own, platform::user_config_folder());
  if (profile.parent_path() != own.parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(profile.parent_path(), ec);
  }
  platform::IniFile ini(profile);
  const bool check_drives = read_drive_check(ini);

  reelix::AspiSelection& aspi = reelix::aspi_selection();
  reelix::PlaybackOptions options;
  options.wave_opener = platform::sdl_wave_opener();
  options.cd_files = reelix::raw_cd_files(aspi);
  const bool mmx = reelix::detect_cpu_features().mmx;
  options.mmx = mmx;
  MainWindow window(ini, aspi, std::move(options), check_drives);
  window.listen(channel);

  for (const std::string& f : line.files) window.add_source(f);
  window.set_file_given_on_command_line(!line.files.empty());
  if (line.play) window.engine().auto_play = true;
  if (line.close) window.engine().close_at_end = true;

  window.show();
  window.activateWindow();

  for (const platform::Notice& n : startup_checks(mmx, aspi, ini, window.drive_check()))
    platform::ui::show_notice(nullptr, n);

  window.schedule_idle();
  return app.exec();
}
