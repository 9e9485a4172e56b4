/*
 * Connects menu, toolbar, seek bar, dropped files and dialogs to one Player, and shows its
 * pictures in the window or in a full-screen view. The command line, the Open command and the drop
 * queue all lead to open_stream, which stops the current run, opens the path and starts playback.
 * The player reports back through calls that post their work to the UI thread, except
 * stream_opened, which touches the widgets directly. When a run ends, on_run_ended leaves full
 * screen, then plays the next dropped file or closes the window. A run must be stopped before the
 * surface it draws into is freed.
 */
#include "zorvel/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSlider>
#include <QToolBar>

#include "platform/ui/clipboard.h"
#include "platform/ui/drops.h"
#include "platform/ui/message_box.h"
#include "platform/ui/post.h"
#include "zorvel/app/images.h"
#include "zorvel/core/messages.h"

namespace psx::zorvel::app {

namespace ui = platform::ui;

// Names what the next press does, so the play button reads as pause during playback. Commands
// other than these two get an empty string.
std::string button_tooltip(int command, bool playing) {
  if (command == kPlay) return playing ? "一時停止" : "再生";
  if (command == kStop) return "停止";
  return {};
}

// The window uses the dialogs given in the setup, which must then outlive it, or else its own
// QtDialogs member.
MainWindow::MainWindow(WindowSetup setup)
    : setup_(std::move(setup)), dialogs_(setup_.dialogs != nullptr ? setup_.dialogs : &qt_dialogs_) {
  // Made before the widgets and commands, because their paint source and rules, and
  // refresh_controls below, all dereference player_.
  player_ = std::make_unique<Player>(*this, setup_.opener, setup_.aspi, setup_.decoder, setup_.settings);
  // A fixed window: system menu and minimise box, no sizing border, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(program_icon());
  setAcceptDrops(true);
  // Comes before the commands, since fill_toolbar needs toolbar_ to exist.
  build_widgets();
  commands_ = new ui::CommandSet(command_table(), this);
  commands_->build_menu_bar(menuBar(), {{"File", {kOpen, kTmpFolder, ui::kSeparator, kExit}},
                                        {"Edit", {kCopy}},
                                        {"Option", {kPrescan, kSmooth, kVzoom, kFullScreen, kTmpErase}},
                                        {"Help", {kInfo, kAbout}}});
  commands_->fill_toolbar(toolbar_, {kPlay, kStop});
  commands_->action(kStop)->setIcon(QIcon(button_image(ButtonImage::Stop)));
  commands_->action(kStop)->setToolTip(QString::fromStdString(button_tooltip(kStop, false)));
  refresh_controls();
  // Ties the window to the fixed size of its content, so set_picture_size resizes the whole window
  // by resizing central_.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  set_picture_size(256, 240);
}

// Covers a window destroyed without being closed; after a close, shut_down returns at once.
MainWindow::~MainWindow() { shut_down(); }

std::vector<ui::Command> MainWindow::command_table() {
  // Every command first clears the close-at-end flag.
  const auto command = [this](int id, const char* text, std::function<void()> run, ui::Rule enabled = {},
                              ui::Rule checked = {}) {
    return ui::Command{
        id, text, "", "", std::move(enabled), std::move(checked), [this, run = std::move(run)] {
          // Whoever gives a command has taken over from the command line, so the window stays open
          // after the run. Dropped files do not pass through here: a window started with a file
          // still closes once they have been played.
          close_at_end_ = false;
          run();
        }};
  };
  // The member pointer serves both sides of an option: toggle flips the field, and the checked
  // rule reads the same field from the live settings.
  const auto option = [&](int id, const char* text, bool ZorvelSettings::*field) {
    return command(
        id, text, [this, field] { toggle(field); }, {}, [this, field] { return player_->settings().*field; });
  };
  return {
      command(kOpen, "Open", [this] { open_command(); }),
      command(kTmpFolder, "Tmp Folder", [this] { tmp_folder_command(); }),
      command(kExit, "Exit", [this] { close(); }),
      command(
          kCopy, "Copy", [this] { copy_command(); }, [this] { return copy_enabled_; }),
      option(kPrescan, "Prescan", &ZorvelSettings::prescan),
      option(kSmooth, "Smooth", &ZorvelSettings::smooth),
      option(kVzoom, "Vzoom", &ZorvelSettings::vzoom),
      option(kFullScreen, "FullScreen", &ZorvelSettings::full_screen),
      option(kTmpErase, "Tmp Erase", &ZorvelSettings::tmp_erase),
      command(
          kInfo, "Info", [this] { info_command(); }, [this] { return opened_once_; }),
      command(kAbout, "About",
              [this] { dialogs_->about(this, player_->decoder().kind() == DecoderKind::Mmx); }),
      command(kPlay, "Play", [this] { play_command(); }),
      command(kStop, "Stop", [this] { stop_command(); }),
  };
}

void MainWindow::build_widgets() {
  central_ = new QWidget(this);
  setCentralWidget(central_);
  view_ = new ui::PictureView(central_);
  view_->set_source([this](const ui::PicturePainter& paint) {
    if (full_screen()) return;  // the full-screen window shows the pictures meanwhile
    const WindowBitmap& bitmap = player_->bitmap();
    // Held until paint returns, because paint gets a pointer into the bitmap and not a copy.
    std::lock_guard lock(bitmap.lock());
    // The shown part is the top left of the bottom-up bitmap.
    const int rows = std::min(shown_.height(), bitmap.height());
    // The lowest line comes first in memory, so the top rows lie at the end. With a bitmap 480
    // high, 240 rows shown and a stride of 960, the first 240 x 960 = 230400 bytes are skipped.
    const std::size_t below = static_cast<std::size_t>(bitmap.height() - rows) * bitmap.stride();
    paint({bitmap.bytes().data() + below, static_cast<std::ptrdiff_t>(bitmap.stride()),
           ui::PixelLayout::Bgr24BottomUp, std::min(shown_.width(), bitmap.width()), rows});
  });

  toolbar_ = new QToolBar(central_);
  toolbar_->setObjectName(ui::object_name(kToolbarId));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolbar_->setContentsMargins(0, 0, 0, 0);
  if (toolbar_->layout()) {
    toolbar_->layout()->setContentsMargins(0, 0, 0, 0);
    toolbar_->layout()->setSpacing(0);
  }

  seek_ = new QSlider(Qt::Horizontal, central_);
  seek_->setObjectName(ui::object_name(kSeekBarId));
  seek_->setAccessibleName(QStringLiteral("Trackbar Control"));
  seek_->setTickPosition(QSlider::NoTicks);
  seek_->setRange(0, 0);
  seek_->setEnabled(false);
  // A click or key moves the thumb and ends the tracking at once; a drag ends on release.
  connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
    // Reports the new position first; the second call then closes the tracking for actions other
    // than a drag.
    seek_event(false);
    if (action != QAbstractSlider::SliderMove) seek_event(true);
  });
  connect(seek_, &QSlider::sliderReleased, this, [this] { seek_event(true); });
}

// Places the children by hand: the picture on top, and below it one row with the toolbar and the
// seek bar.
void MainWindow::set_picture_size(int width, int height) {
  shown_ = QSize(width, height);
  view_->setGeometry(0, 0, width, height);
  toolbar_->setGeometry(0, height, kToolbarWidth, kToolbarRow);
  // A picture narrower than the toolbar leaves the seek bar no width instead of a negative one.
  seek_->setGeometry(kToolbarWidth, height, std::max(0, width - kToolbarWidth), kToolbarRow);
  central_->setFixedSize(width, height + kToolbarRow);
  view_->update();
}

// Picture and tooltip of the play button follow the engine's state, so this has to run after
// playback starts or stops.
void MainWindow::refresh_controls() {
  const bool playing = player_->engine().running();
  QAction* play = commands_->action(kPlay);
  play->setIcon(QIcon(button_image(playing ? ButtonImage::Pause : ButtonImage::Play)));
  play->setToolTip(QString::fromStdString(button_tooltip(kPlay, playing)));
  commands_->update();
}

// Changes the settings in memory and marks them as changed; shut_down passes both to
// save_settings. A new full-screen choice takes effect at the next start_playback, which reads it.
void MainWindow::toggle(bool ZorvelSettings::*field) {
  ZorvelSettings& s = player_->settings();
  if (field == &ZorvelSettings::smooth) {
    player_->set_smooth(!s.smooth);  // at once, also while playing
  } else {
    s.*field = !(s.*field);
  }
  settings_changed_ = true;
}

// --- opening ------------------------------------------------------------------------

void MainWindow::open_from_command_line(const std::string& path) {
  // The flag is looked at when a run ends. A stream that fails to open starts no run, so the
  // window then stays.
  close_at_end_ = true;
  open_stream(path, title_of(path));
}

void MainWindow::open_stream(const std::string& path, const std::string& title) {
  setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" - ") + QString::fromStdString(title));
  // The old run must be over before the player gets another stream. This also leaves full screen,
  // so start_playback can build a surface for the new picture size.
  stop_playback();
  if (player_->open(path, false) != OpenError::None) return;
  copy_enabled_ = false;
  start_playback();
}

void MainWindow::open_command() {
  if (const auto path = dialogs_->open_file(this)) open_stream(*path, title_of(*path));
}

// Playback starts at once only when nothing is running; otherwise the names wait until
// on_run_ended asks for the next.
void MainWindow::drop_files(const std::vector<std::string>& names) {
  for (const std::string& name : names) drops_.push(name);  // beyond 256 waiting, names are ignored
  open_next();
}

void MainWindow::open_next() {
  if (player_->engine().running() || drops_.empty()) return;
  // Dereferencing is valid because the queue was found not empty above.
  const std::string path = *drops_.take();
  open_stream(path, title_of(path));
}

// --- the core's calls ----------------------------------------------------------------

void MainWindow::notify(const platform::Notice& notice) {
  // The notice is captured by value, since the caller's reference may be gone when the UI thread
  // runs the lambda.
  ui::post_to(this, [this, notice] { ui::show_notice(this, notice); });
}

void MainWindow::stream_opened(const PictureGeometry& geometry, const FrameIndex& index) {
  set_picture_size(geometry.width, geometry.shown_height());
  const std::uint32_t frames = index.seekable_frames();
  // Frames count from 0, so 300 seekable frames give the range 0 to 299. With none, the bar stays
  // disabled until index_completed supplies a count.
  seek_->setRange(0, frames > 0 ? static_cast<int>(frames - 1) : 0);
  seek_->setValue(0);
  seek_->setEnabled(frames > 0);
  opened_once_ = true;
  commands_->update();
}

void MainWindow::picture_changed() {
  ui::post_to(this, [this] {
    view_->update();
    // Tested inside the posted lambda, because the full-screen view may have come or gone since
    // the post.
    if (full_view_) full_view_->update();
  });
}

void MainWindow::playing_changed(bool playing) {
  ui::post_to(this, [this, playing] {
    copy_enabled_ = !playing;
    refresh_controls();
  });
}

void MainWindow::seek_position(std::uint32_t frame) {
  ui::post_to(this, [this, frame] {
    // A thumb held by the user is left alone, or playback would pull it away during a drag.
    // setValue does not emit actionTriggered, so this update does not come back as a seek.
    if (!seek_->isSliderDown()) seek_->setValue(static_cast<int>(frame));
  });
}

void MainWindow::index_completed(std::uint32_t frames) {
  ui::post_to(this, [this, frames] {
    // An index without frames leaves the bar as it was.
    if (frames == 0) return;
    seek_->setRange(0, static_cast<int>(frames - 1));
    seek_->setEnabled(true);
  });
}

void MainWindow::run_ended(bool) {
  // Posted because the handler changes widgets and may wait for the engine, which the playback
  // thread could not do for itself.
  ui::post_to(this, [this] { on_run_ended(); });
}

void MainWindow::on_run_ended() {
  // A notice posted before the shutdown can still arrive after it.
  if (shut_down_) return;
  // If another run has started since the notice was posted, the full-screen view belongs to that
  // run and must stay.
  if (full_screen() && !player_->engine().running()) {
    // Lets the finished run wind up completely before leave_full_screen frees the surface it drew
    // into.
    player_->engine().wait();
    leave_full_screen();
  }
  refresh_controls();
  // Waiting files go before closing, so a window set to close at the end plays them all first.
  if (!drops_.empty()) {
    open_next();
  } else if (close_at_end_ && !player_->engine().running()) {
    close();
  }
}

// --- commands ------------------------------------------------------------------------

void MainWindow::tmp_folder_command() {
  const auto folder = dialogs_->choose_folder(this, player_->settings().tmp_path);
  // Cancelling keeps the old folder and does not mark the settings as changed.
  if (!folder) return;
  player_->settings().tmp_path = *folder;
  settings_changed_ = true;
}

void MainWindow::copy_command() {
  const WindowBitmap& bitmap = player_->bitmap();
  std::lock_guard lock(bitmap.lock());
  ui::copy_picture_to_clipboard({bitmap.bytes().data(), static_cast<std::ptrdiff_t>(bitmap.stride()),
                                 ui::PixelLayout::Bgr24BottomUp, bitmap.width(), bitmap.height()});
}

void MainWindow::info_command() {
  const StreamSource& source = player_->source();
  const FrameIndex& index = source.index();
  // The facts are copied before the box opens, so it shows the state at the time of the command
  // even if playback goes on behind it.
  InfoFacts facts;
  facts.title = source.title();
  facts.geometry = player_->geometry();
  facts.rate = source.probe().rate;
  facts.channels = source.probe().channels;
  // Selects the full set of texts in info_texts, which divides by the frame count.
  facts.indexed = index.seekable_frames() > 0;
  facts.frames = index.frame_count.load();
  facts.audio_sectors = index.audio_sectors;
  facts.dropped = player_->engine().dropped_frames();
  facts.last_interval = player_->engine().last_interval();
  dialogs_->info(this, info_texts(facts));
}

// Works as play and pause. Unlike stop_command, the pause keeps the dropped files waiting and does
// not call stop_button.
void MainWindow::play_command() {
  if (player_->engine().running()) {
    stop_playback();
    copy_enabled_ = true;
  } else if (player_->is_open()) {
    copy_enabled_ = false;
    start_playback();
  }
  refresh_controls();
}

void MainWindow::stop_command() {
  // Names left in the queue would be picked up by on_run_ended, and the next file would start
  // after a stop.
  drops_.clear();
  stop_playback();
  player_->stop_button();
  copy_enabled_ = true;
  refresh_controls();
}

void MainWindow::seek_event(bool end_of_tracking) {
  // Reads sliderPosition and not value: while actionTriggered is being emitted, Qt has already
  // moved the position but not yet updated the value.
  player_->seek_bar(end_of_tracking, static_cast<std::uint32_t>(seek_->sliderPosition()));
}

// --- playback and full screen -------------------------------------------------------

void MainWindow::start_playback() {
  // The surface has to be the player's target before the run starts drawing. When no mode fits,
  // enter_full_screen changes nothing and the run draws in the window.
  if (player_->settings().full_screen) enter_full_screen();
  player_->play_button();  // starts: nothing is running here
  refresh_controls();
}

void MainWindow::stop_playback() {
  // The engine stops first, because leaving full screen frees the surface the playback thread
  // writes into.
  player_->engine().stop();
  if (full_screen()) leave_full_screen();
}

void MainWindow::enter_full_screen() {
  // A size function in the setup takes precedence over the real screen. Without either, the size
  // is invalid and just the classic modes are offered.
  const QSize screen = setup_.screen_size                 ? setup_.screen_size()
                       : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                          : QSize();
  const PictureGeometry& g = player_->geometry();
  const auto mode =
      choose_mode(display_modes(screen.width(), screen.height()), g.buffer_width(), g.buffer_height());
  if (!mode) return;  // playback runs in the window
  remembered_ = pos();
  // Has no parent, so it is a top-level window of its own; leave_full_screen disposes of it.
  full_view_ = new ui::PictureView(nullptr);
  full_view_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  full_view_->setWindowTitle(QString::fromLatin1(kCaption));
  full_view_->setCursor(Qt::BlankCursor);
  // Key presses go to this view while it is active, so Escape must be caught here as well as in
  // keyPressEvent.
  full_view_->installEventFilter(this);
  // The callback runs on the playback thread, so it captures the view's pointer instead of reading
  // full_view_, which the UI thread changes.
  QWidget* shown = full_view_;
  surface_ = std::make_unique<FullScreenSurface>(*mode, g.line_doubling, [shown] {
    ui::post_to(shown, [shown] { shown->update(); });
  });
  full_view_->set_source([this](const ui::PicturePainter& paint) {
    // A paint may still reach the view after the surface is gone, as deleteLater keeps the view
    // until the event loop runs.
    if (surface_) surface_->paint_front(paint);
  });
  player_->set_picture_target(surface_.get());
  full_view_->showFullScreen();
  full_view_->raise();
  full_view_->activateWindow();
  view_->update();
}

// The run is over: back to the window at its old place, with the current frame.
void MainWindow::leave_full_screen() {
  // Detached before surface_.reset(), so the player is not left with a pointer to a freed target.
  player_->set_picture_target(nullptr);
  full_view_->removeEventFilter(this);
  full_view_->hide();
  // Deletion is deferred because Escape can lead here from the view's own key event, and the view
  // must survive until that event has been handled.
  full_view_->deleteLater();
  full_view_ = nullptr;
  surface_.reset();
  const FrameIndex& index = player_->source().index();
  // With 300 seekable frames and the counter at 300, the frame to show becomes 299.
  std::uint32_t frame = index.current_frame;
  // After the end of the stream the counter stands past the last frame; show that one.
  if (const std::uint32_t n = index.seekable_frames(); n > 0 && frame >= n) frame = n - 1;
  // Comes after the target was cleared, so that the frame is drawn for the window.
  player_->show_frame(frame);
  copy_enabled_ = true;
  move(remembered_);
  show();
  raise();
  activateWindow();
  view_->update();
}

// Acts only on a full-screen run; in the window Escape changes nothing. The queue is emptied so
// that the next dropped file does not bring full screen back.
void MainWindow::escape() {
  if (full_screen() && player_->engine().running()) {
    drops_.clear();
    stop_playback();
    refresh_controls();
  }
}

void MainWindow::shut_down() {
  // Both closeEvent and the destructor come here, and the settings must be saved just once.
  if (shut_down_) return;
  // Set before the run is stopped, so that an end notice still in the queue is ignored.
  shut_down_ = true;
  close_at_end_ = false;
  drops_.clear();
  // Playback has to end before the player closes its stream.
  stop_playback();
  player_->close();
  save_settings(setup_.location, player_->settings(), settings_changed_);
}

// --- window events -----------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event) {
  shut_down();
  event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    escape();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == full_view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    escape();
    // The key stops here. escape() may have cleared full_view_ by now, so the view is not used
    // again.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers the drop only if the entering drag was accepted, so anything without local files
  // is refused here.
  if (ui::has_local_files(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  drop_files(ui::dropped_paths(event));
  event->acceptProposedAction();
}

}  // namespace psx::zorvel::app
