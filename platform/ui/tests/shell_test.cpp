// Posting from workers, dropped files and clipboard pictures.
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/ui/clipboard.h"
#include "platform/ui/drops.h"
#include "platform/ui/post.h"

namespace psx::platform::ui {
namespace {

TEST(PostTo, RunsTheCallOnTheTargetsThreadInOrderAndDropsItWhenTheTargetIsGone) {
  QObject target;
  std::vector<int> order;
  // Atomic because a call run in the wrong place would write it from the worker thread.
  std::atomic<bool> on_ui_thread{true};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      post_to(&target, [&, i] {
        order.push_back(i);
        if (QThread::currentThread() != QApplication::instance()->thread()) on_ui_thread = false;
      });
  });
  // Once the worker has ended all three calls are posted, and this thread has run no event loop
  // yet, so none may have run.
  worker.join();
  EXPECT_TRUE(order.empty());  // queued, not run in the worker
  // qWaitFor runs the event loop, which is what delivers the queued calls.
  EXPECT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 2000));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(on_ui_thread);

  bool ran = false;
  auto doomed = std::make_unique<QObject>();
  post_to(doomed.get(), [&] { ran = true; });
  // The target dies with its call still queued. The processEvents below would run that call if it
  // had outlived the target.
  doomed.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(post_to(nullptr, [] {}));
}

TEST(DroppedPaths, KeepsLocalFilesInOrderAndLeavesOutOtherUrls) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/discs/MOVIE 1.STR")),
                QUrl(QStringLiteral("https://example.org/a.str")),
                QUrl::fromLocalFile(QStringLiteral("/home/me/音楽.xa"))});
  const QDropEvent event(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The web address between the two files is skipped without disturbing their order, and the
  // non-ASCII name comes back as UTF-8.
  EXPECT_EQ(dropped_paths(&event), (std::vector<std::string>{"/discs/MOVIE 1.STR", "/home/me/音楽.xa"}));
  EXPECT_TRUE(has_local_files(&data));

  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.str"))});
  EXPECT_TRUE(dropped_paths(&web).empty());
  EXPECT_FALSE(has_local_files(&web));
  QMimeData text;
  text.setText(QStringLiteral("/not/a/url"));
  EXPECT_TRUE(dropped_paths(&text).empty());
}

TEST(Clipboard, HoldsACopyOfTheBufferAsAPicture) {
  // 2 x 2 bottom-up BGR, rows padded to 8 bytes.
  std::uint8_t bytes[] = {1, 2, 3, 4,  5,  6,  0, 0,  // bottom row
                          7, 8, 9, 10, 11, 12, 0, 0};
  ASSERT_TRUE(copy_picture_to_clipboard({bytes, 8, PixelLayout::Bgr24BottomUp, 2, 2}));
  // Byte 8 is the blue value of the top-left pixel, so a picture sharing this buffer would show 99
  // instead of 7 in the next check.
  bytes[8] = 99;  // the clipboard has its own copy
  const QImage image = QApplication::clipboard()->image();
  ASSERT_EQ(image.size(), QSize(2, 2));
  // The top row is the second one in memory: its first pixel is 7, 8, 9 as blue, green, red, hence
  // the colour (9, 8, 7).
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(9, 8, 7));
  EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(6, 5, 4));
  EXPECT_FALSE(copy_picture_to_clipboard({}));
}

}  // namespace
}  // namespace psx::platform::ui
