/*
 * Answers the application's questions with real dialogs: notices and messages go to the platform's
 * boxes, paths to Qt's file dialogs and the video size to its own dialog. The file dialogs block
 * in a nested event loop until they are answered, so other events can reach the caller's objects
 * meanwhile. A cancelled file dialog comes back as no value, never as an empty path.
 */
#include "vidmora/app/prompts.h"

#include <QDir>
#include <QFileDialog>

#include "vidmora/app/videosize_dialog.h"

namespace psx::vidmora::app {

void DialogPrompts::notice(QWidget* owner, const platform::Notice& n) { platform::ui::show_notice(owner, n); }

platform::ui::MessageAnswer DialogPrompts::ask(QWidget* owner, const platform::ui::Message& message) {
  return platform::ui::show_message(owner, message);
}

std::optional<std::string> DialogPrompts::open_path(QWidget* owner, const std::string& folder) {
  // Qt's own dialog on every desktop, so it behaves (and is driven) the same everywhere.
  const QString path = QFileDialog::getOpenFileName(owner, QString(), QString::fromStdString(folder),
                                                    QString::fromUtf8(kOpenFilters), nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return std::nullopt;
  // Qt returns forward slashes; on Windows they become backslashes here, and the result is UTF-8.
  return QDir::toNativeSeparators(path).toStdString();
}

std::optional<std::string> DialogPrompts::save_path(QWidget* owner, const std::string& folder,
                                                    const std::string& name) {
  // Folder "C:/out" and name "clip.avi" start the dialog at "C:/out/clip.avi"; an absolute name
  // would override the folder.
  const QString start = QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name));
  // Qt's dialog asks before an existing file is replaced.
  const QString path = QFileDialog::getSaveFileName(owner, QString(), start, QString::fromUtf8(kSaveFilters),
                                                    nullptr, QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(path).toStdString();
}

std::optional<SizeCorrection> DialogPrompts::video_size(QWidget* owner) {
  return VideoSizeDialog::ask(owner);
}

}  // namespace psx::vidmora::app
