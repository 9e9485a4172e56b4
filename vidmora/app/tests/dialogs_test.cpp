// The dialogs' own rules: the search dialog's bar as a person sees it, the gamma scroll
// bar and curve, the size correction's start and choice, the compressor record and the
// status window's place.
#include <QAbstractSlider>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ui/command_table.h"
#include "vidmora/app/compressor_dialog.h"
#include "vidmora/app/gamma_dialog.h"
#include "vidmora/app/search_dialog.h"
#include "vidmora/app/status_window.h"
#include "vidmora/app/videosize_dialog.h"
#include "vidmora/core/analysis_run.h"

namespace psx::vidmora::app {
namespace {

using platform::ui::object_name;

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;

// The bar's pixels as the dialog shows them at `percent`.
QImage grab_bar(int percent) {
  // Declared before the dialog, which keeps a reference to it and so must be destroyed first.
  platform::TaskProgress progress;
  SearchDialog dialog(QStringLiteral("MOVIE.STR"), progress, nullptr);
  dialog.show_percent(percent);
  // RGB32 gives every pixel an alpha of 0xFF, so that pixels compare directly with the colour
  // constants.
  return dialog.grab(kSearchBarRect).toImage().convertToFormat(QImage::Format_RGB32);
}

// The bar is 256 pixels wide, so 50 percent fills columns 0 to 127: x = 20 lies under it and x =
// 236 does not. Merging gives blue over white, as 0000FF | 000000, and white over blue, as 0000FF
// | FFFF00.
TEST(SearchBar, FillTextAndMergedBarAtSeveralPercentages) {
  const QImage none = grab_bar(0), half = grab_bar(50), full = grab_bar(100);
  ASSERT_EQ(none.size(), kSearchBarRect.size());
  const int mid = none.height() / 2;
  // Away from the centred text: white, then blue as far as the bar reaches.
  EXPECT_EQ(none.pixel(20, mid), kWhite);
  EXPECT_EQ(half.pixel(20, mid), kBlue);
  EXPECT_EQ(half.pixel(none.width() - 20, mid), kWhite);
  EXPECT_EQ(full.pixel(none.width() - 20, mid), kBlue);
  // The text is blue on white; under the bar it turns white (pen | ~destination).
  int text_pixels = 0;
  // The sunken edge takes two pixels on each side, and its greys would break the two-colour check.
  for (int y = 2; y < none.height() - 2; ++y)
    for (int x = 2; x < none.width() - 2; ++x) {
      const QRgb p = none.pixel(x, y);
      if (p == kWhite) continue;
      EXPECT_EQ(p, kBlue) << x << "," << y;  // two colours only
      EXPECT_EQ(full.pixel(x, y), kWhite) << x << "," << y;
      ++text_pixels;
    }
  // Without this the loop would also pass on a bar with no text at all.
  EXPECT_GT(text_pixels, 20);
  // A sunken edge: dark above and left, light below and right.
  EXPECT_LT(qGray(none.pixel(5, 0)), 200);
  EXPECT_LT(qGray(none.pixel(0, 5)), 200);
  EXPECT_EQ(none.pixel(5, none.height() - 1), kWhite);
  EXPECT_NE(none.pixel(5, 1), kWhite);
}

// run() blocks this thread in the dialog's event loop, so the person's part is queued beforehand
// and runs inside it. The worker reports 37 and then spins until cancelled; the click on Cancel
// sets that flag, which ends the work and lets run() return.
TEST(SearchTaskHost, RunsTheWorkOffTheUiThreadAndCancelStopsIt) {
  QWidget owner;
  SearchTaskHost host(&owner);
  const auto ui = std::this_thread::get_id();
  std::atomic<bool> off_ui{false};
  int shown = -1;
  QString title;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.dialog() && host.dialog()->percent() == 37; }, 5000));
    shown = host.dialog()->percent();
    title = host.dialog()->findChild<QLabel*>(object_name(1067))->text();
    host.dialog()->findChild<QPushButton*>(object_name(2))->click();
  });
  // The text ends in a space and a four-character percentage; run() chops those five characters,
  // which is why the label read above ends in the bare file name.
  const auto end = host.run({"Now Searcing....", search_progress_text("MOVIE.STR", 0), true},
                            [&](platform::TaskProgress& p) {
                              off_ui = std::this_thread::get_id() != ui;
                              p.report(search_progress_text("MOVIE.STR", 37), 37);
                              while (!p.cancelled())
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            });
  EXPECT_EQ(end, platform::TaskEnd::Cancelled);
  EXPECT_TRUE(off_ui);
  EXPECT_EQ(shown, 37);
  EXPECT_TRUE(title.endsWith(QStringLiteral("MOVIE.STR"))) << title.toStdString();
}

// The steps build on one another: 100 goes up to 101, a page of 10 brings it to 91, and the last
// four show that 0 and 200 hold against further steps.
TEST(GammaDialog, ScrollRulesAndTheCurve) {
  GammaDialog d(100, nullptr);
  QScrollBar* bar = d.scroll_bar();
  const struct {
    QAbstractSlider::SliderAction action;
    int expect;
  } steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, 101}, {QAbstractSlider::SliderPageStepSub, 91},
      {QAbstractSlider::SliderToMinimum, 0},       {QAbstractSlider::SliderSingleStepSub, 0},
      {QAbstractSlider::SliderToMaximum, 200},     {QAbstractSlider::SliderPageStepAdd, 200},
  };
  for (const auto& s : steps) {
    bar->triggerAction(s.action);
    EXPECT_EQ(d.gamma(), s.expect);
    EXPECT_EQ(d.findChild<QLabel*>(object_name(1057))->text(), QString::number(s.expect));
  }
  // At 200 entry 127 is trunc(255 x (127/255)^2) = 63: the curve passes (16 + 128, 271 - 63).
  const QImage at200 = d.grab().toImage();
  EXPECT_EQ(at200.pixel(144, 208), 0xFF000000);
  EXPECT_EQ(at200.pixel(15, 100), 0xFF000000);  // the frame
  d.findChild<QPushButton*>(object_name(1056))->click();
  EXPECT_EQ(d.gamma(), 100);
  EXPECT_EQ(bar->value(), 100);
  // At 100 entry 127 is 127 itself, so the line passes (16 + 127 + 1, 271 - 127) = (144, 144).
  EXPECT_EQ(d.grab().toImage().pixel(144, 144), 0xFF000000);  // the straight line
}

// choose() blocks until answered, so the queued call finds the dialog as the active modal widget.
// Both rounds move the bar to 150, and Cancel must still return the opening 80.
TEST(GammaDialog, CancelGivesBackTheOpeningValueAndOkTheNewOne) {
  for (const bool ok : {false, true}) {
    QTimer::singleShot(0, [ok] {
      auto* d = qobject_cast<GammaDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->scroll_bar()->setValue(150);
      d->findChild<QPushButton*>(object_name(ok ? 1 : 2))->click();
    });
    EXPECT_EQ(GammaDialog::choose(80, nullptr), ok ? 150 : 80);
  }
}

// The three ids checked at the start belong to separate radio groups, since all are on at once.
// Button 1078 is three past 1075 and 1080 one past 1079, matching the choices 3 and 1 read back.
TEST(VideoSizeDialog, OpensAtNoCorrectionAndReadsTheChoice) {
  VideoSizeDialog d(nullptr);
  for (int id : {1083, 1075, 1079})
    EXPECT_TRUE(d.findChild<QRadioButton*>(object_name(id))->isChecked()) << id;
  SizeCorrection c = d.correction();
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.width_choice, 0);
  EXPECT_EQ(c.height_choice, 0);
  EXPECT_EQ(c.sampling, Sampling::Point);
  for (int id : {1084, 1078, 1080}) d.findChild<QRadioButton*>(object_name(id))->click();
  c = d.correction();
  EXPECT_EQ(c.sampling, Sampling::Bilinear);
  EXPECT_EQ(c.width_choice, 3);
  EXPECT_EQ(c.height_choice, 1);
}

TEST(CompressorChoice, TheRecordFollowsTheStoredFlagsAndTheConfirmedChoice) {
  AviOptions stored = AviOptions::defaults();
  CompressorVars v = vars_from_options(stored);
  EXPECT_EQ(v.handler, platform::kDibHandler);
  EXPECT_EQ(v.key_frame_rate, 4u);
  EXPECT_EQ(v.data_rate_kb, 300u);
  // Only the flags change; the stored numbers stay, so the zeros below show that an unset flag
  // hides its number.
  stored.flags = AviOptions::kValid;  // neither key frames nor data rate set
  v = vars_from_options(stored);
  EXPECT_EQ(v.key_frame_rate, 0u);
  EXPECT_EQ(v.data_rate_kb, 0u);

  v.key_frame_rate = 12;
  v.data_rate_kb = 0;
  v.quality = 7500;
  // Going back, a nonzero figure sets its flag and a zero leaves it out: 12 turns key frames on,
  // while data rate 0 sets neither flag nor bytes.
  AviOptions chosen = options_from_vars(v, stored);
  EXPECT_EQ(chosen.flags, AviOptions::kValid | AviOptions::kKeyFramesSet);
  EXPECT_EQ(chosen.key_frame_every, 12u);
  EXPECT_EQ(chosen.bytes_per_second, 0u);
  EXPECT_EQ(chosen.quality, 7500u);
  v.data_rate_kb = 150;
  chosen = options_from_vars(v, stored);
  EXPECT_EQ(chosen.flags, AviOptions::kValid | AviOptions::kKeyFramesSet | AviOptions::kDataRateSet);
  // The dialog counts in units of 1024 bytes, so 150 is stored as 153600.
  EXPECT_EQ(chosen.bytes_per_second, 150u * 1024);
  EXPECT_TRUE(AviOptions::parse(chosen.bytes()).has_value());
}

TEST(StatusWindow, StoredPlaceOrCentredAndTheFigures) {
  EXPECT_EQ(status_window_place(30, 40, {200, 100}, {0, 0, 1000, 800}), QPoint(30, 40));
  // Centred: (1000 - 200) / 2 = 400 across and (800 - 100) / 2 = 350 down.
  EXPECT_EQ(status_window_place(-1000, -1000, {200, 100}, {0, 0, 1000, 800}), QPoint(400, 350));
  std::int32_t current = 0;
  int stops = 0;
  // The empty third hook is `moved`; the window has to work without it.
  StatusWindow w(QStringLiteral("MOVIE.STR"), {[&] { return current; }, 100, {}, [&] { ++stops; }}, nullptr);
  const auto text = [&](int id) { return w.findChild<QLabel*>(object_name(id))->text().toStdString(); };
  EXPECT_EQ(text(1060), "----- / -----");
  EXPECT_EQ(text(1069), " -- : -- : --");
  current = 10;
  // Calling tick() directly spares waiting for the timer. Ten of 100 frames in 5 seconds makes 50
  // seconds for the whole run.
  for (int i = 0; i < 5; ++i) w.tick();
  EXPECT_EQ(text(1060), "   10 /   100");
  EXPECT_EQ(text(1069), " 00 : 00 : 05");
  EXPECT_EQ(text(1070), " 00 : 00 : 50");
  w.close();
  EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace psx::vidmora::app
