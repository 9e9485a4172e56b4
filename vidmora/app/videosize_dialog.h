// "Video Size Correct": the sampling method and the horizontal and vertical target sizes,
// each a group of radio buttons that opens at Point Sampling, No Correct, No Correct.
//
// Threads: UI thread.
#pragma once

#include <QDialog>

#include <optional>

#include "vidmora/core/output_picture.h"

class QButtonGroup;

namespace psx::vidmora::app {

class VideoSizeDialog : public QDialog {
  Q_OBJECT

 public:
  explicit VideoSizeDialog(QWidget* owner);

  // The choice as shown now, with the correction on.
  SizeCorrection correction() const;

  // Runs the dialog: the correction on OK, nothing on Cancel.
  static std::optional<SizeCorrection> ask(QWidget* owner);

 private:
  QButtonGroup* sampling_;
  QButtonGroup* horizontal_;
  QButtonGroup* vertical_;
};

}  // namespace psx::vidmora::app
