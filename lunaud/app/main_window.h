// Lunaud's window: the 256 x 34 picture at the top, the Play/Stop toolbar and the seek bar
// under it, the File / Channel / Sampling / Help menus. The window is the player's front
// end: worker-thread calls only post to it; the player is driven from the UI thread only.
//
// Threads: UI thread, except the FrontEnd methods the player documents as worker-thread
// ones (they post) and draw_text (under the display's lock, touching only the picture).
#pragma once

#include <QMainWindow>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "lunaud/app/time_text.h"
#include "lunaud/core/front_end.h"
#include "lunaud/core/player.h"
#include "platform/audio/wave_out.h"

class QAction;
class QActionGroup;
class QMenu;
class QSlider;

namespace psx::platform::ui {
class CommandSet;
class PictureView;
}  // namespace psx::platform::ui

namespace psx::lunaud::app {

struct WindowEnvironment {
  platform::WaveOpener open_wave;
  std::function<void()> sleep_step;     // empty: the player's own 10 ms wait
  std::filesystem::path settings_file;  // empty: defaults, nothing stored
};

// The Windows filter as Qt shows it: the label as it stands, its ';'-separated patterns
// matched ("*.*" meaning every file, as it did there).
QString qt_name_filter(const char* label, const char* patterns);

class LunaudWindow : public QMainWindow, public FrontEnd {
  Q_OBJECT

 public:
  static constexpr int kToolbarId = 2024;
  static constexpr int kSeekBarId = 2025;

  explicit LunaudWindow(WindowEnvironment env, QWidget* parent = nullptr);
  ~LunaudWindow() override;

  // A file named on the command line: opened, and the window closes when its run ends
  // unless a command comes in between.
  void open_from_command_line(const std::string& path);
  // File/Open and drops.
  void open_path(const std::string& path);

  XaPlayer& player() { return *player_; }
  platform::ui::CommandSet& commands() { return *commands_; }
  // The menu bar's second entry: the grayed "Channel" item, or the channel popup's action.
  QAction* channel_entry() const;
  QMenu* channel_popup() const { return channel_popup_; }
  QSlider* seek_bar() const { return seek_bar_; }
  platform::ui::PictureView* picture_view() const { return picture_view_; }

  // FrontEnd.
  void seek_bar_position(std::uint32_t position) override;
  void play_button_shows_pause(bool pause) override;
  void channel_added(std::size_t index, std::uint8_t channel) override;
  void close_requested() override;
  void draw_text(DisplayPicture& picture, int x, int y, std::string_view text) override;
  void picture_changed() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_commands();
  void build_picture_and_bars();
  void open(const std::string& path);
  void show_error(PlayerError error, const std::string& path);
  void choose_file();
  void about();
  void play();
  void stop();
  void select_channel(std::size_t index);
  void show_channel_popup();
  void remove_channel_popup();
  void sync_channel_items();
  void seek_bar_changed(int value);
  void save_settings_file();

  WindowEnvironment env_;
  TimeTextPainter time_text_;
  std::unique_ptr<XaPlayer> player_;
  platform::ui::CommandSet* commands_ = nullptr;
  QAction* channel_item_ = nullptr;  // the grayed stand-in while no file is open
  QMenu* channel_popup_ = nullptr;
  QActionGroup* channel_group_ = nullptr;
  QMenu* sampling_menu_ = nullptr;
  QWidget* toolbar_ = nullptr;  // the Play and Stop buttons
  QSlider* seek_bar_ = nullptr;
  platform::ui::PictureView* picture_view_ = nullptr;
  bool moving_seek_bar_ = false;             // the player, not the user, moves the thumb
  std::atomic<bool> repaint_posted_{false};  // one queued repaint at a time
  bool settings_saved_ = false;
};

}  // namespace psx::lunaud::app
