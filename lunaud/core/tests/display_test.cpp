#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lunaud/core/display.h"
#include "lunaud/core/elapsed_time.h"
#include "tests/recording.h"

namespace psx::lunaud {
namespace {

using testing::RecordingFrontEnd;

TEST(ElapsedTimeTest, CountsAudioSectorsOfTheChannel) {
  struct Case {
    std::uint32_t counter, interleave;
    bool stereo;
    std::uint32_t rate;
    const char* text;
  } cases[] = {
      {600, 8, true, 37800, "00:04"},       // 75 x 252 / 4725
      {599, 8, true, 37800, "00:03"},       // 74 whole periods
      {600, 8, false, 37800, "00:08"},      // mono sectors play twice as long
      {600, 8, true, 18900, "00:08"},       // a forced half rate too
      {150 * 61, 1, true, 37800, "08:08"},  // 9150 x 252 / 4725 = 488
      {0, 1, true, 37800, "00:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_elapsed(elapsed_seconds(c.counter, c.interleave, c.stereo, c.rate)), c.text)
        << c.counter << "/" << c.interleave;
  EXPECT_EQ(format_elapsed(100 * 60 + 5), "100:05");
}

TEST(DisplayTest, TimeIsDrawnOnlyWhenItChanges) {
  RecordingFrontEnd target;
  Display display(&target);
  display.draw_time(4);
  display.draw_time(4);
  display.draw_time(65);
  display.force_time();
  display.draw_time(65);
  EXPECT_EQ(target.texts(), (std::vector<std::string>{"00:04", "01:05", "01:05"}));
  EXPECT_EQ(target.text_x, DisplayPicture::kTimeX);
  EXPECT_EQ(target.text_y, 0);
  EXPECT_EQ(target.presents(), 0);  // draw_time alone does not copy to the window
}

TEST(DisplayTest, ClearingRedrawsTheTimeEvenWhenUnchanged) {
  RecordingFrontEnd target;
  Display display(&target);
  display.draw_time(0);
  display.clear_and_draw_time(0);  // a stop at 00:00 must not leave the picture blank
  EXPECT_EQ(target.texts(), (std::vector<std::string>{"00:00", "00:00"}));
  EXPECT_EQ(target.presents(), 1);

  // refresh_time clears and shows only on a change.
  display.refresh_time(0);
  EXPECT_EQ(target.presents(), 1);
  display.refresh_time(1);
  EXPECT_EQ(target.presents(), 2);
  EXPECT_EQ(target.texts().back(), "00:01");
}

TEST(DisplayTest, ViewsKeepTheTimeAndCopyEveryDrawing) {
  RecordingFrontEnd target;
  Display display(&target);
  const std::array<std::int16_t, kBufferValues> loud = [] {
    std::array<std::int16_t, kBufferValues> b{};
    b.fill(20000);
    return b;
  }();
  const ViewSamples in{std::span<const std::int16_t, kBufferValues>(loud), false, 0};
  display.draw_view(View::Levels, in, 3);
  display.draw_view(View::Waveform, in, 3);
  display.draw_view(View::Spectrum, in, 3);
  EXPECT_EQ(target.presents(), 3);
  EXPECT_EQ(target.texts(), std::vector<std::string>{"00:03"});
  // The time's pixels (the recording target marks one) survive the views.
  display.with_picture([](const DisplayPicture& p) {
    EXPECT_EQ(p.at(DisplayPicture::kTimeX, DisplayPicture::kHeight - 1), (Bgr{255, 255, 255}));
  });
  // Time only: the picture is cleared and drawn only when the time moves on.
  display.draw_view(View::TimeOnly, in, 3);
  EXPECT_EQ(target.presents(), 3);
  display.draw_view(View::TimeOnly, in, 4);
  EXPECT_EQ(target.presents(), 4);
  display.with_picture([](const DisplayPicture& p) { EXPECT_EQ(p.at(0, 15), kBlack); });
}

TEST(DisplayTest, TheWindowCanCopyThePictureAsSoonAsItIsTold) {
  RecordingFrontEnd front_end;
  Display display(&front_end);
  // A window that copies at once would deadlock if it were told under the display's lock.
  std::vector<Bgr> copied;
  front_end.on_picture_changed = [&] {
    display.with_picture([&](const DisplayPicture& p) {
      copied = {p.at(0, 15), p.at(DisplayPicture::kTimeX, DisplayPicture::kHeight - 1)};
    });
  };
  std::array<std::int16_t, kBufferValues> loud{};
  loud.fill(20000);
  display.draw_view(View::Levels, {std::span<const std::int16_t, kBufferValues>(loud), false, 0}, 3);
  EXPECT_EQ(copied, (std::vector<Bgr>{kGreen, Bgr{255, 255, 255}}));  // the bar and the time
  display.clear_and_draw_time(3);
  EXPECT_EQ(copied, (std::vector<Bgr>{kBlack, Bgr{255, 255, 255}}));
  display.refresh_time(4);
  EXPECT_EQ(front_end.presents(), 3);
}

}  // namespace
}  // namespace psx::lunaud
