/*
 * Builds the picture-quality dialog from a table of controls and carries three values in and out
 * of it. The constructor fills the spin boxes, and values() reads them back whenever it is asked,
 * whether or not the dialog was accepted.
 */
#include "reelix/app/display/quality_dialog.h"

#include <QSpinBox>

#include "platform/ui/dialog_builder.h"

namespace psx::reelix::app {
namespace {

using platform::ui::ControlKind;
using platform::ui::kIdCancel;
using platform::ui::kIdOk;
using platform::ui::kIdStatic;

// The three spin box ids here are the ones the constructor looks up, so a changed id must change
// in both places.
platform::ui::DialogSpec quality_spec() {
  return {"画質調整",
          99,
          75,
          "ＭＳ Ｐゴシック",
          9,
          {
              {kIdStatic, ControlKind::Label, "Contrast", 7, 9, 34, 8},
              {kIdContrast, ControlKind::SpinBox, "", 45, 7, 45, 12},
              {kIdStatic, ControlKind::Label, "Huge", 7, 25, 34, 8},
              {kIdColor, ControlKind::SpinBox, "", 45, 23, 45, 12},
              {kIdStatic, ControlKind::Label, "Bright", 7, 41, 34, 8},
              {kIdBright, ControlKind::SpinBox, "", 45, 39, 45, 12},
              {kIdOk, ControlKind::DefaultButton, "OK", 7, 56, 40, 14},
              {kIdCancel, ControlKind::Button, "ｷｬﾝｾﾙ", 52, 56, 40, 14},
          }};
}

// The cast is unchecked and relies on the table giving this id a SpinBox. The range must come
// first: a new QSpinBox spans 0 to 99 and would turn a value of -10 into 0.
QSpinBox* set_up(QWidget* control, int value) {
  auto* spin = static_cast<QSpinBox*>(control);
  spin->setRange(kQualityMinimum, kQualityMaximum);
  spin->setValue(value);
  return spin;
}

}  // namespace

QualityDialog::QualityDialog(const QualityValues& values, QWidget* parent) : QDialog(parent) {
  auto controls = platform::ui::build_dialog(this, quality_spec());
  contrast_ = set_up(controls.at(kIdContrast), values.contrast);
  color_ = set_up(controls.at(kIdColor), values.color);
  bright_ = set_up(controls.at(kIdBright), values.bright);
}

QualityValues QualityDialog::values() const {
  return {contrast_->value(), color_->value(), bright_->value()};
}

}  // namespace psx::reelix::app
