// Dialogs laid out from a table as the Windows resources held them: each control with its
// id, kind, text and rectangle in dialog units. Controls carry their id as object name
// (object_name(id)); ids below 0 (static texts) get none. Buttons with the ids 1 (OK) and
// 2 (Cancel) accept and reject the dialog, as the default dialog procedure did.
//
// Threads: UI thread only.
#pragma once

#include <QFont>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/dialog_units.h"

class QDialog;
class QWidget;

namespace psx::platform::ui {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdStatic = -1;

enum class ControlKind {
  Label,        // left-aligned static text
  LabelRight,   // right-aligned static text
  LabelCenter,  // centred static text
  Edit,         // single-line edit
  EditRight,    // single-line edit, right-aligned
  Button,
  DefaultButton,  // the button Enter presses
  CheckBox,
  RadioButton,
  GroupBox,
  ComboBox,  // drop-down list
  ListBox,
  SpinBox,  // an edit with its up-down control in one
  ProgressBar,
  Slider,  // horizontal trackbar
  Icon,    // a picture frame for an icon
};

struct ControlSpec {
  int id = kIdStatic;
  ControlKind kind = ControlKind::Label;
  std::string text;                // UTF-8, with & mnemonics as in the resource
  int x = 0, y = 0, w = 0, h = 0;  // dialog units
};

struct DialogSpec {
  std::string caption;    // UTF-8
  int w = 0, h = 0;       // client size in dialog units
  std::string font_face;  // the resource's font, mapped by fonts.h
  int font_points = 9;
  std::vector<ControlSpec> controls;  // in tab order
};

// Sets the dialog's caption, font and fixed client size and creates its controls. Returns
// the controls by id (static texts left out).
std::map<int, QWidget*> build_dialog(QDialog* dialog, const DialogSpec& dialog_spec);

}  // namespace psx::platform::ui
