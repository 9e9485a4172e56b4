// Zorvel's window: the picture, the toolbar row (Play/Stop and the seek bar), the menus,
// the queue of dropped files and full-screen play. It is the core's FrontEnd: calls from the
// playback thread only post to the window's thread.
//
// Threads: everything here runs on the UI thread except the FrontEnd calls marked
// "Worker thread" in zorvel/core/front_end.h, which only post.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/ui/command_table.h"
#include "platform/ui/picture_view.h"
#include "platform/ui/task_dialog.h"
#include "zorvel/app/dialogs.h"
#include "zorvel/app/drop_queue.h"
#include "zorvel/app/full_screen_surface.h"
#include "zorvel/app/settings_file.h"
#include "zorvel/core/player.h"

class QSlider;
class QToolBar;

namespace psx::zorvel::app {

// Command numbers of the menu and the toolbar.
enum CommandId : int {
  kOpen = 40001,
  kExit = 40002,
  kAbout = 40003,
  kInfo = 40004,
  kCopy = 40005,
  kPrescan = 40006,
  kSmooth = 40007,
  kVzoom = 40008,
  kFullScreen = 40009,
  kTmpFolder = 40010,
  kTmpErase = 40011,
  kPlay = 1725,
  kStop = 1726,
};
inline constexpr int kToolbarId = 2024;
inline constexpr int kSeekBarId = 2025;
inline constexpr int kToolbarRow = 24;  // height of the toolbar and seek bar row
inline constexpr int kToolbarWidth = 48;

// A toolbar button's tooltip: Play says what it would do now.
std::string button_tooltip(int command, bool playing);

struct WindowSetup {
  platform::WaveOpener opener;
  AspiCdReader* aspi = nullptr;  // CD streams; may be null
  DecoderKind decoder = DecoderKind::Integer;
  SettingsLocation location;  // where the settings are written at exit when changed
  ZorvelSettings settings;
  Dialogs* dialogs = nullptr;          // null: the real ones; not owned
  std::function<QSize()> screen_size;  // the real screen's size; null: the primary screen's
};

class MainWindow final : public QMainWindow, public FrontEnd {
  Q_OBJECT

 public:
  explicit MainWindow(WindowSetup setup);
  ~MainWindow() override;

  // The stream named on the command line: played at once, and the window closes at the end
  // of that playback unless a command comes in between or dropped files wait.
  void open_from_command_line(const std::string& path);
  // Open, drop, command line: the title shows the name, then the stream opens and plays.
  void open_stream(const std::string& path, const std::string& title);
  // Dropped names join the queue; the first plays at once when nothing is playing.
  void drop_files(const std::vector<std::string>& names);

  Player& player() { return *player_; }
  platform::ui::CommandSet& commands() { return *commands_; }
  const DropQueue& drops() const { return drops_; }
  bool close_at_end() const { return close_at_end_; }
  bool settings_changed() const { return settings_changed_; }
  bool full_screen() const { return surface_ != nullptr; }
  const FullScreenSurface* surface() const { return surface_.get(); }
  QToolBar* toolbar() const { return toolbar_; }
  QSlider* seek_bar() const { return seek_; }
  platform::ui::PictureView* picture() const { return view_; }
  QWidget* full_screen_view() const { return full_view_; }
  QSize picture_size() const { return shown_; }

  // FrontEnd
  void notify(const platform::Notice& notice) override;
  void stream_opened(const PictureGeometry& geometry, const FrameIndex& index) override;
  platform::TaskHost& task_host() override { return task_host_; }
  void picture_changed() override;
  void playing_changed(bool playing) override;
  void seek_position(std::uint32_t frame) override;
  void index_completed(std::uint32_t frames) override;
  void run_ended(bool end_of_stream) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::vector<platform::ui::Command> command_table();
  void build_widgets();
  void set_picture_size(int width, int height);
  void refresh_controls();
  void toggle(bool ZorvelSettings::*field);

  void open_command();
  void tmp_folder_command();
  void copy_command();
  void info_command();
  void play_command();
  void stop_command();
  void seek_event(bool end_of_tracking);
  void open_next();  // message 2024
  void on_run_ended();
  void escape();

  void start_playback();
  void stop_playback();
  void enter_full_screen();
  void leave_full_screen();
  void shut_down();

  WindowSetup setup_;
  QtDialogs qt_dialogs_;
  Dialogs* dialogs_;
  platform::ui::DialogTaskHost task_host_{this};
  std::unique_ptr<Player> player_;
  platform::ui::CommandSet* commands_ = nullptr;
  platform::ui::PictureView* view_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QSlider* seek_ = nullptr;
  QWidget* central_ = nullptr;
  QSize shown_{256, 240};

  DropQueue drops_;
  bool close_at_end_ = false;
  bool settings_changed_ = false;
  bool opened_once_ = false;  // "Info" stays available from the first opening on
  bool copy_enabled_ = true;
  bool shut_down_ = false;

  // Full screen: the surface runs draw into, and the window that shows it.
  std::unique_ptr<FullScreenSurface> surface_;
  platform::ui::PictureView* full_view_ = nullptr;
  QPoint remembered_;
};

}  // namespace psx::zorvel::app
