/*
 * Builds the Info and About boxes and the two choosers, runs them modally and turns their answers
 * into plain values. The make functions lay out a box, fill its fields and hand it over unshown,
 * so it can be inspected without entering a modal loop. The QtDialogs methods call them, run
 * exec() and destroy the box on return. Info and About describe their controls in a DialogSpec and
 * reach the value labels by id, while the choosers configure a QFileDialog.
 */
#include "zorvel/app/dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

#include "platform/ui/dialog_builder.h"
#include "zorvel/core/messages.h"

namespace psx::zorvel::app {

namespace ui = platform::ui;

namespace {
constexpr const char* kDialogFont = "ＭＳ Ｐゴシック";
constexpr const char* kSecondLine = "STR movie stream player";

// A dialog frame: caption and close box only.
std::unique_ptr<QDialog> make_box(QWidget* owner) {
  // CustomizeWindowHint drops Qt's default title bar hints, so just the ones named here apply.
  return std::make_unique<QDialog>(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                              Qt::WindowCloseButtonHint);
}

// Throws std::out_of_range when the id is not in the map, so each id passed here must also stand
// in the dialog's spec. A control that is not a QLabel is left as it is.
void set_field(const std::map<int, QWidget*>& controls, int id, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(controls.at(id))) label->setText(QString::fromStdString(text));
}
}  // namespace

QStringList open_filters() {
  return {QStringLiteral("STRファイル(*.STR)"), QStringLiteral("すべてのファイル(*.*)")};
}

std::unique_ptr<QDialog> make_info_box(QWidget* owner, const InfoTexts& t) {
  auto box = make_box(owner);
  // The value labels start empty and are filled through their ids after the build. Their heights
  // allow 10 units for a line of text: playing time has one line (10), audio, performance and
  // timing have two (20), and video has up to three (30).
  const ui::DialogSpec dialog_spec{
      t.caption,
      196,
      150,
      kDialogFont,
      9,
      {
          {ui::kIdStatic, ui::ControlKind::LabelRight, "再生時間：", 4, 8, 62, 10},
          {1001, ui::ControlKind::Label, "", 70, 8, 120, 10},
          {ui::kIdStatic, ui::ControlKind::LabelRight, "オーディオ形式：", 4, 22, 62, 10},
          {1002, ui::ControlKind::Label, "", 70, 22, 120, 20},
          {ui::kIdStatic, ui::ControlKind::LabelRight, "ビデオ形式：", 4, 46, 62, 10},
          {1003, ui::ControlKind::Label, "", 70, 46, 120, 30},
          {ui::kIdStatic, ui::ControlKind::LabelRight, "パフォーマンス：", 4, 80, 62, 10},
          {1004, ui::ControlKind::Label, "", 70, 80, 120, 20},
          {1005, ui::ControlKind::Label, "", 70, 104, 120, 20},
          {ui::kIdOk, ui::ControlKind::DefaultButton, "OK", 73, 130, 50, 14},
      }};
  const auto controls = ui::build_dialog(box.get(), dialog_spec);
  set_field(controls, 1001, t.playing_time);
  set_field(controls, 1002, t.audio);
  set_field(controls, 1003, t.video);
  set_field(controls, 1004, t.performance);
  set_field(controls, 1005, t.timing);
  return box;
}

std::unique_ptr<QDialog> make_about_box(QWidget* owner, bool fast_decoder) {
  auto box = make_box(owner);
  const ui::DialogSpec dialog_spec{"Zorvelについて",
                                   160,
                                   76,
                                   kDialogFont,
                                   9,
                                   {
                                       {ui::kIdStatic, ui::ControlKind::Label, kVersionLine, 10, 8, 140, 10},
                                       {ui::kIdStatic, ui::ControlKind::Label, kSecondLine, 10, 20, 140, 10},
                                       {1000, ui::ControlKind::Label, "", 10, 34, 140, 10},
                                       {ui::kIdOk, ui::ControlKind::DefaultButton, "OK", 55, 54, 50, 14},
                                   }};
  const auto controls = ui::build_dialog(box.get(), dialog_spec);
  // Without the fast decoder the label keeps its place in the layout but stays blank.
  set_field(controls, 1000, fast_decoder ? kMmxNotice : "");
  return box;
}

std::unique_ptr<QFileDialog> make_open_dialog(QWidget* owner) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  // Qt's own dialog is used, so the settings below do not depend on what the platform's chooser
  // supports.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters(open_filters());
  dialog->selectNameFilter(open_filters().front());
  // Completes a typed name that has no extension: "movie" becomes "movie.STR".
  dialog->setDefaultSuffix(QString::fromLatin1(kDefaultExtension));
  return dialog;
}

std::unique_ptr<QFileDialog> make_folder_dialog(QWidget* owner, const std::string& current) {
  auto dialog = std::make_unique<QFileDialog>(owner, QString::fromUtf8(kFolderTitle));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setFileMode(QFileDialog::Directory);
  // Qt honours ShowDirsOnly only in Directory mode, which is set just above.
  dialog->setOption(QFileDialog::ShowDirsOnly);
  // Opened on the folder's parent with the folder itself selected.
  const QFileInfo folder(QString::fromStdString(current));
  // For "/data/tmp" the directory is "/data" and the selected name "tmp".
  dialog->setDirectory(folder.absolutePath());
  dialog->selectFile(folder.fileName());
  return dialog;
}

std::optional<std::string> QtDialogs::open_file(QWidget* owner) {
  const auto dialog = make_open_dialog(owner);
  // A cancelled dialog and an accepted one without a file give the same empty answer.
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return dialog->selectedFiles().front().toStdString();
}

std::optional<std::string> QtDialogs::choose_folder(QWidget* owner, const std::string& current) {
  const auto dialog = make_folder_dialog(owner, current);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return dialog->selectedFiles().front().toStdString();
}

// The temporary unique_ptr lives until the end of the full expression, so the box outlasts exec()
// and is destroyed right after it.
void QtDialogs::info(QWidget* owner, const InfoTexts& texts) { make_info_box(owner, texts)->exec(); }

void QtDialogs::about(QWidget* owner, bool fast_decoder) { make_about_box(owner, fast_decoder)->exec(); }

}  // namespace psx::zorvel::app
