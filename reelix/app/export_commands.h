// "&Save BMP..." and the hidden AVI export: the file dialogs, the compressor choice and
// the messages around the engine's exports.
//
// Threads: UI thread.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/avi/video_compressor.h"
#include "platform/tasks/notice.h"

class QComboBox;
class QSpinBox;

namespace psx::reelix {
class PlaybackEngine;
}

namespace psx::reelix::app {

inline constexpr const char* kBmpFilter = "Files (*.bmp)|*.bmp|All Files (*.*)|*.*|";
inline constexpr const char* kAviFilter = "Files (*.avi)|*.avi|All Files (*.*)|*.*|";

// A Windows filter string ("Name|pattern|...|") as a Qt one ("Name (*.x);;...").
QString qt_filter(const std::string& windows_filter);

// The record the chooser starts from: full frames, a key frame every 15, no data rate,
// quality 10000.
platform::CompressorChoice initial_compressor_choice();

// The compressor choice over the installed compressors, with the key-frame and data-rate
// settings. Object names: "compressor", "key_frames", "data_rate", "quality".
class CompressorDialog : public QDialog {
  Q_OBJECT

 public:
  CompressorDialog(const platform::CompressorChoice& choice, QWidget* owner);
  platform::CompressorChoice choice() const;

 private:
  platform::CompressorChoice initial_;
  QComboBox* compressor_ = nullptr;
  QSpinBox* key_frames_ = nullptr;
  QSpinBox* data_rate_ = nullptr;
  QSpinBox* quality_ = nullptr;
};

// Where the window asks the user for files and choices; tests answer instead.
struct UserPrompts {
  // The multi-selection open dialog with a title and a filter; empty when cancelled.
  std::function<std::vector<std::string>(const char* title, const char* filter)> open_names;
  // The save dialog with a proposed name and a filter; nothing when cancelled.
  std::function<std::optional<std::string>(const std::string& proposal, const char* filter)> save_name;
  // The compressor chooser; nothing when cancelled.
  std::function<std::optional<platform::CompressorChoice>(const platform::CompressorChoice&)> compressor;
  // A message box without an owner.
  std::function<void(const platform::Notice&)> notify;
};

// The real dialogs, owned by `owner`.
UserPrompts window_prompts(QWidget* owner);

void save_bmp_command(PlaybackEngine& engine, const UserPrompts& prompts);
void avi_export_command(PlaybackEngine& engine, const UserPrompts& prompts);

}  // namespace psx::reelix::app
