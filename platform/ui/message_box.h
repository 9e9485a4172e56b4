// Message boxes with the programs' exact texts, captions and icons, and the one place that
// says which Qt icon stands for which Windows one. An empty caption is the system's default
// caption: the program's name (QCoreApplication::applicationName()).
//
// Threads: UI thread only; show_* run a modal loop until the user answers.
#pragma once

#include <QMessageBox>

#include <memory>
#include <string>

#include "platform/tasks/notice.h"

class QWidget;

namespace psx::platform::ui {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct Message {
  NoticeIcon icon = NoticeIcon::Error;
  std::string caption;  // UTF-8; empty: the program's name
  std::string text;     // UTF-8
  MessageButtons buttons = MessageButtons::Ok;
};

// MB_ICONSTOP/ERROR/HAND -> Critical, EXCLAMATION/WARNING -> Warning,
// INFORMATION/ASTERISK -> Information, QUESTION -> Question.
QMessageBox::Icon qt_icon(NoticeIcon icon);

QString caption_or_program_name(const std::string& caption);

// The box, not shown yet. `owner` null: no owner window, modal to the whole program (the
// "task-modal" boxes). The first button is the default one, as on Windows.
std::unique_ptr<QMessageBox> make_message_box(QWidget* owner, const Message& message);

// Shows the box and returns the answer. Closing the box without a button counts as Cancel
// when there is one, else as No for Yes/No and Ok for a lone OK.
MessageAnswer show_message(QWidget* owner, const Message& message);

// A core's notice: one OK box.
void show_notice(QWidget* owner, const Notice& notice);

}  // namespace psx::platform::ui
