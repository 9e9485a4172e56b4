/*
 * Builds modal message boxes from a Message and translates Qt's button codes back into a
 * MessageAnswer. button_set is the single table of which buttons a box has, which is the default
 * and which one closing stands for; make_message_box and show_message both read it, so the two
 * agree. show_notice is the same path with a lone OK button.
 */
#include "platform/ui/message_box.h"

#include <QCoreApplication>
#include <QPushButton>

namespace psx::platform::ui {

QMessageBox::Icon qt_icon(NoticeIcon icon) {
  switch (icon) {
    case NoticeIcon::Error: return QMessageBox::Critical;
    case NoticeIcon::Warning: return QMessageBox::Warning;
    case NoticeIcon::Information: return QMessageBox::Information;
    case NoticeIcon::Question: return QMessageBox::Question;
    // None leaves the switch and shares the final return with values outside the enum.
    case NoticeIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QString caption_or_program_name(const std::string& caption) {
  return caption.empty() ? QCoreApplication::applicationName() : QString::fromStdString(caption);
}

namespace {

// One row of the button table; default_button and on_close must both be among buttons.
struct ButtonSet {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button;
  QMessageBox::StandardButton on_close;
};

ButtonSet button_set(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    case MessageButtons::OkCancel:
      // Enter gives Ok here while closing the box gives Cancel.
      return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
    case MessageButtons::YesNo:
      return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
    case MessageButtons::YesNoCancel:
      return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
              QMessageBox::Cancel};
  }
  return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
}

MessageAnswer answer_for(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    // Covers Ok and whatever code has no answer of its own.
    default: return MessageAnswer::Ok;
  }
}

}  // namespace

std::unique_ptr<QMessageBox> make_message_box(QWidget* owner, const Message& message) {
  const ButtonSet set = button_set(message.buttons);
  auto box = std::make_unique<QMessageBox>(qt_icon(message.icon), caption_or_program_name(message.caption),
                                           QString::fromStdString(message.text), set.buttons, owner);
  // Message text may hold characters such as < that Qt could otherwise take for markup.
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(set.default_button);
  // Ties Escape and the window's close control to a definite button, so closing a Yes/No box
  // answers No.
  box->setEscapeButton(set.on_close);
  // With no owner there is no window to be modal to, so the box blocks the whole application.
  if (!owner) box->setWindowModality(Qt::ApplicationModal);
  return box;
}

MessageAnswer show_message(QWidget* owner, const Message& message) {
  const auto box = make_message_box(owner, message);
  box->exec();
  QAbstractButton* clicked = box->clickedButton();
  // clickedButton can be null if the box ended without a button; the table's on_close value then
  // serves as the answer. The button belongs to the box, which must still be alive here.
  const QMessageBox::StandardButton button =
      clicked ? box->standardButton(clicked) : button_set(message.buttons).on_close;
  return answer_for(button);
}

void show_notice(QWidget* owner, const Notice& notice) {
  // The answer is dropped, since a lone OK can only give Ok.
  show_message(owner, {notice.icon, notice.caption, notice.text, MessageButtons::Ok});
}

}  // namespace psx::platform::ui
