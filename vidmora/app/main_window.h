// The main window "Vidmora for Windows": the menu and its command table, the picture of
// the running conversion or preview, dropped files, and the convert and preview flows
// from the open dialog to the status window. It owns the one source, its analysis, the
// output picture and the conversion; settings go to the per-user store as they change and
// all of them again when the window goes.
//
// Threads: UI thread. The conversion's run thread reaches it only through posts (the
// front end below); the picture is read under the run's picture lock.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "platform/settings/user_store.h"
#include "platform/ui/command_table.h"
#include "platform/ui/picture_view.h"
#include "vidmora/app/preview_port.h"
#include "vidmora/app/prompts.h"
#include "vidmora/app/status_window.h"
#include "vidmora/core/analysis_run.h"
#include "vidmora/core/conversion.h"
#include "vidmora/core/settings.h"

namespace psx::vidmora::app {

inline constexpr const char* kWindowTitle = "Vidmora for Windows";
inline constexpr const char* kHelpFileName = "vidmora-help.html";

// What the window needs from outside; null members take the real ones.
struct WindowParts {
  platform::UserStore* store = nullptr;  // required
  CdBridge* cd = nullptr;                // the bound bridge, or none
  Prompts* prompts = nullptr;
  PreviewPort* preview = nullptr;
  platform::TaskHost* analysis_host = nullptr;  // null: the "Search" dialog
  CacheFolders caches = CacheFolders::standard();
  std::filesystem::path help_file;  // empty: beside the program, else the installed page
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(WindowParts parts, Settings settings);
  ~MainWindow() override;

  platform::ui::CommandSet& commands() { return *commands_; }
  const Settings& settings() const { return settings_; }
  bool running() const { return running_; }
  bool source_open() const { return source_open_; }
  // The client area (below the menu bar).
  QWidget* client() const;
  StatusWindow* status_window() const { return status_; }
  Conversion* conversion() const { return conversion_.get(); }
  // The shortcuts of Open, Preview and Stop are in place.
  bool accelerators_loaded() const;

  // Files dropped on the window: the first one goes through the convert flow when no
  // source is open.
  void drop_files(const std::vector<std::string>& paths);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class WindowFrontEnd;

  std::vector<platform::ui::Command> command_table();
  void build_menus();
  void after_command();
  void set_choice(int id);
  void store_settings();
  void remember_window_rect();

  void flow(bool preview, bool dropped);
  void stop();
  void on_conversion_done();
  void close_source();
  void resize_for_run();
  void open_status_window();
  void close_status_window();
  void place_status_window(QWidget& window);
  void status_window_moved(QPoint p);
  void post_stop();
  void copy_picture();
  void gamma();
  void compress_option();
  void help();
  void about();
  void paint_source(const platform::ui::PicturePainter& painter);

  WindowParts parts_;
  Settings settings_;
  std::unique_ptr<WindowFrontEnd> front_;
  std::unique_ptr<Prompts> own_prompts_;
  std::unique_ptr<PreviewPort> own_preview_;
  std::unique_ptr<platform::TaskHost> own_host_;
  Prompts* prompts_;
  PreviewPort* preview_;
  DecodePath decode_path_;

  platform::ui::CommandSet* commands_ = nullptr;
  platform::ui::PictureView* view_ = nullptr;
  QPointer<StatusWindow> status_;

  // Declared in the order they must be released in reverse: the run before the picture,
  // the analysis and the source it reads.
  MovieInput input_;
  std::unique_ptr<MovieAnalysis> analysis_;
  std::unique_ptr<OutputPicture> picture_;
  std::unique_ptr<Conversion> conversion_;
  SizeCorrection size_;
  std::string open_path_;
  std::string avi_path_;
  bool source_open_ = false;
  bool running_ = false;
  bool previewing_ = false;
  bool in_flow_ = false;  // inside flow(), whose dialogs run nested event loops
};

}  // namespace psx::vidmora::app
