// Reelix's main window: the frame with its menus, toolbar, seek slider and three status
// panes around the view; the document's part of the shell (the Playlist filled from the
// open dialogs, the recent files, drops and shell-open requests); and the engine's front
// end. The engine's idle driver runs from a single-shot timer armed from next_due() after
// every idle step and every command.
//
// Owns the engine and the view. Threads: UI thread; the engine's timer thread never calls
// in here, and the long work reaches it only through ShellTaskHost's posts.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings/ini_file.h"
#include "platform/ui/command_table.h"
#include "platform/ui/single_instance.h"
#include "reelix/app/commands.h"
#include "reelix/app/export_commands.h"
#include "reelix/app/task_hosts.h"
#include "reelix/engine/aspi_selection.h"
#include "reelix/engine/front_end.h"
#include "reelix/engine/playback_engine.h"

class QLabel;
class QMenu;
class QMimeData;
class QSlider;
class QTimer;
class QToolBar;

namespace psx::reelix::app {

class ReelixView;

inline constexpr const char* kProgramName = "Reelix";
inline constexpr const char* kOpenFilter = "All Files (*.*)|*.*|Files (*.str)|*.str|";
inline constexpr const char* kTemplateFilter = "PlayStation movie ﾌｧｲﾙ (*.str)|*.str|すべてのﾌｧｲﾙ (*.*)|*.*|";
inline constexpr const char* kHelpPage = "reelix_help.html";

class MainWindow : public QMainWindow, public FrontEnd {
  Q_OBJECT

 public:
  // `ini` and `aspi` outlive the window.
  MainWindow(platform::IniFile& ini, AspiSelection& aspi, PlaybackOptions options, bool drive_check);
  ~MainWindow() override;

  PlaybackEngine& engine() { return *engine_; }
  ReelixView& view() { return *view_; }
  platform::ui::CommandSet& commands() { return *commands_; }
  QSlider* slider() const { return slider_; }
  QLabel* pane(int i) const { return panes_[static_cast<std::size_t>(i)]; }
  QToolBar* toolbar() const { return toolbar_; }
  QMenu* file_menu() const { return file_menu_; }
  CommandState state() const;
  bool drive_check() const { return drive_check_; }
  const std::vector<std::string>& recent_files() const { return recent_; }
  int hidden_count() const { return hidden_.count(); }
  ShellTaskHost& shell_tasks() { return tasks_; }

  // The document's operations.
  void add_source(const std::string& path);
  // A forwarded shell-open request: ignored once when files came on the command line; the
  // built-in tables only for the disc images.
  void shell_open(const std::string& path);
  void set_file_given_on_command_line(bool on) { file_given_ = on; }
  // Files dropped on the window: each local file to the Playlist, in order.
  void drop_files(const QMimeData* dropped);
  // Takes the shell-open requests that later instances forward.
  void listen(platform::ui::SingleInstance& channel);

  // Runs a command as its menu item would (false when its rule disables it).
  bool run_command(int id);
  // Where the dialogs ask the user; tests replace it.
  UserPrompts prompts;
  // Asks the engine for the time until its next work and arms the idle timer.
  void schedule_idle();

  // FrontEnd.
  bool setup_display(const platform::BitmapInfoHeader& picture,
                     const platform::BitmapInfoHeader& buffer) override;
  void apply_window_size() override;
  void release_display() override;
  void enter_playing() override;
  void leave_playing() override;
  bool full_screen() const override;
  void repaint() override;
  void set_status(int pane, const std::string& text) override;
  void set_slider_range(int last) override;
  void set_slider_position(int position) override;
  void enable_slider(bool on) override;
  void movie_opened(const std::string& path) override;
  void notify(const platform::Notice& notice) override;
  void request_close() override;
  platform::TaskHost& task_host() override { return tasks_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_menus();
  void build_toolbar();
  void build_status_bar();
  void place_slider();
  void run(int id);
  void open_files();
  void platform_open();
  void data_check();
  void drive_select();
  void frame_rate();
  void picture_quality();
  void open_help();
  void hidden_key(HiddenSequence::Key key);
  void refresh_recent_menu();
  void idle_step();
  void shutdown();

  platform::IniFile& ini_;
  AspiSelection& aspi_;
  bool drive_check_;
  bool file_given_ = false;
  bool shut_down_ = false;
  bool shown_once_ = false;
  bool slider_from_engine_ = false;  // the engine moves the slider: no seek back
  std::unique_ptr<PlaybackEngine> engine_;
  ReelixView* view_ = nullptr;
  platform::ui::CommandSet* commands_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QSlider* slider_ = nullptr;
  std::array<QLabel*, 3> panes_{};
  QString pane0_text_;  // what pane 0 shows when no menu prompt does
  QMenu* file_menu_ = nullptr;
  std::vector<QPointer<QAction>> recent_actions_;
  QTimer* idle_timer_ = nullptr;
  HiddenSequence hidden_;
  std::vector<std::string> recent_;
  ShellTaskHost tasks_;
};

}  // namespace psx::reelix::app
