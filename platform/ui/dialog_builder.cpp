/*
 * Fills a QDialog with child widgets from a table of control rows. build_dialog first sets the
 * font, then derives the dialog units from that same font, and uses them for the dialog's size and
 * each control's rectangle. make_control picks the widget class and its fixed traits by kind;
 * position, object name, stacking and tab order are applied afterwards in the loop. The dialog is
 * the parent of each widget and so owns them, while the returned map only refers to them.
 */
#include "platform/ui/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "platform/ui/command_table.h"
#include "platform/ui/fonts.h"

namespace psx::platform::ui {
namespace {

QWidget* make_control(const ControlSpec& control_spec, QDialog* dialog) {
  const QString text = QString::fromStdString(control_spec.text);
  switch (control_spec.kind) {
    case ControlKind::Label:
    case ControlKind::LabelRight:
    case ControlKind::LabelCenter: {
      auto* label = new QLabel(text, dialog);
      // Keeps QLabel from guessing the format, so text that looks like HTML appears as written.
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      const Qt::Alignment horizontal = control_spec.kind == ControlKind::Label        ? Qt::AlignLeft
                                       : control_spec.kind == ControlKind::LabelRight ? Qt::AlignRight
                                                                                      : Qt::AlignHCenter;
      label->setAlignment(horizontal | Qt::AlignTop);
      return label;
    }
    case ControlKind::Edit:
    case ControlKind::EditRight: {
      auto* edit = new QLineEdit(text, dialog);
      if (control_spec.kind == ControlKind::EditRight) edit->setAlignment(Qt::AlignRight);
      return edit;
    }
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
      auto* button = new QPushButton(text, dialog);
      // Push buttons in a QDialog are auto-default, which would let a focused one take over Enter;
      // with this off, the DefaultButton kind alone decides.
      button->setAutoDefault(false);
      button->setDefault(control_spec.kind == ControlKind::DefaultButton);
      if (control_spec.id == kIdOk) QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
      if (control_spec.id == kIdCancel)
        QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
      return button;
    }
    case ControlKind::CheckBox: return new QCheckBox(text, dialog);
    case ControlKind::RadioButton: return new QRadioButton(text, dialog);
    case ControlKind::GroupBox: return new QGroupBox(text, dialog);
    // A combo box, like the list, spin box, progress bar, slider and icon below, starts without
    // the row's text; the caller fills it through the returned map.
    case ControlKind::ComboBox: return new QComboBox(dialog);
    case ControlKind::ListBox: return new QListWidget(dialog);
    case ControlKind::SpinBox: {
      auto* spin = new QSpinBox(dialog);
      spin->setAlignment(Qt::AlignRight);
      return spin;
    }
    case ControlKind::ProgressBar: return new QProgressBar(dialog);
    case ControlKind::Slider: return new QSlider(Qt::Horizontal, dialog);
    case ControlKind::Icon: return new QLabel(dialog);
  }
  // Reached only by a value outside the enum; a plain widget keeps the result non-null for the
  // caller.
  return new QWidget(dialog);
}

}  // namespace

std::map<int, QWidget*> build_dialog(QDialog* dialog, const DialogSpec& dialog_spec) {
  dialog->setWindowTitle(QString::fromStdString(dialog_spec.caption));
  const QFont font = font_for(dialog_spec.font_face, dialog_spec.font_points);
  dialog->setFont(font);
  const DialogUnits units(font);
  dialog->setFixedSize(units.size(dialog_spec.w, dialog_spec.h));

  std::map<int, QWidget*> controls;
  QWidget* previous = nullptr;
  for (const ControlSpec& c : dialog_spec.controls) {
    QWidget* widget = make_control(c, dialog);
    QRect rect = units.rect(c.x, c.y, c.w, c.h);
    // A combo box's resource height is that of its dropped-down list.
    if (c.kind == ControlKind::ComboBox) rect.setHeight(widget->sizeHint().height());
    widget->setGeometry(rect);
    if (c.id >= 0) {
      widget->setObjectName(object_name(c.id));
      // An id used twice keeps its first widget in the map, though both widgets carry the name.
      controls.emplace(c.id, widget);
    }
    // Group boxes are drawn behind the controls they frame.
    if (c.kind == ControlKind::GroupBox) widget->lower();
    // Links only controls that can take focus. For Label, Edit, Button the label is skipped and a
    // single call puts Button after Edit.
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previous) QWidget::setTabOrder(previous, widget);
      previous = widget;
    }
  }
  return controls;
}

}  // namespace psx::platform::ui
