// The picture-quality dialog "画質調整" (resource 137): contrast, colour ("Huge") and
// brightness, each -40..40. Each edit and its up-down control are one spin box here,
// named by the edit's id.
//
// Threads: UI thread only.
#pragma once

#include <QDialog>

class QSpinBox;

namespace psx::reelix::app {

inline constexpr int kQualityDialogId = 137;
inline constexpr int kIdContrast = 1019;
inline constexpr int kIdColor = 1021;
inline constexpr int kIdBright = 1023;
inline constexpr int kQualityMinimum = -40;
inline constexpr int kQualityMaximum = 40;

struct QualityValues {
  int contrast = 0;
  int color = 0;
  int bright = 0;
  bool operator==(const QualityValues&) const = default;
};

class QualityDialog : public QDialog {
 public:
  QualityDialog(const QualityValues& values, QWidget* parent = nullptr);
  // The positions as the dialog holds them now.
  QualityValues values() const;

 private:
  QSpinBox* contrast_;
  QSpinBox* color_;
  QSpinBox* bright_;
};

}  // namespace psx::reelix::app
