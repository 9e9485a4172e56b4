#include "platform/audio/sdl_wave_out.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/audio/wave_queue.h"

namespace psx::platform {

namespace {

// SDL_InitSubSystem and SDL_QuitSubSystem are not thread-safe; every stream goes through here.
std::mutex& sdl_init_mutex() {
  static std::mutex mutex;
  return mutex;
}

extern "C" void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// With no sound card ALSA prints its own "ALSA lib ..." lines on stderr before SDL reports
// the failure; they are silenced in the library SDL loads (found at run time, so no ALSA
// headers are needed). Called under the init mutex.
void silence_alsa_diagnostics() {
  static bool done = false;
  if (done) return;
  done = true;
  void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (void* set = dlsym(lib, "snd_lib_error_set_handler"))
    reinterpret_cast<int (*)(Handler)>(set)(&ignore_alsa_message);
}

bool init_sdl_audio(std::string& error) {
  std::lock_guard lock(sdl_init_mutex());
  // The programs handle SIGINT and SIGTERM themselves; SDL's handlers would only post quit
  // events nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  silence_alsa_diagnostics();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void quit_sdl_audio() {
  std::lock_guard lock(sdl_init_mutex());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL keeps state (its error text) per calling thread and frees it only for threads it
// made; the players open and close devices on threads of their own, which would leak it.
void release_thread_state() { SDL_TLSCleanup(); }

std::chrono::nanoseconds steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// About 20 ms per pull, as a power of two as some drivers want.
Uint16 block_frames(std::uint32_t rate) {
  Uint16 frames = 256;
  while (frames < 4096 && frames * 2u <= rate / 40u) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

class SdlWaveOut final : public WaveOut {
 public:
  SdlWaveOut(const PcmFormat& format, WaveDoneCallback on_done) : queue_(format, std::move(on_done)) {}
  ~SdlWaveOut() override { close(); }

  // Called once, right after construction; false leaves the object closed.
  bool start(std::string& error) {
    if (!init_sdl_audio(error)) {
      release_thread_state();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(queue_.format().sample_rate);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(queue_.format().channels);
    want.samples = block_frames(queue_.format().sample_rate);
    want.callback = &SdlWaveOut::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts rate and layout to the hardware's itself.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error = SDL_GetError();
      quit_sdl_audio();
      release_thread_state();
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    open_ = true;
    release_thread_state();
    return true;
  }

  const PcmFormat& format() const override { return queue_.format(); }
  WaveResult prepare(WaveBuffer& buffer) override { return queue_.prepare(buffer); }
  WaveResult unprepare(WaveBuffer& buffer) override { return queue_.unprepare(buffer); }
  WaveResult write(WaveBuffer& buffer) override { return queue_.write(buffer); }
  std::uint64_t position() const override { return queue_.interpolated_frames(steady_now()); }

  WaveResult pause() override {
    if (!open_) return WaveResult::closed;
    queue_.pause(steady_now());
    return WaveResult::ok;
  }
  WaveResult restart() override {
    if (!open_) return WaveResult::closed;
    queue_.restart(steady_now());
    return WaveResult::ok;
  }
  WaveResult reset() override {
    if (!open_) return WaveResult::closed;
    queue_.reset(steady_now());
    return WaveResult::ok;
  }

  void close() override {
    if (!open_.exchange(false)) return;
    SDL_CloseAudioDevice(device_);  // waits for a running fill
    device_ = 0;
    quit_sdl_audio();
    release_thread_state();
    queue_.close(steady_now());
  }

 private:
  static void SDLCALL fill(void* self, Uint8* stream, int length) {
    auto& out = *static_cast<SdlWaveOut*>(self);
    const auto wanted = static_cast<std::size_t>(length);
    std::size_t filled = 0;
    out.queue_.pull(wanted, steady_now(), [&](std::span<const std::byte> piece) {
      std::memcpy(stream + filled, piece.data(), piece.size());
      filled += piece.size();
    });
    std::memset(stream + filled, 0, wanted - filled);  // S16 silence
  }

  WaveQueue queue_;
  SDL_AudioDeviceID device_ = 0;
  std::atomic<bool> open_{false};
};

}  // namespace

WaveOpenResult open_sdl_wave_out(const PcmFormat& format, WaveDoneCallback on_done) {
  WaveOpenResult result;
  if (!is_playable(format)) {
    result.result = WaveResult::bad_format;
    return result;
  }
  auto stream = std::make_unique<SdlWaveOut>(format, std::move(on_done));
  if (!stream->start(result.detail)) {
    result.result = WaveResult::no_device;
    return result;
  }
  result.result = WaveResult::ok;
  result.stream = std::move(stream);
  return result;
}

WaveOpener sdl_wave_opener() { return &open_sdl_wave_out; }

}  // namespace psx::platform
