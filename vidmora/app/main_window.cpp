/*
 * Drives one run at a time over a single input: either a conversion to an AVI file or a preview. A
 * menu item or dropped file executes a command, and flow() then opens the source, analyses it,
 * makes the output picture and starts the run. stop() or on_conversion_done() takes these down
 * again and closes the source. The command rules, painting and drop handling read the same state
 * (running_, previewing_, source_open_, picture_), so it has to change in step with the run.
 * Repaints and the end of a conversion reach the window as posts, and the picture is read under
 * the running engine's picture lock.
 */
#include "vidmora/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>

#include <filesystem>
#include <new>

#include "platform/audio/sdl_wave_out.h"
#include "platform/settings/user_folders.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/drops.h"
#include "platform/ui/help_page.h"
#include "platform/ui/post.h"
#include "vidmora/app/commands.h"
#include "vidmora/app/compressor_dialog.h"
#include "vidmora/app/engine_preview.h"
#include "vidmora/app/gamma_dialog.h"
#include "vidmora/app/search_dialog.h"
#include "vidmora/app/status_window.h"
#include "vidmora/core/messages.h"

namespace psx::vidmora::app {
namespace {

namespace fs = std::filesystem;
using platform::ui::Command;
using platform::ui::MenuSpec;

// The picture while a run shows one; the window colour (the palette's base) otherwise.
class ClientView final : public platform::ui::PictureView {
 public:
  // `showing` is asked again at every paint, so a change of the run's state needs only an update()
  // of the view to take effect.
  explicit ClientView(std::function<bool()> showing, QWidget* parent)
      : PictureView(parent), showing_(std::move(showing)) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (showing_()) return PictureView::paintEvent(event);
    QPainter(this).fillRect(rect(), QApplication::palette().base());
  }

 private:
  std::function<bool()> showing_;
};

// A bare file name gives an empty folder; as save_dir that makes flow() fall back to the source's
// own folder.
std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// Our own icon: a strip of film with a frame in it.
QIcon app_icon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.fillRect(2, 6, 28, 20, QColor(40, 40, 48));
  // Pairs of sprocket holes five pixels apart, one along the top edge and one along the bottom,
  // starting at x = 4, 9, 14 and so on.
  for (int x = 4; x < 30; x += 5) {
    p.fillRect(x, 8, 3, 2, Qt::white);
    p.fillRect(x, 22, 3, 2, Qt::white);
  }
  p.fillRect(7, 11, 18, 10, QColor(70, 130, 220));
  p.fillRect(7, 17, 18, 4, QColor(60, 170, 80));
  return QIcon(pixmap);
}

}  // namespace

// The core's side of the window: boxes with no owner, the analysis behind the "Search"
// dialog, and the run's ends and pictures posted to the window's thread.
class MainWindow::WindowFrontEnd final : public FrontEnd {
 public:
  // The front end is made in the window's initialiser list, before prompts_, view_ and the default
  // analysis host are set. It therefore keeps the window and reads those members at the time of
  // each call.
  explicit WindowFrontEnd(MainWindow& window) : window_(window) {}
  void notify(const platform::Notice& notice) override { window_.prompts_->notice(nullptr, notice); }
  platform::TaskHost& task_host() override { return *window_.parts_.analysis_host; }
  void conversion_done() override {
    // The posted lambda holds the window, not this front end. The run may have been stopped before
    // it is executed, which on_conversion_done() checks for.
    MainWindow* w = &window_;
    platform::ui::post_to(w, [w] { w->on_conversion_done(); });
  }
  void picture_changed() override {
    // Widgets may only be touched on the UI thread, hence the post. Qt merges several pending
    // update() calls into one repaint, so a fast run does not queue up paints.
    QWidget* view = window_.view_;
    platform::ui::post_to(view, [view] { view->update(); });
  }

 private:
  MainWindow& window_;
};

MainWindow::MainWindow(WindowParts parts, Settings settings)
    : parts_(std::move(parts)),
      settings_(std::move(settings)),
      front_(std::make_unique<WindowFrontEnd>(*this)),
      decode_path_(processor_decode_path()),
      input_(parts_.cd) {
  // Parts the caller left null get a default that the window owns. parts_ then holds a plain
  // pointer either way, so the rest of the code does not ask who owns it.
  if (!parts_.prompts) {
    own_prompts_ = std::make_unique<DialogPrompts>();
    parts_.prompts = own_prompts_.get();
  }
  if (!parts_.preview) {
    own_preview_ = std::make_unique<EnginePreview>(platform::sdl_wave_opener());
    parts_.preview = own_preview_.get();
  }
  if (!parts_.analysis_host) {
    own_host_ = std::make_unique<SearchTaskHost>(this);
    parts_.analysis_host = own_host_.get();
  }
  if (parts_.help_file.empty())
    parts_.help_file = platform::ui::find_help_page(platform::program_folder(), kHelpFileName);
  // Taken only after the defaults are filled in; earlier these copies could be null.
  prompts_ = parts_.prompts;
  preview_ = parts_.preview;

  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setWindowIcon(app_icon());
  // All three must hold: a run is on, the display setting is 0 (1 is the small strip of
  // resize_for_run()), and a picture exists.
  view_ = new ClientView([this] { return running_ && settings_.conv_display == 0 && picture_; }, this);
  view_->set_source([this](const platform::ui::PicturePainter& painter) { paint_source(painter); });
  setCentralWidget(view_);
  commands_ = new platform::ui::CommandSet(command_table(), this);
  connect(commands_, &platform::ui::CommandSet::executed, this, [this](int) { after_command(); });
  build_menus();
  // The stored order is left, right, top, bottom: {100, 420, 50, 290} opens at (100, 50) with 320
  // x 240. An empty or inverted rectangle still gives at least one pixel each way. Qt holds back
  // the move and resize events of a hidden window, so remember_window_rect() does not rewrite `r`
  // between the two calls.
  const auto& r = settings_.window;
  move(r[0], r[2]);
  resize(std::max(1, r[1] - r[0]), std::max(1, r[3] - r[2]));
  setAcceptDrops(true);
  commands_->update();
}

MainWindow::~MainWindow() {
  // Settings are saved in closeEvent; a window destroyed without closing still stops.
  if (running_) stop();
}

std::vector<Command> MainWindow::command_table() {
  // Each rule captures its id by value and looks at running_ and settings_ when it is evaluated,
  // so commands_->update() is enough after either changes.
  const auto enabled = [this](int id) {
    return [this, id] { return command_enabled(id, running_, settings_); };
  };
  const auto checked = [this](int id) { return [this, id] { return command_checked(id, settings_); }; };
  // Exit posts its close() so that the window closes after the command has returned, not inside
  // it. The dropped-file command has neither text nor shortcut; drop_files() executes it.
  std::vector<Command> t = {
      {cmd::kOpen, "Open\tCtrl-O", "Ctrl+O", "", enabled(cmd::kOpen), {}, [this] { flow(false, false); }},
      {cmd::kPreview,
       "Preview\tCtrl-P",
       "Ctrl+P",
       "",
       enabled(cmd::kPreview),
       {},
       [this] { flow(true, false); }},
      {cmd::kStop, "Stop\tCtrl-S", "Ctrl+S", "", enabled(cmd::kStop), {}, [this] { stop(); }},
      {cmd::kExit, "Exit(&X)", "", "", {}, {}, [this] { platform::ui::post_to(this, [this] { close(); }); }},
      {cmd::kCopy, "&Copy", "", "", {}, {}, [this] { copy_picture(); }},
      {cmd::kHelp, "Help...", "", "", {}, {}, [this] { help(); }},
      {cmd::kAbout, "About...", "", "", {}, {}, [this] { about(); }},
      {cmd::kGamma, "Gamma Correct", "", "", enabled(cmd::kGamma), {}, [this] { gamma(); }},
      {cmd::kCompress, "Compress Option", "", "", enabled(cmd::kCompress), {}, [this] { compress_option(); }},
      {cmd::kDropped, "", "", "", enabled(cmd::kDropped), {}, [this] { flow(false, true); }},
  };
  const std::pair<int, const char*> choices[] = {
      {cmd::kFast, "Fast"},
      {cmd::kMiddle, "Middle"},
      {cmd::kSlow, "Slow"},
      {cmd::kModeNormal, "Normal"},
      {cmd::kModeFf7, "FF7"},
      {cmd::kModeVedud, "Vedud"},
      {cmd::kModeThree, ""},
      {cmd::kDisplay, "Display"},
      {cmd::kNoDisplay, "No Display"},
      {cmd::kHalfSize, "Half Size"},
      {cmd::kNormalSize, "Normal Size"},
      {cmd::kDoubleSize, "Double Size"},
      {cmd::kNoAsk, "No Ask"},
      {cmd::kAsk, "Ask"},
      {cmd::kRateAuto, "Auto"},
      {cmd::kRate30, "30FPS"},
      {cmd::kRate24, "24FPS"},
      {cmd::kRate20, "20FPS"},
      {cmd::kRate15, "15FPS"},
      {cmd::kRate12, "12FPS"},
      {cmd::kRate10, "10FPS"},
      {cmd::kRateVariable, "Variable"},
      {cmd::kPcmOn, "ON"},
      {cmd::kPcmOff, "OFF"},
  };
  for (const auto& [id, text] : choices) {
    // The lambdas outlive the loop and need their own copy of the id; before C++20 a structured
    // binding cannot be captured directly.
    const int i = id;
    // kModeThree is in no menu, so it gets an empty check rule, but executing it still sets its
    // value.
    t.push_back({i, text, "", "", enabled(i), i == cmd::kModeThree ? platform::ui::Rule{} : checked(i),
                 [this, i] { set_choice(i); }});
  }
  return t;
}

void MainWindow::build_menus() {
  QMenuBar* bar = menuBar();
  bar->addMenu(commands_->build_menu(
      {"File", {cmd::kOpen, cmd::kPreview, cmd::kStop, platform::ui::kSeparator, cmd::kExit}}, bar));
  bar->addMenu(commands_->build_menu({"Edit", {cmd::kCopy}}, bar));
  auto* option = bar->addMenu(QStringLiteral("Option"));
  const std::vector<MenuSpec> groups = {
      {"Convert speed", {cmd::kFast, cmd::kMiddle, cmd::kSlow}},
      {"Convert Mode", {cmd::kModeNormal, cmd::kModeFf7, cmd::kModeVedud}},
      {"Display Option", {cmd::kDisplay, cmd::kNoDisplay}},
      {"Display Size", {cmd::kHalfSize, cmd::kNormalSize, cmd::kDoubleSize}},
      {"Video Size Correct", {cmd::kNoAsk, cmd::kAsk}},
      {"Frame Rate",
       {cmd::kRateAuto, cmd::kRate30, cmd::kRate24, cmd::kRate20, cmd::kRate15, cmd::kRate12, cmd::kRate10,
        cmd::kRateVariable}},
      {"Preview PCM", {cmd::kPcmOn, cmd::kPcmOff}},
  };
  for (const MenuSpec& g : groups) option->addMenu(commands_->build_menu(g, option));
  option->addAction(commands_->action(cmd::kGamma));
  option->addAction(commands_->action(cmd::kCompress));
  // Option is assembled by hand from submenus and two single actions, so its items are refreshed
  // here each time it is about to open.
  connect(option, &QMenu::aboutToShow, commands_, &platform::ui::CommandSet::update);
  bar->addMenu(commands_->build_menu({"Help", {cmd::kHelp, platform::ui::kSeparator, cmd::kAbout}}, bar));
}

// True only when Open, Preview and Stop each have an action with a shortcut; the first one lacking
// either ends the search.
bool MainWindow::accelerators_loaded() const {
  for (int id : {cmd::kOpen, cmd::kPreview, cmd::kStop}) {
    const QAction* a = commands_->action(id);
    if (!a || a->shortcut().isEmpty()) return false;
  }
  return true;
}

QWidget* MainWindow::client() const { return view_; }

// Any command may have opened or closed the source, so the menu states and the willingness to take
// drops are both worked out anew.
void MainWindow::after_command() {
  commands_->update();
  setAcceptDrops(!source_open_);
}

void MainWindow::set_choice(int id) {
  apply_setting_command(id, settings_);
  // `id` must be a radio item, since the lookup is dereferenced unchecked; the command table
  // passes nothing else. Comparing the field picks out the speed group, the one choice handed on
  // to a run in progress.
  if (running_ && find_setting_choice(id)->field == &Settings::conv_speed) {
    const ConvSpeed speed = settings_.conversion().speed;
    if (conversion_) conversion_->set_speed(speed);
    if (previewing_) preview_->set_speed(speed);
  }
  store_settings();
}

// parts_.store has no default in the constructor, so the caller must supply it.
void MainWindow::store_settings() { save_settings(*parts_.store, settings_); }

void MainWindow::remember_window_rect() {
  // Minimised, maximised and full-screen geometry is not recorded; the last normal rectangle stays
  // and is what the next start restores.
  if (windowState() != Qt::WindowNoState) return;
  // pos() includes the window frame while width() and height() leave it out. move() and resize()
  // in the constructor use the same pairing, so the window does not creep from one start to the
  // next.
  const QPoint p = pos();
  settings_.window[0] = p.x();
  settings_.window[1] = p.x() + width();
  settings_.window[2] = p.y();
  settings_.window[3] = p.y() + height();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  remember_window_rect();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  remember_window_rect();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (in_flow_) {
    // The analysis may be reading the source on its worker thread right now.
    event->ignore();
    return;
  }
  if (running_) stop();
  close_source();
  // Window and status window moves change settings_ in memory only, so this save keeps the final
  // positions. It comes after stop(), when no status window can report another move.
  store_settings();
  event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!source_open_ && platform::ui::has_local_files(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  drop_files(platform::ui::dropped_paths(event));
  event->acceptProposedAction();
}

void MainWindow::drop_files(const std::vector<std::string>& paths) {
  if (source_open_ || paths.empty()) return;
  // The dropped flow asks for no path and reads open_path_, so it has to be set before the command
  // executes. Further files of the same drop are ignored.
  open_path_ = paths.front();
  commands_->execute(cmd::kDropped);
  setAcceptDrops(!source_open_);
}

// Also called with nothing open, as at the start of flow() and after a failed open.
void MainWindow::close_source() {
  input_.close();
  source_open_ = false;
}

// Open (or a dropped file) and Preview: open, name the AVI file, analyse, ask for a size
// correction, make the output picture and start the run.
void MainWindow::flow(bool preview, bool dropped) {
  // The flow's dialogs run nested loops; the window must not go while they are up.
  in_flow_ = true;
  // Clears the flag on every way out, the many early returns and exceptions included; left set, it
  // would make closeEvent() refuse to close the window for good.
  const struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{in_flow_};
  close_source();
  if (!dropped) {
    const auto path = prompts_->open_path(this, settings_.load_dir);
    if (!path) return;
    open_path_ = *path;
    settings_.load_dir = folder_of(open_path_);
    store_settings();
  }
  if (const int r = input_.open_source(open_path_, settings_.convert_mode()); r < 0) {
    prompts_->notice(nullptr, {platform::NoticeIcon::Warning, text::kCaptionError, open_error_text(r)});
    close_source();
    return;
  }
  // From here on an early return has to go through close_source(), or the window would go on
  // refusing drops.
  source_open_ = true;

  if (!preview) {
    const fs::path source(open_path_);
    // For /films/intro.str the dialog proposes intro.avi, in the last save folder or, before there
    // is one, in /films.
    const std::string name = fs::path(source.filename()).replace_extension("avi").string();
    const std::string folder =
        settings_.save_dir.empty() ? source.parent_path().string() : settings_.save_dir;
    const auto avi = prompts_->save_path(this, folder, name);
    if (!avi) return close_source();
    avi_path_ = *avi;
    settings_.save_dir = folder_of(avi_path_);
    store_settings();
    // Only a file is replaced, never a folder or a device of that name.
    std::error_code ec;
    if (fs::is_regular_file(avi_path_, ec)) fs::remove(avi_path_, ec);
  }

  analysis_ = std::make_unique<MovieAnalysis>();
  const AnalysisReport report = run_analysis(input_, parts_.caches, *front_, *analysis_);
  // A result other than Done ends the flow with no message from here.
  if (report.result != AnalysisResult::Done) return close_source();
  // The information box follows a fresh analysis only; a cached one goes straight on. Answering
  // anything but OK abandons the flow.
  if (!report.from_cache) {
    const platform::ui::Message info{platform::NoticeIcon::None, text::kCaptionVideoInformation,
                                     video_information_text(*analysis_, input_),
                                     platform::ui::MessageButtons::OkCancel};
    if (prompts_->ask(this, info) != platform::ui::MessageAnswer::Ok) return close_source();
  }

  // Reset first, so that a correction chosen for an earlier movie does not carry over when no
  // question is asked.
  size_ = {};
  if (settings_.ask == 1) {
    const auto chosen = prompts_->video_size(this);
    if (!chosen) return close_source();
    size_ = *chosen;
  }
  resize_for_run();
  picture_.reset();
  try {
    // The picture has the corrected output size, not the source's, which is why the size question
    // has to come before it.
    picture_ = std::make_unique<OutputPicture>(size_.output_width(input_.width()),
                                               size_.output_height(input_.height()));
  } catch (const std::bad_alloc&) {
    prompts_->notice(nullptr, error_notice(text::kOutOfMemory));
    return close_source();
  }

  int started = -1;
  if (preview) {
    // The preview makes its own window inside start(), so placing it, its moves and its close
    // request come back through these hooks. A conversion gets its status window further down,
    // once it has started.
    started = preview_->start({.input = input_,
                               .analysis = *analysis_,
                               .picture = *picture_,
                               .settings = settings_,
                               .size = size_,
                               .front = *front_,
                               .owner = this,
                               .place = [this](QWidget& w) { place_status_window(w); },
                               .moved = [this](QPoint p) { status_window_moved(p); },
                               .close_requested = [this] { post_stop(); }});
  } else {
    conversion_ = std::make_unique<Conversion>(input_, *analysis_, *picture_, *front_);
    ConversionSettings cs = settings_.conversion();
    cs.size = size_;
    cs.path = decode_path_;
    started = conversion_->start(avi_path_, cs);
  }
  // Only 0 means started. The conversion goes before the picture it was given, and the source
  // closes last.
  if (started != 0) {
    conversion_.reset();
    picture_.reset();
    return close_source();
  }
  // Set only after a successful start. The end of a conversion arrives as a post, so even a very
  // short one is handled after this function has set running_ and opened the status window.
  previewing_ = preview;
  running_ = true;
  commands_->update();
  if (!preview) open_status_window();
}

void MainWindow::resize_for_run() {
  QSize client_size;
  if (settings_.conv_display == 1) {
    // With the display off the client area shrinks to a fixed strip, whatever the movie's size.
    client_size = QSize(240, 18);
  } else if (size_.active) {
    client_size = QSize(size_.output_width(input_.width()), size_.output_height(input_.height()));
  } else {
    const int w = input_.width(), h = input_.height();
    // 0 is half, 2 is double and any other value is normal size: 320 x 240 becomes 160 x 120 or
    // 640 x 480. Halving drops an odd last pixel. A size correction takes precedence over this
    // choice.
    client_size = settings_.conv_size == 0   ? QSize(w / 2, h / 2)
                  : settings_.conv_size == 2 ? QSize(w * 2, h * 2)
                                             : QSize(w, h);
  }
  // The menu bar may wrap at a new width, so the frame around the client is measured again.
  for (int pass = 0; pass < 3; ++pass) {
    // Activating the layout makes view_->size() current before it is compared. If 320 x 240 is
    // wanted and the view is 400 x 279, the window changes by (-80, -39). Should the menu then
    // wrap and take 20 rows more, the next pass adds those 20. The fixed number of passes ends the
    // loop even if the size never settles.
    if (layout()) layout()->activate();
    const QSize delta = client_size - view_->size();
    if (delta.isNull()) break;
    resize(size() + delta);
  }
}

void MainWindow::open_status_window() {
  StatusWindow::Hooks hooks;
  // The hook keeps a bare pointer to the conversion, so the status window must be deleted before
  // conversion_ is reset; stop() and on_conversion_done() both keep that order.
  Conversion* run = conversion_.get();
  hooks.current = [run] { return run->current_index(); };
  hooks.frames = analysis_->frame_count;
  hooks.moved = [this](QPoint p) { status_window_moved(p); };
  hooks.close_requested = [this] { post_stop(); };
  status_ = new StatusWindow(QString::fromStdString(input_.title()), hooks, this);
  // Sized before it is placed, because the placing works from the window's size.
  status_->adjustSize();
  place_status_window(*status_);
  status_->show();
}

// Both status windows open where the last one was left, or centred the first time.
void MainWindow::place_status_window(QWidget& window) {
  const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const QPoint place =
      status_window_place(settings_.status_window[0], settings_.status_window[1], window.size(), area);
  window.move(place);
  // An x of -1000 marks a place never set. Recording the computed one makes the next status window
  // open there even if this one is not moved.
  if (settings_.status_window[0] == -1000) status_window_moved(place);
}

void MainWindow::status_window_moved(QPoint p) {
  settings_.status_window[0] = p.x();
  settings_.status_window[1] = p.y();
}

void MainWindow::post_stop() {
  // Posted because the request comes from a status window that stopping deletes; a direct call
  // would destroy it while its own handler is still running. Going through the command also brings
  // after_command() into play, which lets the window take drops again.
  platform::ui::post_to(this, [this] { commands_->execute(cmd::kStop); });
}

void MainWindow::close_status_window() {
  if (status_) delete status_.data();
}

void MainWindow::stop() {
  if (running_) {
    // The order matters: the status window reads the conversion, and the run uses the picture and
    // the input. So the window goes first, then the run is stopped, and only then are the picture
    // freed and the source closed.
    close_status_window();
    if (previewing_) {
      preview_->stop();
    } else if (conversion_) {
      conversion_->stop();
    }
    running_ = previewing_ = false;
    conversion_.reset();
    picture_.reset();
  }
  close_source();
  commands_->update();
  // With running_ now false this repaint replaces the last frame with the plain window colour.
  view_->update();
}

void MainWindow::on_conversion_done() {
  if (!conversion_ || previewing_) return;  // stopped meanwhile
  // A failed write has shown its message through the front end and left no file.
  const bool complete = conversion_->finish() == 0;
  // All run state is cleared before the box below opens, because its nested event loop can repaint
  // the window and must find it idle.
  close_status_window();
  running_ = false;
  conversion_.reset();
  picture_.reset();
  close_source();
  commands_->update();
  view_->update();
  if (complete)
    prompts_->notice(nullptr, {platform::NoticeIcon::None, text::kCaptionStatus, text::kConvertDone});
  // This function is reached by a post and not by a command, so after_command() does not run and
  // drops are allowed again here.
  setAcceptDrops(!source_open_);
}

void MainWindow::paint_source(const platform::ui::PicturePainter& painter) {
  if (!picture_ || !running_) return;
  // When running_ is set without previewing_, conversion_ exists, so the pointer needs no check.
  // The lock comes from whichever engine is working on the picture.
  std::mutex& lock = previewing_ ? preview_->picture_lock() : conversion_->picture_lock();
  std::lock_guard guard(lock);
  // `rows` is used in place, so the guard has to last until the painter returns. The rows lie
  // bottom-up with three bytes a pixel, as in a BMP.
  const auto rows = picture_->rows();
  painter({rows.data(), platform::ui::bmp_stride(picture_->width(), 3),
           platform::ui::PixelLayout::Bgr24BottomUp, picture_->width(), picture_->height()});
}

void MainWindow::copy_picture() {
  // A conversion's picture is not offered; only a preview's.
  if (!previewing_ || !running_ || !picture_) return;
  // Held across the whole clipboard call, so the preview thread cannot change the frame halfway
  // through the copy.
  std::lock_guard guard(preview_->picture_lock());
  const auto rows = picture_->rows();
  platform::ui::copy_picture_to_clipboard({rows.data(), platform::ui::bmp_stride(picture_->width(), 3),
                                           platform::ui::PixelLayout::Bgr24BottomUp, picture_->width(),
                                           picture_->height()});
}

void MainWindow::gamma() {
  // Cancel returns the opening value, so the result can be stored without asking how the dialog
  // ended. The compressor dialog returns nothing on Cancel and is tested instead.
  const int g = GammaDialog::choose(static_cast<int>(settings_.gamma), this);
  settings_.gamma = static_cast<std::uint32_t>(g);
  store_settings();
}

void MainWindow::compress_option() {
  if (const auto chosen = CompressorDialog::choose(settings_.avi, this)) {
    settings_.avi = *chosen;
    store_settings();
  }
}

void MainWindow::help() {
  std::error_code ec;
  // The error code overload does not throw; a path that cannot be examined counts as missing.
  const bool present = fs::is_regular_file(parts_.help_file, ec);
  if (!present ||
      !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(parts_.help_file.string())))) {
    // `present` tells the two failures apart: a file that is there but would not open, or none at
    // all.
    const std::string what = present ? "The help page could not be shown: " : "The help page is missing: ";
    prompts_->notice(this,
                     {platform::NoticeIcon::Warning, text::kCaptionError, what + parts_.help_file.string()});
  }
}

void MainWindow::about() {
  QMessageBox box(this);
  box.setWindowTitle(QString::fromUtf8(kWindowTitle));
  box.setObjectName(QStringLiteral("About"));
  box.setIconPixmap(windowIcon().pixmap(32, 32));
  box.setText(QStringLiteral("Vidmora for Windows\nVersion 1.20j"));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

}  // namespace psx::vidmora::app
