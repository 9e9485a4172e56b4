/*
 * Drives the player as a window would, opening streams, pressing buttons and moving the seek bar,
 * and compares the window bitmap and the reported events with the expected frames. A rig writes a
 * six-frame movie and gives the player a recording view, a capture sink and a clock moved by hand.
 * Expected pictures come from decoding one frame alone, so they do not depend on what was played
 * before. The last test covers reading and writing the settings and needs no player.
 */
#include "zorvel/core/player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"
#include "zorvel/core/tests/fixtures.h"

namespace psx::zorvel {
namespace {

using testing::TempDir;

class RecordingView final : public FrontEnd {
 public:
  void notify(const platform::Notice& notice) override {
    locked([&] {
      errors.push_back(notice.text);
      captions.push_back(notice.caption);
    });
  }
  void stream_opened(const PictureGeometry& g, const FrameIndex& index) override {
    locked([&] { opened.push_back({g.width, g.shown_height(), index.seekable_frames()}); });
  }
  void picture_changed() override {
    locked([&] { ++pictures; });
  }
  void seek_position(std::uint32_t frame) override {
    locked([&] { positions.push_back(frame); });
  }
  void run_ended(bool) override {
    locked([&] { ++runs_ended; });
  }

  // Callbacks can arrive while a run is going on beside the test's thread, so the records change
  // under the mutex.
  template <class F>
  void locked(F f) {
    std::lock_guard lock(mutex);
    f();
  }
  struct Opened {
    int width, height;
    std::uint32_t frames;
    bool operator==(const Opened&) const = default;
  };
  std::mutex mutex;
  std::vector<std::string> errors;
  std::vector<std::string> captions;
  std::vector<Opened> opened;
  int pictures = 0;
  std::vector<std::uint32_t> positions;
  int runs_ended = 0;
};

struct PlayerRig {
  PlayerRig() { path = testing::write_movie(dir, "m.str", testing::author_sectors({.frames = 6})); }
  void play_to_end() {
    for (int i = 0; i < 500000 && player.engine().running(); ++i) {
      clock.advance(2);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    player.engine().wait();
  }
  // The window bitmap as frame `n` alone decodes it.
  std::vector<std::uint8_t> frame_picture(std::uint32_t n) {
    // Works with the player's own index, decoder and geometry, so a stream has to be open; the
    // tests call it when no run is going.
    return testing::frame_alone(path, player.source().index(), player.decoder(), player.geometry(), n);
  }
  std::vector<std::uint8_t> shown() {
    // A copy, so that a picture kept from earlier does not change when the bitmap is drawn again.
    return {player.bitmap().bytes().begin(), player.bitmap().bytes().end()};
  }

  TempDir dir;
  std::string path;
  platform::ManualClock clock;
  RecordingView view;
  // Declared after the clock and the view it is given, so both are built before it and outlive it.
  Player player{view, platform::CaptureWaveOut::opener(std::make_shared<platform::CaptureLog>(), &clock),
                nullptr, DecoderKind::Integer, ZorvelSettings{}};
};

TEST(ZorvelPlayer, AnOpenedStreamPlaysAtOnceAndStopShowsFrameZero) {
  PlayerRig rig;
  ASSERT_EQ(rig.player.open(rig.path), OpenError::None);
  EXPECT_TRUE(rig.player.engine().running());
  EXPECT_EQ(rig.view.opened, (std::vector<RecordingView::Opened>{{64, 48, 6}}));
  rig.play_to_end();
  EXPECT_EQ(rig.view.runs_ended, 1);
  // Removes the positions of the run itself, so that what follows shows the stop button's report
  // alone.
  rig.view.positions.clear();
  const int before = rig.view.pictures;
  rig.player.stop_button();
  EXPECT_EQ(rig.view.positions, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(rig.view.pictures, before + 1);
  EXPECT_EQ(rig.shown(), rig.frame_picture(0));
}

TEST(ZorvelPlayer, TheSeekBarWhileStoppedShowsTheFrameItPointsAt) {
  PlayerRig rig;
  // The false opens the stream without starting a run, so the seek bar meets a stopped player.
  ASSERT_EQ(rig.player.open(rig.path, false), OpenError::None);
  rig.player.seek_bar(false, 3);
  EXPECT_EQ(rig.player.source().index().current_frame, 3u);
  EXPECT_EQ(rig.shown(), rig.frame_picture(3));
  const int pictures = rig.view.pictures;
  rig.player.seek_bar(true, 3);  // the frame already shown
  EXPECT_EQ(rig.view.pictures, pictures);
  // Playing goes on with the frame after it; the counter, which stood at the frame shown,
  // goes on from there.
  rig.player.play_button();
  rig.play_to_end();
  // After frame 3 of 0 to 5, two frames are left to play. They are reported as 3 and 4, and the
  // seek while stopped adds no position of its own.
  EXPECT_EQ(rig.view.positions, (std::vector<std::uint32_t>{3, 4}));
  rig.view.positions.clear();
  rig.player.play_button();
  rig.play_to_end();
  // The run before this one reached the end, so playing starts over at frame 0.
  EXPECT_EQ(rig.view.positions.front(), 0u);
}

TEST(ZorvelPlayer, OpenErrorsAreShownButAStreamTooShortToProbeIsNot) {
  PlayerRig rig;
  EXPECT_EQ(rig.player.open(rig.dir.file("none.str")), OpenError::CannotOpen);
  // The temporary stream object closes at the end of the statement, so the text is in the file
  // before open() reads it.
  std::ofstream(rig.dir.file("t.str")) << "plain text";
  EXPECT_EQ(rig.player.open(rig.dir.file("t.str")), OpenError::NotAStream);
  const std::vector<RawSector> short_movie = {testing::movie_sector(0, 1, 64, 48)};
  EXPECT_EQ(rig.player.open(testing::write_movie(rig.dir, "s.str", short_movie)), OpenError::TooShort);
  // Three openings failed but two messages are expected: the stream too short to probe adds none.
  EXPECT_EQ(rig.view.errors,
            (std::vector<std::string>{rig.dir.file("none.str") + "のオープンに失敗しました",
                                      rig.dir.file("t.str") + "はSTRファイルではありません"}));
  EXPECT_EQ(rig.view.captions, (std::vector<std::string>{"Zorvel", "Zorvel"}));
  EXPECT_FALSE(rig.player.is_open());
}

TEST(ZorvelPlayer, RunsDrawWhereTheWindowSaysWhileStillFramesStayInTheBitmap) {
  // A top-down surface of its own, as full screen uses.
  class Surface final : public PictureTarget {
   public:
    PictureBuffer begin_picture() override {
      ++begun;
      // A row takes 64 * 4 = 256 bytes and there are 48 rows, which fills the 12288 bytes of
      // pixels.
      return {pixels.data(), 64, 48, 64 * 4, 4, RowOrder::TopDown, false};
    }
    void end_picture() override {}
    void show_picture() override { ++shown; }
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64 * 48 * 4, 0);
    int begun = 0;
    int shown = 0;
  } surface;
  // Built after surface and so destroyed before it; the player is handed the surface's address
  // below.
  PlayerRig rig;
  ASSERT_EQ(rig.player.open(rig.path, false), OpenError::None);
  const std::vector<std::uint8_t> before = rig.shown();
  rig.player.set_picture_target(&surface);
  rig.player.play_button();
  rig.play_to_end();
  EXPECT_GT(surface.shown, 0);
  // Equal counts mean that no picture was begun and then given up.
  EXPECT_EQ(surface.begun, surface.shown);
  EXPECT_EQ(rig.view.pictures, 0);
  EXPECT_EQ(rig.shown(), before);
  // Frames shown while stopped go to the bitmap; so do runs once the target is taken back.
  rig.player.show_frame(2);
  // The surface is still set as the target here, yet the still frame lands in the bitmap.
  EXPECT_EQ(rig.shown(), rig.frame_picture(2));
  rig.player.set_picture_target(nullptr);
  const int drawn = surface.shown;
  rig.player.play_button();
  rig.play_to_end();
  EXPECT_EQ(surface.shown, drawn);
  // The still frame can account for one change, so it takes more than one to prove that the run
  // drew into the bitmap.
  EXPECT_GT(rig.view.pictures, 1);
}

TEST(ZorvelSettings, DefaultsReadBackAndAnyNonZeroSwitchIsOn) {
  TempDir dir;
  const std::string ini_path = dir.file("zorvel.ini");
  platform::IniFile ini(ini_path);
  const ZorvelSettings defaults = read_settings(ini, "/prog");
  EXPECT_TRUE(defaults.prescan && defaults.smooth && defaults.vzoom && defaults.tmp_erase);
  EXPECT_FALSE(defaults.full_screen);
  EXPECT_EQ(defaults.tmp_path, "/prog");
  // Reading the defaults must not create the file.
  EXPECT_FALSE(std::filesystem::exists(ini_path));

  ZorvelSettings changed = defaults;
  changed.smooth = false;
  changed.full_screen = true;
  changed.tmp_path = "/tmp/x";
  ASSERT_EQ(write_settings(ini, changed), platform::IniWriteResult::Ok);
  const ZorvelSettings back = read_settings(ini, "/prog");
  EXPECT_FALSE(back.smooth);
  EXPECT_TRUE(back.full_screen);
  EXPECT_EQ(back.tmp_path, "/tmp/x");

  // Replaces the file without going through ini, so the next read has to look at the file again.
  // The value -3 is not zero and counts as on.
  std::ofstream(ini_path) << "[Zorvel]\nPreScan= -3\nVzoom=0x1\n";
  const ZorvelSettings odd = read_settings(ini, "/prog");
  EXPECT_TRUE(odd.prescan);
  EXPECT_FALSE(odd.vzoom);  // reading stops at the x: 0
}

}  // namespace
}  // namespace psx::zorvel
