// What every player of the command line shares: stopping on Ctrl-C, SIGTERM or the key q,
// and sound that goes on muted when there is no sound device.
#pragma once

#include <atomic>

#include "platform/audio/wave_out.h"

namespace psx::cli {

// While it lives, SIGINT and SIGTERM set the stop flag instead of ending the program and,
// when standard input is a terminal, so does the key q (the terminal reads keys unbuffered
// and unechoed until the scope ends). One scope at a time; main thread only.
class StopScope {
 public:
  explicit StopScope(bool keys);
  ~StopScope();
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

  // Polls the keyboard; true once a stop was asked for.
  bool requested();
  // 128 + the signal's number after a signal (130, 143), 0 after q or no stop.
  int exit_status() const;
  // Set by the signal handlers (and by q once polled), for long work that polls it.
  static const std::atomic<bool>* flag();

 private:
  bool keys_ = false;
  struct Saved;
  Saved* saved_;
};

// SDL's output; when no device opens (or with `mute`) a sink that consumes the sound in real
// time, said once on stderr.
platform::WaveOpener player_wave_opener(bool mute);

}  // namespace psx::cli
