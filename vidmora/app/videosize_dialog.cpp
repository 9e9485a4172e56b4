/*
 * Builds a dialog of three radio groups and turns the checked buttons into a SizeCorrection. A
 * button's place in its list is the value read back, so the lists in the constructor and the
 * reading in correction() must stay in step. The static ask() ties it together: it runs the dialog
 * modally and reads the groups only after OK.
 */
#include "vidmora/app/videosize_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/command_table.h"
#include "platform/ui/dialog_builder.h"

namespace psx::vidmora::app {
namespace {

// The id goes only into the button's object name, by which it can be looked up. It is not the
// value the group reports.
struct Choice {
  int id;
  const char* text;
};

// The radio buttons' ids are the group's values from 0 on, so a checked id reads back as
// the setting directly.
QButtonGroup* add_group(QWidget* dialog, QBoxLayout* row, const char* title,
                        std::initializer_list<Choice> choices) {
  auto* box = new QGroupBox(QString::fromUtf8(title), dialog);
  auto* column = new QVBoxLayout(box);
  // The group is not a widget and does not own the buttons. It makes them exclusive and maps them
  // to values; the dialog owns the group and the box owns the buttons.
  auto* group = new QButtonGroup(dialog);
  int value = 0;
  for (const Choice& c : choices) {
    auto* button = new QRadioButton(QString::fromUtf8(c.text), box);
    button->setObjectName(platform::ui::object_name(c.id));
    // Values follow list order, so reordering or inserting a choice changes what is reported. For
    // the horizontal sizes, "to 640 pixel" is fourth and reads back as 3.
    group->addButton(button, value++);
    column->addWidget(button);
  }
  column->addStretch();
  // With one button checked from the start, checkedId() never returns -1. The list must not be
  // empty, as button(0) would then be null.
  group->button(0)->setChecked(true);
  row->addWidget(box);
  return group;
}

}  // namespace

VideoSizeDialog::VideoSizeDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Video Size Correct"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  sampling_ =
      add_group(this, row, "Sampling Method", {{1083, "Point Sampling"}, {1084, "Bilinear Sampling"}});
  horizontal_ = add_group(
      this, row, "Horizontal Size Correct",
      {{1075, "No Correct"}, {1076, "to 160 pixel"}, {1077, "to 320 pixel"}, {1078, "to 640 pixel"}});
  vertical_ = add_group(
      this, row, "Vertical Size Correct",
      {{1079, "No Correct"}, {1080, "to 120 pixel"}, {1081, "to 240 pixel"}, {1082, "to 480 pixel"}});
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(platform::ui::object_name(platform::ui::kIdOk));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(platform::ui::object_name(platform::ui::kIdCancel));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Must come after every widget is in the layout, because the size hint is computed from them.
  setFixedSize(sizeHint());
}

SizeCorrection VideoSizeDialog::correction() const {
  SizeCorrection c;
  c.active = true;
  c.sampling = sampling_->checkedId() == 1 ? Sampling::Bilinear : Sampling::Point;
  c.width_choice = horizontal_->checkedId();
  c.height_choice = vertical_->checkedId();
  return c;
}

std::optional<SizeCorrection> VideoSizeDialog::ask(QWidget* owner) {
  VideoSizeDialog dialog(owner);
  // Escape and the window's close button end in a rejection as well, so they count as Cancel.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.correction();
}

}  // namespace psx::vidmora::app
