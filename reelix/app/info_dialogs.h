// The small dialogs of the Setup and Help menus: "Frame Rate", "File Information" and the
// About box, with their texts computed apart from the widgets.
//
// Threads: UI thread.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QComboBox;

namespace psx::reelix {
class PlaybackEngine;
}

namespace psx::reelix::app {

// Row r (0..4 = "10 fps" .. "30 fps") as the playing speed's numerator:
// (60 / (6 - r)) x 2990, and the timer period trunc(3000000 / n) ms.
int frame_rate_numerator(int row);
int frame_rate_period(int row);
inline constexpr int kFrameRateDenominator = 3000;
inline constexpr int kDefaultFrameRateRow = 2;  // "15 fps", whatever rate is in use

// List 1015 and OK; the dialog has no close box, Escape leaves it without a change.
class FrameRateDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FrameRateDialog(QWidget* owner);
  int row() const;

 private:
  QComboBox* list_ = nullptr;
};

// The seven fields 1003, 1004, 1005, 1009 (video) and 1006, 1007, 1008 (audio).
struct FileInformation {
  std::string size, rate, frames, time;
  std::string audio_type, audio_rate, channels;
};
FileInformation file_information(PlaybackEngine& engine);

class FileInformationDialog : public QDialog {
  Q_OBJECT

 public:
  FileInformationDialog(const FileInformation& info, QWidget* owner);
};

inline constexpr const char* kAboutTitle = "Reelix Information";
inline constexpr const char* kVersionLine = "Reelix Version 1.28";

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* owner);
};

}  // namespace psx::reelix::app
