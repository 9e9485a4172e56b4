/*
 * Drives a task host whose run() blocks the test while a dialog shows the work's progress. The
 * work runs apart from the dialog's event loop, so each test has two sides: the work given to
 * run(), and a check that while_running() queues beforehand to act on the live dialog. Atomic
 * flags order the two sides, and the results are compared after run() has returned.
 */
#include "platform/ui/task_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace psx::platform::ui {
namespace {

// Runs `check` from inside run()'s dialog loop.
void while_running(DialogTaskHost& host, std::function<void(TaskDialog&)> check) {
  // The timer has to be set before run(), since it fires only in the event loop that run() starts.
  // If the dialog does not show within 5 seconds the check is skipped.
  QTimer::singleShot(0, [&host, check = std::move(check)] {
    if (QTest::qWaitFor([&] { return host.dialog() && host.dialog()->isVisible(); }, 5000))
      check(*host.dialog());
  });
}

TEST(DialogTaskHost, ShowsWhatTheRunningWorkReportsAndReturnsWhenItEnds) {
  DialogTaskHost host;
  std::atomic<bool> seen{false};
  QString title, first_text, text;
  int maximum = 0, value = 0;
  bool cancel_shown = true;
  while_running(host, [&](TaskDialog& d) {
    title = d.windowTitle();
    first_text = d.text()->text();
    cancel_shown = d.cancel_button()->isVisible();
    // The work is still running: what it reported reached the dialog without waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.text()->text() == QStringLiteral("フレーム 5"); }, 5000));
    text = d.text()->text();
    maximum = d.bar()->maximum();
    value = d.bar()->value();
    // Set last, because it lets the work finish, and the dialog is gone once run() returns.
    seen = true;
  });
  const TaskEnd end = host.run({"Data Check", "Now Searching....", false}, [&](TaskProgress& p) {
    // Give the dialog time to show its first text before the reports replace it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p.set_range(10);
    p.report("フレーム 5", 5);
    while (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(end, TaskEnd::Completed);
  EXPECT_EQ(title, QStringLiteral("Data Check"));
  EXPECT_EQ(first_text, QStringLiteral("Now Searching...."));
  EXPECT_FALSE(cancel_shown);
  EXPECT_EQ(text, QStringLiteral("フレーム 5"));
  EXPECT_EQ(maximum, 10);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(host.dialog(), nullptr);
}

TEST(DialogTaskHost, CancelStopsTheWorkAndTheDialogWaitsForItToEnd) {
  DialogTaskHost host;
  std::atomic<bool> work_ended{false};
  bool visible_after_click = false;
  while_running(host, [&](TaskDialog& d) {
    QTest::mouseClick(d.cancel_button(), Qt::LeftButton);
    // The click comes back while the work is still in its closing sleep, so the dialog must still
    // be up here.
    visible_after_click = d.isVisible() && !work_ended;
  });
  int steps = 0;
  const TaskEnd end = host.run({"AVI", "", true}, [&](TaskProgress& p) {
    // The step limit turns a lost cancel into a failed test after at least 20 seconds (100000 x
    // 200 microseconds) instead of a hang.
    for (; !p.cancelled() && steps < 100000; ++steps) {
      p.report("step", static_cast<std::uint32_t>(steps));  // past the range: clamped, not refused
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    work_ended = true;
  });
  EXPECT_EQ(end, TaskEnd::Cancelled);
  EXPECT_LT(steps, 100000);
  EXPECT_TRUE(visible_after_click);
  EXPECT_TRUE(work_ended);
}

TEST(DialogTaskHost, AnExceptionFromTheWorkComesOutOfRun) {
  DialogTaskHost host;
  // The exception starts in the work but has to reach the caller of run() with its type kept.
  EXPECT_THROW(host.run({"t", "", true}, [](TaskProgress&) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
}

}  // namespace
}  // namespace psx::platform::ui
