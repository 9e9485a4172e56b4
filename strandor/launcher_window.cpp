/*
 * Builds the launcher's form and runs the chosen tool as a child process. The radio buttons keep
 * mode_ current, and the Browse buttons write a picked path into a field. Execute hands mode_ and
 * both texts to plan_launch, then shows its refusal or starts its program. A non-null tool_ marks
 * a tool in progress: execute sets it, tool_done clears it, and both closing and destroying the
 * window wait on it.
 */
#include "strandor/launcher_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/message_box.h"

namespace psx::strandor {

namespace ui = platform::ui;

namespace {

// The outer size is 356 x 168; the client area is what a fixed border of 3 and a caption
// of 19 pixels leave of it.
constexpr int kClientWidth = 356 - 2 * 3;
// With the width above, this leaves 350 x 143 for the client area.
constexpr int kClientHeight = 168 - 2 * 3 - 19;

// The form lives inside the window: Enter and Escape must not close it as they would a
// dialog box of its own.
class EmbeddedForm : public QDialog {
 public:
  explicit EmbeddedForm(QWidget* parent) : QDialog(parent, Qt::Widget) {}
  void accept() override {}
  void reject() override {}
};

// The specification is built on the first call and shared afterwards, so the returned reference
// stays valid.
const ui::DialogSpec& form_spec() {
  using K = ui::ControlKind;
  static const ui::DialogSpec dialog_spec{
      "SEVRIN",
      198,
      76,
      "ＭＳ Ｐゴシック",
      9,
      {
          {ui::kIdStatic, K::Label, "Source File", 6, 4, 60, 8},
          {LauncherWindow::kSourceId, K::Edit, "", 6, 13, 140, 12},
          {LauncherWindow::kBrowseSourceId, K::Button, "Browse", 150, 12, 42, 14},
          {ui::kIdStatic, K::Label, "Output File", 6, 28, 60, 8},
          {LauncherWindow::kOutputId, K::Edit, "", 6, 37, 140, 12},
          {LauncherWindow::kBrowseOutputId, K::Button, "Browse", 150, 36, 42, 14},
          {ui::kIdStatic, K::GroupBox, "Type", 6, 51, 140, 23},
          {LauncherWindow::kSevrinId, K::RadioButton, "SEVRIN", 11, 61, 42, 10},
          {LauncherWindow::kSevrinfId, K::RadioButton, "SEVRINF", 55, 61, 44, 10},
          {LauncherWindow::kDormafId, K::RadioButton, "DORMAF", 101, 61, 42, 10},
          {LauncherWindow::kExecuteId, K::DefaultButton, "Execute", 150, 56, 42, 16},
      }};
  return dialog_spec;
}

// Our own "AppIcon": a disc with an arrow leaving it.
QIcon app_icon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 90), 2));
  p.setBrush(QColor(200, 205, 225));
  p.drawEllipse(2, 2, 24, 24);
  p.setBrush(Qt::white);
  p.drawEllipse(11, 11, 6, 6);
  p.setPen(QPen(QColor(200, 40, 40), 3));
  p.drawLine(18, 28, 29, 17);
  p.drawLine(29, 17, 22, 17);
  p.drawLine(29, 17, 29, 24);
  return QIcon(pixmap);
}

}  // namespace

// For "D:\MOVIE\A.STR" the dialog starts in "D:\MOVIE\" with "A.STR" selected; a text ending in a
// separator gives a directory and an empty file name.
BrowseSetup browse_setup(const QString& text, bool save) {
  const PathParts parts = split_path(text.toStdString());
  BrowseSetup setup;
  setup.directory = QString::fromStdString(parts.drive + parts.directory);
  setup.file = QString::fromStdString(parts.base + parts.extension);
  setup.save = save;
  // "*.*" stood for every file there; here a name needs no dot.
  setup.filters << QStringLiteral("All File(*.*) (*)") << QStringLiteral("Stream File(*.STR) (*.STR)");
  if (!save) setup.filters << QStringLiteral("Movie File(*.MOV) (*.MOV)");
  return setup;
}

LauncherWindow::LauncherWindow(QString tool_folder, QWidget* parent)
    : QWidget(parent), tool_folder_(std::move(tool_folder)) {
  setObjectName(QString::fromUtf8(kWindowTitle));
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setWindowIcon(app_icon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);

  form_ = new EmbeddedForm(this);
  auto controls = ui::build_dialog(form_, form_spec());
  // Set again after build_dialog so that the form is an embedded child whatever flags it has by
  // then. Changing window flags can hide a widget, so show() has to come later.
  form_->setWindowFlags(Qt::Widget);
  form_->move(0, 0);
  form_->show();
  source_ = qobject_cast<QLineEdit*>(controls.at(kSourceId));
  output_ = qobject_cast<QLineEdit*>(controls.at(kOutputId));
  execute_ = qobject_cast<QPushButton*>(controls.at(kExecuteId));
  source_->setMaxLength(kMaxText);
  output_->setMaxLength(kMaxText);
  // The folder ends in a separator and so has no base name: plan_launch refuses this starting text
  // until the user adds a file name.
  output_->setText(tool_folder_);

  const std::pair<int, Mode> radios[] = {{kSevrinId, Mode::Sevrin},
                                         {kSevrinfId, Mode::Sevrinf},
                                         {kDormafId, Mode::Dormaf}};
  for (const auto& [id, mode] : radios) {
    auto* radio = qobject_cast<QRadioButton*>(controls.at(id));
    // Checked before the connection is made, so this does not run the handler; mode_ already holds
    // the value.
    radio->setChecked(mode == mode_);
    // A switch toggles two buttons, one off and one on. Only the one going on may write mode_, so
    // the order of the two signals does not matter.
    connect(radio, &QRadioButton::toggled, this, [this, m = mode](bool on) {
      if (on) mode_ = m;
    });
  }
  connect(qobject_cast<QPushButton*>(controls.at(kBrowseSourceId)), &QPushButton::clicked, this,
          [this] { browse(source_, false); });
  connect(qobject_cast<QPushButton*>(controls.at(kBrowseOutputId)), &QPushButton::clicked, this,
          [this] { browse(output_, true); });
  connect(execute_, &QPushButton::clicked, this, &LauncherWindow::execute);
}

LauncherWindow::~LauncherWindow() {
  // QProcess kills a process that is still running when it is destroyed, and tool_ is a child of
  // this window. The wait, which has no time limit, has to end before the base class deletes its
  // children.
  if (tool_) tool_->waitForFinished(-1);
}

void LauncherWindow::browse(QLineEdit* field, bool save) {
  const BrowseSetup setup = browse_setup(field->text(), save);
  QFileDialog dialog(this);
  // Each filter ends in the pattern Qt matches by; this keeps that last pair of parentheses out of
  // the displayed list.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(setup.filters);
  dialog.setDirectory(setup.directory);
  dialog.selectFile(setup.file);
  if (setup.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // the tool makes the output; it need not exist yet
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // A cancelled dialog leaves the field's text as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  field->setText(dialog.selectedFiles().front());
}

void LauncherWindow::execute() {
  // The disabled button stops clicks only; this method is public, so a direct call during a run
  // has to be turned away here too.
  if (tool_) return;
  const auto plan = plan_launch(mode_, source_->text().toStdString(), output_->text().toStdString(),
                                tool_folder_.toStdString());
  // A refusal returns before tool_ is set, so Execute stays enabled and the user can correct the
  // text and try again.
  if (const auto* refusal = std::get_if<Refusal>(&plan)) {
    ui::show_message(this, {platform::NoticeIcon::Error, kMessageCaption, refusal->message});
    return;
  }
  const Launch& launch = std::get<Launch>(plan);
  QStringList arguments;
  for (const std::string& a : launch.arguments) arguments << QString::fromStdString(a);

  // No shell: each argument reaches the tool as one, spaces and quotes and all. Its console
  // output goes where the launcher's own goes.
  tool_ = new QProcess(this);
  tool_->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(tool_, &QProcess::finished, this, &LauncherWindow::tool_done);
  // A process that fails to start never emits finished, so without this path tool_ would stay set
  // and Execute disabled. Other errors are left alone here: after a crash, finished still arrives
  // and does the cleanup.
  connect(tool_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) tool_done();  // nothing is shown
  });
  // Disabled before start(), because a failure may be signalled from inside that call; tool_done
  // then enables the button again, and disabling it afterwards would leave it stuck.
  execute_->setEnabled(false);
  tool_->start(QString::fromStdString(launch.program), arguments);
}

void LauncherWindow::tool_done() {
  if (!tool_) return;
  // This runs from a signal of the process itself, so deletion is put off until control is back in
  // the event loop.
  tool_->deleteLater();
  tool_ = nullptr;
  execute_->setEnabled(true);
  // Emitted last, so a receiver already sees tool_running() false and may call execute() again.
  emit tool_ended();
}

void LauncherWindow::closeEvent(QCloseEvent* event) {
  // The tool finishes its file rather than being killed half-way.
  if (tool_) tool_->waitForFinished(-1);
  // By now a tool that was running has finished, its signal having been handled within the wait,
  // so the destructor normally has nothing left to wait for.
  event->accept();
}

}  // namespace psx::strandor
