/*
 * Tests message boxes in two ways. Those from make_message_box() are inspected without being
 * shown. show_message() and show_notice() block in a modal event loop, so each of those tests
 * first schedules its answer with when_box_shows(), and that answer then runs from inside the
 * loop.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace psx::platform::ui {
namespace {

// Runs `act` on the message box once it is showing.
void when_box_shows(std::function<void(QMessageBox*)> act) {
  // The zero timer fires only once an event loop runs, here the one of the modal box, so this has
  // to be called before the box is opened. The callback is moved into the timer and outlives this
  // function.
  QTimer::singleShot(0, [act = std::move(act)] {
    QMessageBox* box = nullptr;
    // The condition also stores the box it finds. If no message box becomes the active modal
    // widget within the default wait, act is not called.
    if (QTest::qWaitFor(
            [&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr; }))
      act(box);
  });
}

TEST(MessageBox, CarriesTheExactTextCaptionIconAndButtons) {
  struct Case {
    Message message;
    QMessageBox::Icon icon;
    QString caption;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button;
  };
  // Each icon and each button set occurs once. Both rows with an empty caption expect the same
  // default title, while a given caption is kept. The default button is the agreeing one, Ok or
  // Yes.
  const Case cases[] = {
      {{NoticeIcon::Error, "ERROR", "QUORRA.DLL not found.", MessageButtons::Ok},
       QMessageBox::Critical,
       QStringLiteral("ERROR"),
       QMessageBox::Ok,
       QMessageBox::Ok},
      {{NoticeIcon::Warning, "", "WINASPI32が使用出来ません", MessageButtons::OkCancel},
       QMessageBox::Warning,
       QStringLiteral("Zorvel"),
       QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok},
      {{NoticeIcon::Question, "Vidmora", "上書きしますか?", MessageButtons::YesNo},
       QMessageBox::Question,
       QStringLiteral("Vidmora"),
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes},
      {{NoticeIcon::Information, "", "x", MessageButtons::YesNoCancel},
       QMessageBox::Information,
       QStringLiteral("Zorvel"),
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Yes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.text);
    const auto box = make_message_box(nullptr, c.message);
    EXPECT_EQ(box->text(), QString::fromStdString(c.message.text));
    EXPECT_EQ(box->windowTitle(), c.caption);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    // defaultButton() returns the button widget, so it is mapped back to its enum value for the
    // comparison.
    EXPECT_EQ(box->standardButton(box->defaultButton()), c.default_button);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  }
}

TEST(MessageBox, TextWithAngleBracketsStaysPlain) {
  const auto box = make_message_box(nullptr, {NoticeIcon::Error, "", "<b>a</b> & b", MessageButtons::Ok});
  // QMessageBox starts with automatic format detection, which would take this text for rich text
  // and hide the tags.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST(MessageBox, ReturnsTheAnswerClickedAndCancelWhenClosed) {
  when_box_shows([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
  EXPECT_EQ(show_message(nullptr, {NoticeIcon::Question, "", "?", MessageButtons::YesNoCancel}),
            MessageAnswer::No);

  // Escape presses the box's escape button, and Qt uses Cancel for that when the box has one, so
  // closing by key counts as that answer.
  when_box_shows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(show_message(nullptr, {NoticeIcon::Question, "", "?", MessageButtons::YesNoCancel}),
            MessageAnswer::Cancel);

  // Return presses the default button, which ties the answer to the default checked in the table
  // above.
  when_box_shows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  EXPECT_EQ(show_message(nullptr, {NoticeIcon::Question, "", "?", MessageButtons::YesNo}),
            MessageAnswer::Yes);
}

TEST(MessageBox, ANoticeIsOneOkBox) {
  QString shown_text, shown_caption;
  // The values start out unlike the expected ones, so the checks below fail if the callback never
  // ran.
  QMessageBox::Icon shown_icon = QMessageBox::NoIcon;
  // The locals may be captured by reference because show_notice() does not return until the click
  // below has closed the box.
  when_box_shows([&](QMessageBox* box) {
    shown_text = box->text();
    shown_caption = box->windowTitle();
    shown_icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  show_notice(nullptr, {NoticeIcon::Warning, "", "このCDドライブでは完全に動かないかも"});
  EXPECT_EQ(shown_text, QStringLiteral("このCDドライブでは完全に動かないかも"));
  EXPECT_EQ(shown_caption, QStringLiteral("Zorvel"));
  EXPECT_EQ(shown_icon, QMessageBox::Warning);
}

}  // namespace
}  // namespace psx::platform::ui
