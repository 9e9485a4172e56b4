/*
 * Builds the main window around one PlaybackEngine and passes calls both ways: user actions become
 * engine calls, and the engine's FrontEnd calls become changes to the view, slider, status panes
 * and title. Menu and toolbar choices go through the CommandSet into run(), and its executed
 * signal then arms the idle timer. Drops, recent files, view clicks and forwarded paths bypass the
 * CommandSet, so they call schedule_idle() themselves. Playback advances one idle_step() at a
 * time, each arming the next, so a new path that gives the engine work must end in
 * schedule_idle(). Settings are read in the constructor and written back by shutdown(), which runs
 * once.
 */
#include "reelix/app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

#include "platform/ui/drops.h"
#include "platform/ui/help_page.h"
#include "platform/ui/message_box.h"
#include "reelix/app/app_icon.h"
#include "reelix/app/display/reelix_view.h"
#include "reelix/app/drive_select.h"
#include "reelix/app/frame_layout.h"
#include "reelix/app/info_dialogs.h"
#include "reelix/app/shell_settings.h"
#include "reelix/engine/add_source.h"
#include "reelix/engine/movie_search.h"

namespace psx::reelix::app {
namespace {

constexpr int kSliderId = 101;
constexpr int kSliderTop = 2;
constexpr int kSecondSeparator = 9;  // toolbar item whose height the slider takes
constexpr int kImageSize = 11;

QString file_title(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

}  // namespace

// The order matters: view_ takes the engine by reference, and state() reads both engine_ and
// view_, so they exist before the command set and the menus. Until build_status_bar() and
// build_toolbar() have run, panes_ and slider_ are null, and FrontEnd calls that touch them would
// crash.
MainWindow::MainWindow(platform::IniFile& ini, AspiSelection& aspi, PlaybackOptions options, bool drive_check)
    : ini_(ini),
      aspi_(aspi),
      drive_check_(drive_check),
      tasks_(this, [this](const std::string& text) { set_status(0, text); }) {
  // The document first (its settings), then the frame (its place), then the view.
  engine_ = std::make_unique<PlaybackEngine>(*this, std::move(options));
  const DocumentSettings doc = read_document_settings(ini_);
  engine_->loop = doc.loop;
  engine_->pipeline().flags.fine = doc.fine_mode;
  engine_->pipeline().apply_settings(doc.picture);
  recent_ = read_recent_files(ini_);

  setWindowTitle(QStringLiteral("Untitled - %1").arg(QLatin1String(kProgramName)));
  setWindowIcon(app_icon());
  resize(kFrameWidth, kFrameHeight);
  setMaximumHeight(kMaxFrameHeight);
  const FramePosition place = read_frame_position(ini_);
  // A position counts only when both coordinates were saved; with one missing, the window manager
  // places the window.
  if (place.x && place.y) move(*place.x, *place.y);

  view_ = new ReelixView(this, *engine_, this);
  view_->options() = read_display_options(ini_);
  setCentralWidget(view_);
  connect(view_, &ReelixView::clicked, this, [this] {
    if (engine_->playing()) engine_->toggle_pause();
    schedule_idle();
  });
  // The signal comes from the view and not from a command, so the command states have to be
  // refreshed here.
  connect(view_, &ReelixView::full_screen_left, this, [this] { commands_->update(); });

  commands_ =
      new platform::ui::CommandSet(command_table([this] { return state(); }, [this](int id) { run(id); }),
                                   this);
  // The timer is created further down; schedule_idle() returns early while it is null.
  connect(commands_, &platform::ui::CommandSet::executed, this, [this] { schedule_idle(); });
  build_menus();
  build_toolbar();
  build_status_bar();
  prompts = window_prompts(this);

  idle_timer_ = new QTimer(this);
  idle_timer_->setSingleShot(true);
  connect(idle_timer_, &QTimer::timeout, this, &MainWindow::idle_step);
  setAcceptDrops(true);
}

// shutdown() does nothing if closeEvent() already ran it, and covers a window destroyed without
// being closed. Members die in reverse order of declaration, so without the explicit reset tasks_
// and pane0_text_, which engine callbacks can reach, would be gone before the engine.
MainWindow::~MainWindow() {
  shutdown();
  // The engine calls back into the view while it closes: it goes first.
  engine_.reset();
}

CommandState MainWindow::state() const {
  CommandState s;
  s.loaded = engine_->loaded();
  s.playing = engine_->playing();
  s.paused = engine_->paused();
  s.drive_check = drive_check_;
  s.loop = engine_->loop;
  s.fine_mode = engine_->pipeline().flags.fine;
  s.display = view_->options();
  return s;
}

void MainWindow::build_menus() {
  for (const platform::ui::MenuSpec& menu_spec : menu_specs()) {
    QMenu* menu = commands_->build_menu(menu_spec, menuBar());
    menuBar()->addMenu(menu);
    // Found by its exact title: renaming the File menu in the specs would leave file_menu_ null,
    // and the recent list and the hidden export entry both depend on it.
    if (menu_spec.title == "&File") file_menu_ = menu;
  }
  connect(file_menu_, &QMenu::aboutToShow, this, &MainWindow::refresh_recent_menu);
  refresh_recent_menu();
  // An empty prompt means that no menu item is highlighted any more, so the last real status text
  // returns. panes_[0] is still null at this point; build_status_bar() sets it before the user can
  // open a menu.
  commands_->set_prompt_sink(
      [this](const QString& prompt) { panes_[0]->setText(prompt.isEmpty() ? pane0_text_ : prompt); });
}

// Rebuilds the list each time the File menu is about to show, so changes to recent_ need no menu
// update of their own. Deleting a QAction also takes it out of the menu; the QPointer turns null
// if Qt deleted it first, and deleting null is harmless.
void MainWindow::refresh_recent_menu() {
  for (const QPointer<QAction>& a : recent_actions_) delete a.data();
  recent_actions_.clear();
  QAction* placeholder = commands_->action(cmd::kRecentFirst);
  placeholder->setVisible(recent_.empty());
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    // Copied for the lambda, because movie_opened() reorders recent_ and a reference into it would
    // then name another file or dangle.
    const std::string path = recent_[i];
    // The number is filled in before the path, so a "%1" inside a path is not taken for a place
    // marker. Index 0 gives "&1 " and the path, with 1 as its access key.
    auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(path)), file_menu_);
    a->setObjectName(platform::ui::object_name(cmd::kRecentFirst + static_cast<int>(i)));
    connect(a, &QAction::triggered, this, [this, path] {
      add_source(path);
      schedule_idle();
    });
    // Inserting each entry before the placeholder keeps the list order, newest first.
    file_menu_->insertAction(placeholder, a);
    recent_actions_.emplace_back(a);
  }
}

void MainWindow::build_toolbar() {
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(kImageSize, kImageSize));
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  for (const int id : toolbar_items())
    if (id != platform::ui::kSeparator) {
      QAction* a = commands_->action(id);
      a->setIcon(toolbar_icon(id));
      a->setIconVisibleInMenu(false);  // the menus show check marks, as they always did
    }
  // Icons are set on the shared actions beforehand; the buttons made here show them, while the
  // menus keep them hidden.
  commands_->fill_toolbar(toolbar_, toolbar_items());
  // No tooltips on the buttons; the slider follows the toolbar's size.
  toolbar_->installEventFilter(this);
  // Qt sends a tooltip event to the button under the mouse, so filtering the toolbar alone would
  // not stop it.
  for (QAction* a : toolbar_->actions())
    if (QWidget* button = toolbar_->widgetForAction(a)) button->installEventFilter(this);
  addToolBar(Qt::BottomToolBarArea, toolbar_);

  // A child of the toolbar but not one of its items: the toolbar's layout ignores it, and
  // place_slider() has to position it by hand.
  slider_ = new QSlider(Qt::Horizontal, toolbar_);
  slider_->setObjectName(platform::ui::object_name(kSliderId));
  slider_->setTickPosition(QSlider::NoTicks);
  slider_->setRange(0, 100);
  slider_->setValue(0);
  slider_->setEnabled(false);
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->show();
  // valueChanged fires for program changes as well as the user's. The flag stops the engine's own
  // updates from coming back as seeks, and during playback the user's moves are ignored too.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    if (slider_from_engine_ || engine_->playing()) return;
    engine_->seek(static_cast<std::uint32_t>(v));
    schedule_idle();
  });
}

void MainWindow::place_slider() {
  const QList<QAction*> actions = toolbar_->actions();
  // Index 9 needs at least ten actions; with fewer there is no second separator to measure.
  if (actions.size() <= kSecondSeparator) return;
  const QRect separator = toolbar_->actionGeometry(actions[kSecondSeparator]);
  const QRect last = toolbar_->actionGeometry(actions.back());
  // In the toolbar's measures, where the buttons end.
  slider_->setGeometry(slider_rect(last.right() + 3, separator.top() > 0 ? separator.top() : kSliderTop,
                                   toolbar_->contentsRect().right(), separator.height()));
}

void MainWindow::build_status_bar() {
  QStatusBar* bar = statusBar();
  bar->setSizeGripEnabled(true);
  bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
  const QFontMetrics metrics(bar->font());
  const PaneWidths widths = pane_widths(metrics.height(), metrics.averageCharWidth());
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("pane%1").arg(i));
    // Plain text keeps file names with angle brackets from being read as markup.
    label->setTextFormat(Qt::PlainText);
    panes_[i] = label;
  }
  panes_[0]->setMinimumWidth(widths.minimum0);
  panes_[1]->setFixedWidth(widths.pane1);
  panes_[2]->setFixedWidth(widths.pane2);
  for (QLabel* framed : {panes_[1], panes_[2]}) {
    framed->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    framed->setText(QStringLiteral(" 0: 0"));
  }
  // Only pane 0 has a stretch factor, so it takes the spare width while the two framed panes keep
  // theirs at the right.
  bar->addWidget(panes_[0], 1);
  bar->addPermanentWidget(panes_[1]);
  bar->addPermanentWidget(panes_[2]);
}

bool MainWindow::run_command(int id) { return commands_->execute(id); }

// Performs the action without checking whether it is enabled and without arming the idle timer. Go
// through run_command(), which leaves both to the CommandSet.
void MainWindow::run(int id) {
  switch (id) {
    case cmd::kOpen: open_files(); break;
    case cmd::kPlatformOpen: platform_open(); break;
    case cmd::kDataCheck: data_check(); break;
    case cmd::kAviExport: avi_export_command(*engine_, prompts); break;
    case cmd::kSaveBmp: save_bmp_command(*engine_, prompts); break;
    // This is a request: closeEvent() refuses it while a long task runs.
    case cmd::kExit: close(); break;
    case cmd::kDriveSelect: drive_select(); break;
    case cmd::kFrameRate: frame_rate(); break;
    // Changes the flag only; shutdown() saves it.
    case cmd::kDriveCheck: drive_check_ = !drive_check_; break;
    case cmd::kPictureQuality: picture_quality(); break;
    case cmd::kNormal: view_->set_window_size(1); break;
    case cmd::kDouble: view_->set_window_size(2); break;
    case cmd::kTriple: view_->set_window_size(3); break;
    case cmd::kMaximum: view_->set_window_size(-1); break;
    case cmd::kStayOnTop: view_->toggle_stay_on_top(); break;
    case cmd::kLoop: engine_->loop = !engine_->loop; break;
    case cmd::kFineMode: engine_->pipeline().flags.fine = !engine_->pipeline().flags.fine; break;
    case cmd::kAspect: view_->toggle_aspect_correct(); break;
    case cmd::kFullScreen: view_->toggle_full_screen(engine_->playing()); break;
    case cmd::kDirectDraw: view_->toggle_direct_draw(); break;
    case cmd::kHelp: open_help(); break;
    case cmd::kInformation: {
      FileInformationDialog dialog(file_information(*engine_), this);
      dialog.exec();
      break;
    }
    case cmd::kAbout: {
      AboutDialog dialog(this);
      dialog.exec();
      break;
    }
    case cmd::kPrevious: engine_->previous_entry(); break;
    case cmd::kPlay: engine_->play(); break;
    case cmd::kPause: engine_->toggle_pause(); break;
    case cmd::kStop: engine_->stop_command(); break;
    case cmd::kNext: engine_->next_entry(); break;
    case cmd::kHiddenA: hidden_key(HiddenSequence::Key::A); break;
    case cmd::kHiddenV: hidden_key(HiddenSequence::Key::V); break;
    case cmd::kHiddenI: hidden_key(HiddenSequence::Key::I); break;
    default: break;
  }
}

void MainWindow::open_files() {
  for (const std::string& path : prompts.open_names("File Select", kOpenFilter)) add_source(path);
}

void MainWindow::platform_open() {
  const QString name =
      QFileDialog::getOpenFileName(this, QStringLiteral("開く"), QString(), qt_filter(kTemplateFilter),
                                   nullptr, QFileDialog::DontUseNativeDialog);
  // A cancelled dialog gives an empty name.
  if (!name.isEmpty()) add_source(name.toStdString());
}

// The movie is closed before the dialog asks for files, so cancelling still leaves no movie open.
// The check reports through tasks_, and closeEvent() keeps the window open while that is running.
void MainWindow::data_check() {
  engine_->close_movie();
  const std::vector<std::string> paths = prompts.open_names(kDataCheckTitle, kOpenFilter);
  if (paths.empty()) return;
  engine_->data_check(paths, ini_, &tasks_);
}

// Nothing is saved here; shutdown() writes whatever aspi_ then holds.
void MainWindow::drive_select() {
  DriveSelectModel model(aspi_);
  DriveSelectDialog dialog(model, this);
  if (dialog.exec() != QDialog::Accepted) model.restore_host_and_target();
}

void MainWindow::frame_rate() {
  FrameRateDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The engine gets a fraction. Row 2 gives 60 / 4 = 15, times 2990 = 44850, and over 3000 that is
  // 14.95 frames per second.
  engine_->set_frame_rate(static_cast<float>(frame_rate_numerator(dialog.row())),
                          static_cast<float>(kFrameRateDenominator));
}

void MainWindow::picture_quality() {
  const PictureSettings now = engine_->pipeline().settings();
  int contrast = now.contrast, color = now.color, bright = now.bright;
  if (!view_->picture_quality_dialog(contrast, color, bright)) return;
  // The values are matched by position: contrast, color, bright. Reordering the members of
  // PictureSettings would swap them silently. Each is narrowed to 16 bits, so the dialog must stay
  // within that range.
  engine_->pipeline().apply_settings({static_cast<std::int16_t>(contrast), static_cast<std::int16_t>(color),
                                      static_cast<std::int16_t>(bright)});
}

void MainWindow::open_help() {
  const QString page = QString::fromStdString(
      platform::ui::find_help_page(QCoreApplication::applicationDirPath().toStdString(), kHelpPage).string());
  // Checked first so that a missing page and a missing browser give different messages.
  if (!QFileInfo::exists(page)) {
    notify({platform::NoticeIcon::Error, "", "The help page " + page.toStdString() + " is missing."});
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
    notify(
        {platform::NoticeIcon::Error, "", "No browser could be started to show " + page.toStdString() + "."});
}

// Each hidden key feeds the sequence; when press() reports it complete, the AVI export entry goes
// in just above the BMP one.
void MainWindow::hidden_key(HiddenSequence::Key key) {
  if (!hidden_.press(key)) return;
  QAction* save = commands_->action(cmd::kSaveBmp);
  file_menu_->insertAction(save, commands_->make_action(cmd::kAviExport, file_menu_));
}

// The namespace is needed: inside the class, the member's name hides the free function.
void MainWindow::add_source(const std::string& path) { reelix::add_source(engine_->playlist(), path, &ini_); }

void MainWindow::shell_open(const std::string& path) {
  // The flag clears itself on first use, so later paths do reach the playlist.
  if (file_given_) {
    file_given_ = false;
    return;
  }
  reelix::add_source(engine_->playlist(), path, &ini_, false);
  schedule_idle();
}

void MainWindow::listen(platform::ui::SingleInstance& channel) {
  connect(&channel, &platform::ui::SingleInstance::arguments_received, this,
          [this](const QStringList& paths) {
            for (const QString& p : paths) shell_open(p.toStdString());
          });
}

// Can be called at any time and repeatedly: starting a running QTimer restarts it, so at most one
// idle step is pending. When the engine has nothing due, the timer stops until something calls
// here again.
void MainWindow::schedule_idle() {
  if (!idle_timer_) return;
  const auto due = engine_->next_due();
  if (!due) {
    idle_timer_->stop();
    return;
  }
  // QTimer takes an int, so longer waits are cut to INT32_MAX milliseconds; the step then comes
  // early and simply arms the timer again. A wait of 0 still returns to the event loop first,
  // which keeps the window responsive.
  idle_timer_->start(static_cast<int>(std::min<std::chrono::milliseconds::rep>(due->count(), INT32_MAX)));
}

void MainWindow::idle_step() {
  engine_->idle(false);
  schedule_idle();
}

bool MainWindow::setup_display(const platform::BitmapInfoHeader& picture,
                               const platform::BitmapInfoHeader& buffer) {
  return view_->setup_display(picture, buffer);
}
void MainWindow::apply_window_size() { view_->apply_window_size(); }
void MainWindow::release_display() { view_->release_display(); }
void MainWindow::enter_playing() { view_->enter_full_screen(); }
void MainWindow::leave_playing() { view_->leave_full_screen(); }
bool MainWindow::full_screen() const { return view_->full_screen_active(); }
void MainWindow::repaint() { view_->show_new_picture(); }

// Pane numbers outside 0..2 are ignored. Text for pane 0 is also remembered, so that it can return
// after a menu prompt has covered it.
void MainWindow::set_status(int pane, const std::string& text) {
  if (pane < 0 || pane >= static_cast<int>(panes_.size())) return;
  const QString t = QString::fromStdString(text);
  if (pane == 0) pane0_text_ = t;
  panes_[static_cast<std::size_t>(pane)]->setText(t);
}

// Shrinking the range can move the handle: at position 80, a new last of 50 makes Qt emit
// valueChanged(50), which would seek without the flag. A negative last gives the range 0..0.
void MainWindow::set_slider_range(int last) {
  slider_from_engine_ = true;
  slider_->setRange(0, std::max(0, last));
  slider_from_engine_ = false;
}

// Qt clamps the value to the current range, so the range has to be set before a position beyond
// the old end.
void MainWindow::set_slider_position(int position) {
  slider_from_engine_ = true;
  slider_->setValue(position);
  slider_from_engine_ = false;
}

void MainWindow::enable_slider(bool on) { slider_->setEnabled(on); }

// Changes the list in memory only; shutdown() saves it. A path ending in "intro.str" gives the
// title "intro.str - Reelix".
void MainWindow::movie_opened(const std::string& path) {
  remember_file(recent_, path);
  setWindowTitle(QStringLiteral("%1 - %2").arg(file_title(path), QLatin1String(kProgramName)));
}

void MainWindow::notify(const platform::Notice& notice) { platform::ui::show_notice(nullptr, notice); }

// Deferred because close() leads to shutdown(), which stops the engine and closes its movie. The
// engine's call that asked for this must return first.
void MainWindow::request_close() {
  QTimer::singleShot(0, this, [this] { close(); });
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_once_) return;
  // Set before the call below, so a show event raised by that call returns early instead of
  // repeating it.
  shown_once_ = true;
  view_->apply_stay_on_top();  // the saved value, as the command would set it
}

// The frame position is written here and not in shutdown(), so a window destroyed without being
// closed keeps the position saved earlier.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (tasks_.running()) {
    event->ignore();
    return;
  }
  write_frame_position(ini_, pos().x(), pos().y());
  event->accept();
  shutdown();
}

// In the order the objects went on Windows: the view's options, the document, the drive.
void MainWindow::shutdown() {
  // Both closeEvent() and the destructor come here; a second pass would repeat the engine calls
  // and rewrite the settings.
  if (shut_down_) return;
  shut_down_ = true;
  if (idle_timer_) idle_timer_->stop();
  write_display_options(ini_, view_->options());
  engine_->stop_command();
  engine_->close_movie();
  DocumentSettings doc;
  doc.loop = engine_->loop;
  doc.fine_mode = engine_->pipeline().flags.fine;
  doc.picture = engine_->pipeline().settings();
  write_document_settings(ini_, doc);
  write_drive_keys(ini_, aspi_, drive_check_);
  write_recent_files(ini_, recent_);
}

// The wheel works the seek slider from anywhere in the window; the valueChanged handler then
// decides whether to seek.
void MainWindow::wheelEvent(QWheelEvent* event) { QCoreApplication::sendEvent(slider_, event); }

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt would not deliver the drop.
  if (platform::ui::has_local_files(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!platform::ui::has_local_files(event->mimeData())) return;
  event->acceptProposedAction();
  activateWindow();
  drop_files(event->mimeData());
}

void MainWindow::drop_files(const QMimeData* dropped) {
  for (const std::string& path : platform::ui::dropped_paths(dropped)) add_source(path);
  // Armed once, after the whole list is in the playlist.
  schedule_idle();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  place_slider();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip && watched != slider_) return true;
  // The filter sees the event before the toolbar does, so its items still have their old geometry.
  // A zero timer measures them after the event has been handled.
  if (watched == toolbar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    QTimer::singleShot(0, this, [this] { place_slider(); });
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace psx::reelix::app
