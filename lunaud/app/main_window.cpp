/*
 * Builds the player window and carries traffic both ways between it and the XaPlayer it owns.
 * Menu, button, slider, mouse and drop events call the player directly on the UI thread; the
 * player's callbacks, draw_text apart, are posted to that thread before they touch a widget.
 * Opening a file swaps the grayed Channel item for a popup, then sets the title and the seek bar's
 * range. The moving_seek_bar_ flag keeps slider changes made by the program from being taken for
 * the user's. Construction has a fixed order: player, commands, then the widgets that use both.
 */
#include "lunaud/app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStringList>
#include <QToolButton>

#include <system_error>

#include "lunaud/core/texts.h"
#include "platform/settings/ini_file.h"
#include "platform/ui/command_table.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/drops.h"
#include "platform/ui/message_box.h"
#include "platform/ui/picture_view.h"
#include "platform/ui/post.h"

namespace psx::lunaud::app {

namespace ui = platform::ui;

namespace {

constexpr int kToolbarHeight = 24;
constexpr int kToolbarWidth = 48;
constexpr int kBarsGap = 2;  // below the bars, as the Zorvel window leaves it

enum class Glyph { Play, Stop, Pause };

// The three 16 x 16 button images.
QIcon button_icon(Glyph glyph) {
  QPixmap pixmap(16, 16);
  // A new pixmap has undefined content, so it is cleared before the glyph is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0));
  switch (glyph) {
    case Glyph::Play: {
      const QPoint triangle[] = {{4, 2}, {13, 8}, {4, 14}};
      // Only the slanted edges need smoothing; the rectangles of the other glyphs lie on pixel
      // borders.
      p.setRenderHint(QPainter::Antialiasing);
      p.drawPolygon(triangle, 3);
      break;
    }
    case Glyph::Stop: p.drawRect(4, 4, 8, 8); break;
    case Glyph::Pause:
      p.drawRect(4, 3, 3, 10);
      p.drawRect(9, 3, 3, 10);
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

// A label "XA" with the patterns "*.xa;*.*" gives "XA (*.xa *)". Empty parts are dropped, so a
// trailing ';' adds no blank pattern.
QString qt_name_filter(const char* label, const char* patterns) {
  QStringList matched;
  for (const QString& pattern : QString::fromUtf8(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts))
    matched << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
  return QString::fromUtf8(label) + QStringLiteral(" (") + matched.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The player must exist before build_commands, whose check marks read its settings, and the
// commands before build_picture_and_bars, whose buttons take their actions from the command set.
LunaudWindow::LunaudWindow(WindowEnvironment env, QWidget* parent)
    : QMainWindow(parent), env_(std::move(env)) {
  const platform::IniFile ini(env_.settings_file);
  PlayerEnvironment player_env;
  player_env.open_wave = env_.open_wave;
  // An empty function is not handed over, so the player's default wait stays in place.
  if (env_.sleep_step) player_env.sleep_step = env_.sleep_step;
  player_env.front_end = this;
  player_ = std::make_unique<XaPlayer>(std::move(player_env), load_settings(ini));

  setWindowTitle(QString::fromUtf8(kProgramName));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAcceptDrops(true);
  build_commands();
  build_picture_and_bars();
  // The layout now holds the window at the size its fixed central area and menu bar ask for, so
  // the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// A window destroyed without a close event still stops playing and stores its settings here. The
// player is closed in the body, while the members and widgets its callbacks use still exist.
LunaudWindow::~LunaudWindow() {
  player_->close();
  save_settings_file();
}

void LunaudWindow::build_commands() {
  // Every command first clears the close-at-end flag.
  const auto command = [this](std::function<void()> run) {
    return [this, run = std::move(run)] {
      player_->set_close_at_end(false);
      run();
    };
  };
  const auto sampling = [this, command](int id, const char* text, Sampling s) {
    ui::Command c;
    c.id = id;
    c.text = text;
    // The mark is worked out from the player's settings and not stored here, so the menu cannot
    // disagree with the rate in force.
    c.checked = [this, s] { return player_->settings().sampling == s; };
    c.run = command([this, s] { player_->set_sampling(s); });
    return c;
  };
  // Exit posts its close, so the window goes down only after the action that asked for it has
  // returned.
  std::vector<ui::Command> table = {
      {command::kOpen, "Open", "", "", {}, {}, command([this] { choose_file(); })},
      {command::kExit, "Exit", "", "", {}, {}, command([this] { ui::post_to(this, [this] { close(); }); })},
      sampling(command::kSamplingAuto, "Auto", Sampling::Auto),
      sampling(command::kSampling37800, "37.8kHz", Sampling::Rate37800),
      sampling(command::kSampling18900, "18.9kHz", Sampling::Rate18900),
      {command::kAbout, "About", "", "", {}, {}, command([this] { about(); })},
      {command::kPlay, "Play", "", "", {}, {}, command([this] { play(); })},
      {command::kStop, "Stop", "", "", {}, {}, command([this] { stop(); })},
  };
  commands_ = new ui::CommandSet(std::move(table), this);

  // The exclusive group makes the three rates behave as radio items: choosing the checked one
  // again does not clear it.
  auto* radio = new QActionGroup(this);
  radio->setExclusive(true);
  for (const int id : {command::kSamplingAuto, command::kSampling37800, command::kSampling18900})
    radio->addAction(commands_->action(id));

  QMenuBar* bar = menuBar();
  bar->addMenu(commands_->build_menu({"File", {command::kOpen, command::kExit}}, bar));
  // A plain action without a menu keeps the second place in the bar until an opened file supplies
  // channels.
  channel_item_ = new QAction(QStringLiteral("Channel"), this);
  channel_item_->setObjectName(ui::object_name(command::kChannelMenu));
  channel_item_->setEnabled(false);
  bar->addAction(channel_item_);
  sampling_menu_ = commands_->build_menu(
      {"Sampling", {command::kSamplingAuto, command::kSampling37800, command::kSampling18900}}, bar);
  bar->addMenu(sampling_menu_);
  bar->addMenu(commands_->build_menu({"Help", {command::kAbout}}, bar));
}

// With the 256 x 34 picture the area is 256 x 60: the bars start at y = 34, take 24 pixels and
// leave 2 below. The seek bar gets the 208 pixels right of the buttons.
void LunaudWindow::build_picture_and_bars() {
  auto* area = new QWidget(this);
  area->setFixedSize(DisplayPicture::kWidth, DisplayPicture::kHeight + kToolbarHeight + kBarsGap);
  setCentralWidget(area);

  picture_view_ = new ui::PictureView(area);
  picture_view_->setGeometry(0, 0, DisplayPicture::kWidth, DisplayPicture::kHeight);
  picture_view_->set_source([this](const ui::PicturePainter& paint) {
    // Painting happens inside the callback because the picture is only lent for its duration,
    // under the display's lock.
    player_->display().with_picture([&](const DisplayPicture& picture) {
      paint({picture.data(), static_cast<std::ptrdiff_t>(DisplayPicture::kStride),
             ui::PixelLayout::Bgr24BottomUp, DisplayPicture::kWidth, DisplayPicture::kHeight});
    });
  });

  // Two 24 x 24 buttons side by side fill the 48-pixel bar exactly; a QToolBar's own margins
  // would push the second one out.
  toolbar_ = new QWidget(area);
  toolbar_->setObjectName(ui::object_name(kToolbarId));
  toolbar_->setGeometry(0, DisplayPicture::kHeight, kToolbarWidth, kToolbarHeight);
  commands_->action(command::kPlay)->setIcon(button_icon(Glyph::Play));
  commands_->action(command::kStop)->setIcon(button_icon(Glyph::Stop));
  commands_->action(command::kStop)->setToolTip(QString::fromUtf8(kTooltipStop));
  int x = 0;
  for (const int id : {command::kPlay, command::kStop}) {
    auto* button = new QToolButton(toolbar_);
    button->setDefaultAction(commands_->action(id));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setGeometry(x, 0, kToolbarHeight, kToolbarHeight);
    x += kToolbarHeight;
    // Only Play's tip depends on whether the player is playing, so only this button goes through
    // eventFilter.
    if (id == command::kPlay) button->installEventFilter(this);
  }

  seek_bar_ = new QSlider(Qt::Horizontal, area);
  seek_bar_->setObjectName(ui::object_name(kSeekBarId));
  seek_bar_->setTickPosition(QSlider::NoTicks);
  // An empty range leaves the thumb nowhere to go until open() sets the file's length.
  seek_bar_->setRange(0, 0);
  seek_bar_->setGeometry(kToolbarWidth, DisplayPicture::kHeight, DisplayPicture::kWidth - kToolbarWidth,
                         kToolbarHeight);
  connect(seek_bar_, &QSlider::valueChanged, this, &LunaudWindow::seek_bar_changed);
  // The end of a mouse drag: seek_bar_changed has reported the positions on the way, and this
  // hands over the last one.
  connect(seek_bar_, &QSlider::sliderReleased, this,
          [this] { player_->seek_release(static_cast<std::uint32_t>(seek_bar_->value())); });
}

QAction* LunaudWindow::channel_entry() const {
  const QList<QAction*> entries = menuBar()->actions();
  // The entry is found by position, so File must stay first and the swaps of the Channel entry
  // must keep its place.
  return entries.size() > 1 ? entries[1] : nullptr;
}

void LunaudWindow::open_from_command_line(const std::string& path) {
  // Set before opening, so that even a very short run finds the flag at its end.
  player_->set_close_at_end(true);
  open(path);
}

void LunaudWindow::open_path(const std::string& path) {
  // A file given while the command line's run plays replaces it: the run's end that this
  // opening causes must not close the window.
  player_->set_close_at_end(false);
  open(path);
}

void LunaudWindow::open(const std::string& path) {
  // The old file's popup goes first, so a failed opening leaves the grayed Channel item showing.
  remove_channel_popup();
  const PlayerError error = player_->open_file(path);
  // The title is set before the error check, so it names the file even when opening it failed.
  setWindowTitle(QString::fromStdString(player_->window_title()));
  if (error != PlayerError::None) {
    show_error(error, path);
    return;
  }
  show_channel_popup();
  // setRange may clamp the old value and setValue moves the thumb. Both can emit valueChanged,
  // which without the flag would reach the player as a seek.
  moving_seek_bar_ = true;
  seek_bar_->setRange(0, static_cast<int>(player_->seek_range()));
  seek_bar_->setValue(0);
  moving_seek_bar_ = false;
}

void LunaudWindow::show_error(PlayerError error, const std::string& path) {
  ui::show_notice(this, error_notice(error, path));
}

void LunaudWindow::choose_file() {
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters({qt_name_filter(kOpenFilterXa, kOpenFilterXaPattern),
                         qt_name_filter(kOpenFilterAll, kOpenFilterAllPattern)});
  dialog.setDefaultSuffix(QString::fromUtf8(kOpenDefaultExtension));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The command wrapper has already cleared the close-at-end flag, so open() is called directly. A
  // cancelled dialog returns above and leaves the current file alone.
  open(dialog.selectedFiles().front().toStdString());
}

void LunaudWindow::about() {
  QDialog box(this);
  ui::build_dialog(&box, {kAboutCaption,
                          150,
                          62,
                          "ＭＳ Ｐゴシック",
                          9,
                          {{ui::kIdStatic, ui::ControlKind::Label, kAboutVersionLine, 12, 10, 130, 10},
                           {ui::kIdStatic, ui::ControlKind::Label, kAboutSecondLine, 12, 24, 130, 10},
                           {ui::kIdOk, ui::ControlKind::DefaultButton, "OK", 50, 42, 50, 14}}});
  box.exec();
}

void LunaudWindow::play() {
  if (const PlayerError error = player_->play_pause(); error != PlayerError::None)
    show_error(error, player_->path());
}

void LunaudWindow::stop() { player_->stop(); }

void LunaudWindow::select_channel(std::size_t index) {
  // The popup's items are not in the command table, so the flag that its wrapper clears has to be
  // cleared here.
  player_->set_close_at_end(false);
  if (!player_->select_channel(index)) return;
  sync_channel_items();
}

void LunaudWindow::show_channel_popup() {
  channel_popup_ = new QMenu(QStringLiteral("Channel"), menuBar());
  // The group is the popup's child and is deleted with it.
  channel_group_ = new QActionGroup(channel_popup_);
  channel_group_->setExclusive(true);
  // The popup goes in before the grayed item and only then is that item removed, so the entry
  // keeps its place. remove_channel_popup does the same in reverse.
  menuBar()->insertMenu(channel_item_, channel_popup_);
  menuBar()->removeAction(channel_item_);
  sync_channel_items();
}

void LunaudWindow::remove_channel_popup() {
  if (!channel_popup_) return;
  menuBar()->insertAction(channel_popup_->menuAction(), channel_item_);
  menuBar()->removeAction(channel_popup_->menuAction());
  // Deletion waits for the event loop, while the pointers are cleared at once so that a
  // sync_channel_items still queued finds no popup and returns.
  channel_popup_->deleteLater();
  channel_popup_ = nullptr;
  channel_group_ = nullptr;
}

// The popup follows the player's list (channels met while playing join it at the end) and
// checks the items whose number is the selected channel.
void LunaudWindow::sync_channel_items() {
  if (!channel_popup_) return;
  const std::vector<std::uint8_t> channels = player_->channels();
  // Counting starts at the items already present, so repeated calls add only the new ones: with 2
  // items and 3 channels, only index 2 is added. This relies on existing entries keeping their
  // index, which each item captures for select_channel.
  for (std::size_t i = static_cast<std::size_t>(channel_popup_->actions().size()); i < channels.size(); ++i) {
    QAction* item = channel_popup_->addAction(QString::number(channels[i]));
    item->setObjectName(ui::object_name(command::kFirstChannel + static_cast<int>(i)));
    item->setCheckable(true);
    channel_group_->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] { select_channel(i); });
  }
  const std::optional<std::uint8_t> selected = player_->selected_channel();
  const QList<QAction*> items = channel_popup_->actions();
  // setChecked emits toggled but not triggered, so updating the marks does not call select_channel
  // again.
  for (qsizetype i = 0; i < items.size() && i < static_cast<qsizetype>(channels.size()); ++i)
    items[i]->setChecked(selected && channels[static_cast<std::size_t>(i)] == *selected);
}

// Thumb moved by the user: dragging shows the time at once; a step by key or page click
// is a drag that ends at once.
void LunaudWindow::seek_bar_changed(int value) {
  if (moving_seek_bar_) return;
  const auto position = static_cast<std::uint32_t>(value);
  player_->seek_drag(position);
  // With the mouse button down, the release comes later from sliderReleased; otherwise no such
  // signal follows and the seek must end here.
  if (!seek_bar_->isSliderDown()) player_->seek_release(position);
}

void LunaudWindow::save_settings_file() {
  if (settings_saved_) return;
  // Set before the other checks: closeEvent and the destructor both call this, and only the first
  // call may act.
  settings_saved_ = true;
  const Settings settings = player_->settings();
  if (!settings.changed || env_.settings_file.empty()) return;
  // A folder that cannot be created is ignored, just as a failed write is.
  std::error_code ignored;
  std::filesystem::create_directories(env_.settings_file.parent_path(), ignored);
  platform::IniFile ini(env_.settings_file);
  save_settings(ini, settings);  // a file that cannot be written is not reported
}

void LunaudWindow::closeEvent(QCloseEvent* event) {
  player_->close();
  remove_channel_popup();
  save_settings_file();
  event->accept();
}

void LunaudWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) player_->click_view();
  QMainWindow::mousePressEvent(event);
}

void LunaudWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (ui::has_local_files(event->mimeData())) event->acceptProposedAction();
}

void LunaudWindow::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = ui::dropped_paths(event);
  if (paths.empty()) return;
  event->acceptProposedAction();
  open_path(paths.front());  // only the first dropped file is opened
}

// Runs before the button handles the event, so the tip is brought up to date just before it is
// shown. The event is then passed on as usual.
bool LunaudWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip)
    commands_->action(command::kPlay)
        ->setToolTip(QString::fromUtf8(player_->playing() ? kTooltipPause : kTooltipPlay));
  return QMainWindow::eventFilter(watched, event);
}

void LunaudWindow::seek_bar_position(std::uint32_t position) {
  ui::post_to(this, [this, position] {
    // Checked when the posted call runs, not when it is queued, so a drag begun in between is not
    // disturbed by the player's position.
    if (seek_bar_->isSliderDown()) return;
    moving_seek_bar_ = true;
    seek_bar_->setValue(static_cast<int>(position));
    moving_seek_bar_ = false;
  });
}

void LunaudWindow::play_button_shows_pause(bool pause) {
  ui::post_to(this, [this, pause] {
    // The icon is drawn inside the posted call because QPixmap belongs on the UI thread.
    commands_->action(command::kPlay)->setIcon(button_icon(pause ? Glyph::Pause : Glyph::Play));
  });
}

void LunaudWindow::channel_added(std::size_t, std::uint8_t) {
  // The arguments are not needed: the sync reads the player's whole list, so several queued calls
  // do no harm.
  ui::post_to(this, [this] { sync_channel_items(); });
}

void LunaudWindow::close_requested() {
  // Closing leads to closeEvent, which closes the player and changes the menus, so it has to run
  // on the UI thread.
  ui::post_to(this, [this] { close(); });
}

void LunaudWindow::draw_text(DisplayPicture& picture, int x, int y, std::string_view text) {
  time_text_.draw(picture, x, y, text);
}

void LunaudWindow::picture_changed() {
  // If a repaint is already queued, it will show this change too, so nothing more is posted.
  if (repaint_posted_.exchange(true)) return;
  ui::post_to(this, [this] {
    // Cleared before update(), so a picture change arriving from here on queues a new repaint and
    // is not lost.
    repaint_posted_ = false;
    picture_view_->update();
  });
}

}  // namespace psx::lunaud::app
