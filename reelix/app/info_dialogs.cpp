/*
 * Builds three small dialogs from control tables and prepares the values they show.
 * file_information() turns the engine's numbers into finished strings, which FileInformationDialog
 * places in its labels, so that dialog needs no engine. FrameRateDialog yields a row number, and
 * the two frame rate functions turn such a row into a numerator and a period. The order of its
 * list and the arithmetic of those functions therefore depend on each other.
 */
#include "reelix/app/info_dialogs.h"

#include <QComboBox>
#include <QLabel>

#include <cstdio>

#include "platform/ui/dialog_builder.h"
#include "reelix/app/app_icon.h"
#include "reelix/engine/playback_engine.h"

namespace psx::reelix::app {
namespace {

using platform::ui::ControlKind;
using platform::ui::kIdOk;
using platform::ui::kIdStatic;
constexpr const char* kFace = "ＭＳ Ｐゴシック";

// Text beyond 63 characters is cut off, since snprintf keeps room for the final NUL. The arguments
// go through C varargs, so their types must match the pattern; callers cast where needed.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

}  // namespace

// Rows 0 to 4 divide 60 by 6, 5, 4, 3 and 2, giving the listed 10, 12, 15, 20 and 30 fps. Row 0
// returns 29900 and row 4 returns 89700. Row 6 would divide by zero, so pass only rows of the
// list.
int frame_rate_numerator(int row) { return (60 / (6 - row)) * 2990; }
// Integer division drops the fraction: row 0 gives 100, row 2 gives 66 and row 4 gives 33.
int frame_rate_period(int row) { return 3000000 / frame_rate_numerator(row); }

FrameRateDialog::FrameRateDialog(QWidget* owner) : QDialog(owner) {
  const platform::ui::DialogSpec dialog_spec{"Frame Rate",
                                             99,
                                             45,
                                             kFace,
                                             9,
                                             {{1015, ControlKind::ComboBox, "", 10, 15, 40, 70},
                                              {kIdOk, ControlKind::DefaultButton, "OK", 60, 15, 25, 14}}};
  auto controls = platform::ui::build_dialog(this, dialog_spec);
  list_ = static_cast<QComboBox*>(controls.at(1015));
  // Adding, removing or reordering a rate here also means changing frame_rate_numerator(), which
  // works from the position and never reads the text.
  for (const char* row : {"10 fps", "12 fps", "15 fps", "20 fps", "30 fps"})
    list_->addItem(QString::fromLatin1(row));
  // Has to follow the loop, as an empty box has no row to select.
  list_->setCurrentIndex(kDefaultFrameRateRow);
  // CustomizeWindowHint turns off the default title bar buttons, so the title has to be asked for
  // again. The close button is masked out in case it was already set; Escape still rejects the
  // dialog.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                 ~Qt::WindowCloseButtonHint);
}

int FrameRateDialog::row() const { return list_->currentIndex(); }

// Expects a loaded movie with a non-zero rate numerator, because the playing time divides by it.
FileInformation file_information(PlaybackEngine& engine) {
  FileInformation info;
  const float numerator = engine.rate_numerator();
  const float denominator = engine.rate_denominator();
  const std::uint32_t frames = engine.frame_count();
  info.size = format("%dx%d", engine.picture_header().width, engine.picture_header().height);
  info.rate = format("%.2ffps", static_cast<double>(numerator / denominator));
  info.frames = format("%d", static_cast<int>(frames));
  // Frames divided by the rate, cut to whole seconds: 1000 frames at 15/1 give 66.
  const auto seconds = static_cast<int>(static_cast<float>(frames) * denominator / numerator);
  // Seconds are not padded and minutes do not roll over into hours: 66 seconds read "1:6" and 3725
  // read "62:5".
  info.time = format("%d:%d", seconds / 60, seconds % 60);
  const platform::WaveFormatEx& wave = engine.source().wave_format();
  info.audio_type = format("%dbit", static_cast<int>(wave.bits_per_sample));
  info.audio_rate = format("%dHz", static_cast<int>(wave.samples_per_second));
  info.channels = format("%d", static_cast<int>(wave.channels));
  return info;
}

// The strings are put into the labels once, so a dialog already open does not follow later changes
// of the movie.
FileInformationDialog::FileInformationDialog(const FileInformation& info, QWidget* owner) : QDialog(owner) {
  const platform::ui::DialogSpec dialog_spec{"File Information",
                                             143,
                                             85,
                                             kFace,
                                             9,
                                             {{kIdStatic, ControlKind::GroupBox, "Video", 5, 5, 60, 55},
                                              {kIdStatic, ControlKind::Label, "Size", 10, 15, 24, 8},
                                              {1003, ControlKind::Label, info.size, 35, 15, 28, 8},
                                              {kIdStatic, ControlKind::Label, "Rate", 10, 25, 24, 8},
                                              {1004, ControlKind::Label, info.rate, 35, 25, 28, 8},
                                              {kIdStatic, ControlKind::Label, "Frames", 10, 35, 24, 8},
                                              {1005, ControlKind::Label, info.frames, 35, 35, 28, 8},
                                              {kIdStatic, ControlKind::Label, "Time", 10, 45, 24, 8},
                                              {1009, ControlKind::Label, info.time, 35, 45, 28, 8},
                                              {kIdStatic, ControlKind::GroupBox, "Audio", 70, 5, 65, 55},
                                              {kIdStatic, ControlKind::Label, "Type", 74, 15, 30, 8},
                                              {1006, ControlKind::Label, info.audio_type, 105, 15, 28, 8},
                                              {kIdStatic, ControlKind::Label, "Rate", 74, 25, 30, 8},
                                              {1007, ControlKind::Label, info.audio_rate, 105, 25, 28, 8},
                                              {kIdStatic, ControlKind::Label, "Channels", 74, 35, 30, 8},
                                              {1008, ControlKind::Label, info.channels, 105, 35, 28, 8},
                                              {kIdOk, ControlKind::DefaultButton, "OK", 55, 65, 30, 14}}};
  platform::ui::build_dialog(this, dialog_spec);
}

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner) {
  const platform::ui::DialogSpec dialog_spec{
      kAboutTitle,
      139,
      69,
      kFace,
      9,
      {{128, ControlKind::Icon, "", 5, 10, 21, 20},
       {kIdStatic, ControlKind::Label, "PlayStation movie player", 31, 5, 105, 8},
       {kIdStatic, ControlKind::Label, kVersionLine, 30, 15, 105, 8},
       {kIdStatic, ControlKind::Label, "Plays console movies with sound.", 30, 25, 105, 8},
       {kIdStatic, ControlKind::Label, "One of the psxmedia tools.", 30, 35, 105, 8},
       {kIdOk, ControlKind::DefaultButton, "OK", 55, 50, 32, 14}}};
  auto controls = platform::ui::build_dialog(this, dialog_spec);
  // The table can give the icon control no picture, so it is set after building. The checked cast
  // skips this step if the control is not a QLabel.
  if (auto* icon = qobject_cast<QLabel*>(controls.at(128))) icon->setPixmap(app_icon().pixmap(32, 32));
}

}  // namespace psx::reelix::app
