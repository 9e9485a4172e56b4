// The boxes and choosers the Zorvel window opens: the open-file dialog, the folder browser
// of Tmp Folder, the Info and About boxes. The window reaches them through Dialogs so that
// tests can answer in their place.
//
// Threads: UI thread; each call runs a modal loop until the user answers.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "zorvel/app/info_texts.h"

class QDialog;
class QFileDialog;
class QWidget;

namespace psx::zorvel::app {

inline constexpr const char* kFolderTitle = "作業用フォルダの選択";
inline constexpr const char* kVersionLine = "Zorvel Version 0.9";

// The open dialog's filters, first one selected, and its default extension.
QStringList open_filters();
inline constexpr const char* kDefaultExtension = "STR";

// The boxes, built but not shown (their value fields carry the ids as object names).
std::unique_ptr<QDialog> make_info_box(QWidget* owner, const InfoTexts& texts);
std::unique_ptr<QDialog> make_about_box(QWidget* owner, bool fast_decoder);
// The open dialog and the folder browser, set up but not shown.
std::unique_ptr<QFileDialog> make_open_dialog(QWidget* owner);
std::unique_ptr<QFileDialog> make_folder_dialog(QWidget* owner, const std::string& current);

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen file's path; nothing when cancelled.
  virtual std::optional<std::string> open_file(QWidget* owner) = 0;
  virtual std::optional<std::string> choose_folder(QWidget* owner, const std::string& current) = 0;
  virtual void info(QWidget* owner, const InfoTexts& texts) = 0;
  virtual void about(QWidget* owner, bool fast_decoder) = 0;
};

// The real ones.
class QtDialogs final : public Dialogs {
 public:
  std::optional<std::string> open_file(QWidget* owner) override;
  std::optional<std::string> choose_folder(QWidget* owner, const std::string& current) override;
  void info(QWidget* owner, const InfoTexts& texts) override;
  void about(QWidget* owner, bool fast_decoder) override;
};

}  // namespace psx::zorvel::app
