// The launcher's window: a fixed 356 x 168 frame holding one modeless form with the source
// and output fields, their Browse buttons, the three tools as radio buttons and Execute.
// A tool runs as a child process while the window goes on answering; Execute stays
// disabled until it ends.
//
// Threads: UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "strandor/launch.h"

class QDialog;
class QLineEdit;
class QProcess;
class QPushButton;
class QRadioButton;

namespace psx::strandor {

// How a Browse button's file dialog starts.
struct BrowseSetup {
  QString directory;  // drive + directory of the current text
  QString file;       // base name + extension
  QStringList filters;
  bool save = false;
};
BrowseSetup browse_setup(const QString& text, bool save);

class LauncherWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSourceId = 1000;
  static constexpr int kOutputId = 1001;
  static constexpr int kBrowseSourceId = 1005;
  static constexpr int kBrowseOutputId = 1006;
  static constexpr int kSevrinId = 1007;
  static constexpr int kSevrinfId = 1008;
  static constexpr int kDormafId = 1009;
  static constexpr int kExecuteId = 1;

  // `tool_folder` ends in a separator: where the tools lie (the launcher's own folder).
  explicit LauncherWindow(QString tool_folder, QWidget* parent = nullptr);
  ~LauncherWindow() override;

  Mode mode() const { return mode_; }
  bool tool_running() const { return tool_ != nullptr; }
  QDialog* form() const { return form_; }
  QLineEdit* source_field() const { return source_; }
  QLineEdit* output_field() const { return output_; }
  QPushButton* execute_button() const { return execute_; }

  void execute();

 signals:
  void tool_ended();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void browse(QLineEdit* field, bool save);
  void tool_done();

  QString tool_folder_;
  Mode mode_ = Mode::Sevrin;
  QDialog* form_ = nullptr;
  QLineEdit* source_ = nullptr;
  QLineEdit* output_ = nullptr;
  QPushButton* execute_ = nullptr;
  QProcess* tool_ = nullptr;  // the running tool, or null
};

}  // namespace psx::strandor
