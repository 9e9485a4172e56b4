/*
 * Lets a player be stopped by signal or key, and gives it a sound output that falls back to
 * silence. The stop flag and the signal number are process-wide atomics, since a signal handler
 * receives no object to work on. StopScope clears them, installs the handlers and changes the
 * terminal, and its destructor puts back what it saved. Keys count only when requested() is
 * called, whereas a signal sets the flag at any moment.
 */
#include "cli/playback_control.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/audio/capture_wave_out.h"
#include "platform/audio/sdl_wave_out.h"

namespace psx::cli {
namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};

extern "C" void on_stop_signal(int sig) {
  // The number is stored before the flag, so whoever sees the stop also finds its signal.
  g_signal.store(sig);
  g_stop.store(true);
}

}  // namespace

struct StopScope::Saved {
  struct sigaction old_int {};
  struct sigaction old_term {};
  termios old_tty{};
  bool tty_changed = false;
};

StopScope::StopScope(bool keys) : saved_(new Saved) {
  g_stop.store(false);
  g_signal.store(0);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &saved_->old_int);
  sigaction(SIGTERM, &action, &saved_->old_term);
  keys_ = keys && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_->old_tty) == 0;
  if (keys_) {
    termios raw = saved_->old_tty;
    // ISIG is left alone, so Ctrl-C still arrives as SIGINT.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at zero a read returns at once, even when nothing was typed.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    saved_->tty_changed = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
}

StopScope::~StopScope() {
  if (saved_->tty_changed) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->old_tty);
  sigaction(SIGINT, &saved_->old_int, nullptr);
  sigaction(SIGTERM, &saved_->old_term, nullptr);
  delete saved_;
}

bool StopScope::requested() {
  if (keys_ && !g_stop.load()) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      char c = 0;
      // At end of input poll() keeps reporting the descriptor as readable while read() returns 0;
      // without this exit the loop would not end.
      if (::read(STDIN_FILENO, &c, 1) != 1) break;
      if (c == 'q' || c == 'Q') g_stop.store(true);
    }
  }
  return g_stop.load();
}

int StopScope::exit_status() const {
  const int sig = g_signal.load();
  return sig ? 128 + sig : 0;
}

const std::atomic<bool>* StopScope::flag() { return &g_stop; }

platform::WaveOpener player_wave_opener(bool mute) {
  // Played sound is dropped, never kept: a long movie must not grow the process.
  const platform::WaveOpener silent = platform::CaptureWaveOut::discarding_opener();
  if (mute) return silent;
  // Held by pointer so that copies of the opener share it and the message appears once.
  auto warned = std::make_shared<bool>(false);
  return [silent, warned](const platform::PcmFormat& f, platform::WaveDoneCallback done) {
    // `done` is not moved here, because the silent opener still needs it when this attempt fails.
    platform::WaveOpenResult r = platform::open_sdl_wave_out(f, done);
    if (r.result == platform::WaveResult::ok) return r;
    if (!*warned) std::fprintf(stderr, "psxmedia: no sound device (%s); playing muted\n", r.detail.c_str());
    *warned = true;
    return silent(f, std::move(done));
  };
}

}  // namespace psx::cli
