// A playback engine with nothing real around it: a manual clock, a timer fired by hand,
// the capture sink as the wave device and a front end that records what it is told.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/capture_wave_out.h"
#include "platform/timing/clock.h"
#include "reelix/engine/playback_engine.h"

namespace psx::reelix::testing {

// Runs long work in place, as a window would while showing its texts in status pane 0;
// cancels once `cancel_after` texts have been reported (0: never).
struct PaneTaskHost : platform::TaskHost {
  std::function<void(const std::string&)> show;
  std::vector<platform::TaskSpec> task_specs;
  std::size_t cancel_after = 0;
  std::size_t reports = 0;
  std::uint32_t range = 0;
  std::uint32_t position = 0;

  platform::TaskEnd run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) override {
    task_specs.push_back(task_spec);
    struct Progress : platform::TaskProgress {
      PaneTaskHost& host;
      explicit Progress(PaneTaskHost& h) : host(h) {}
      void set_range(std::uint32_t maximum) override { host.range = maximum; }
      void report(std::string_view text, std::uint32_t at) override {
        host.position = at;
        if (host.show) host.show(std::string(text));
        if (++host.reports == host.cancel_after) cancel();
      }
    } progress(*this);
    work(progress);
    return progress.cancelled() ? platform::TaskEnd::Cancelled : platform::TaskEnd::Completed;
  }
};

struct RecordingShell : FrontEnd {
  std::array<std::string, 3> status;
  std::vector<std::string> messages;  // everything written to pane 0
  int slider_last = -1;
  int slider_position = -1;
  bool slider_enabled = false;
  int repaints = 0;
  int setups = 0;
  int releases = 0;
  bool wants_packed = false;
  bool close_requested = false;
  std::vector<std::string> opened;
  std::vector<std::string> errors;
  platform::BitmapInfoHeader picture, buffer;
  PaneTaskHost tasks;

  RecordingShell() {
    tasks.show = [this](const std::string& text) { set_status(0, text); };
  }

  bool setup_display(const platform::BitmapInfoHeader& p, const platform::BitmapInfoHeader& b) override {
    picture = p;
    buffer = b;
    ++setups;
    return wants_packed;
  }
  void release_display() override { ++releases; }
  void repaint() override { ++repaints; }
  void set_status(int pane, const std::string& text) override {
    status.at(static_cast<std::size_t>(pane)) = text;
    if (pane == 0) messages.push_back(text);
  }
  void set_slider_range(int last) override { slider_last = last; }
  void set_slider_position(int p) override { slider_position = p; }
  void enable_slider(bool on) override { slider_enabled = on; }
  void movie_opened(const std::string& path) override { opened.push_back(path); }
  void notify(const platform::Notice& n) override { errors.push_back(n.text); }
  void request_close() override { close_requested = true; }
  platform::TaskHost& task_host() override { return tasks; }
};

struct EngineRig {
  platform::ManualClock clock{100000};
  std::shared_ptr<platform::CaptureLog> sound = std::make_shared<platform::CaptureLog>();
  platform::WaveOut* wave = nullptr;  // the stream the engine has open, if any
  ManualTickTimer* timer = nullptr;
  RecordingShell shell;
  std::unique_ptr<PlaybackEngine> engine;

  explicit EngineRig(bool mmx = false, CdFileFactory cd_files = nullptr) {
    PlaybackOptions o;
    o.cd_files = std::move(cd_files);
    o.clock = &clock;
    o.wave_opener = [this](const platform::PcmFormat& format, platform::WaveDoneCallback done) {
      auto opened = platform::CaptureWaveOut::open(format, std::move(done), sound, &clock);
      wave = opened.stream.get();
      return opened;
    };
    auto t = std::make_unique<ManualTickTimer>();
    timer = t.get();
    o.timer = std::move(t);
    o.mmx = mmx;
    engine = std::make_unique<PlaybackEngine>(shell, std::move(o));
  }

  void add(const std::string& path, std::uint32_t start = 0, std::uint32_t end = 0) {
    engine->playlist().push_back({start, end, path});
  }

  // One moment of playback: `ms` pass, the timer ticking every period of it (the device
  // playing what the time allows before each tick), then the user-interface thread idles.
  void step(std::uint64_t ms) {
    while (ms > 0) {
      const std::uint64_t d = timer->running() ? std::min<std::uint64_t>(ms, timer->period()) : ms;
      clock.advance(d);
      if (engine->audio_open() && wave) wave->position();
      timer->fire();
      ms -= d;
    }
    engine->idle(false);
  }
  // Steps until playback stops (or `limit_ms` of movie time has passed).
  void play_through(std::uint64_t step_ms = 10, std::uint64_t limit_ms = 600000) {
    for (std::uint64_t t = 0; t < limit_ms && engine->playing(); t += step_ms) step(step_ms);
  }
};

}  // namespace psx::reelix::testing
