// psxmedia channels / xaplay: Lunaud's channel scan and player on the command line.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/core_input.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/playback_control.h"
#include "lunaud/core/channel_scan.h"
#include "lunaud/core/front_end.h"
#include "lunaud/core/player.h"

namespace psx::cli {

namespace {

std::string channel_text(const std::vector<std::uint8_t>& channels) {
  std::string text;
  for (const std::uint8_t c : channels) {
    if (!text.empty()) text += ' ';
    // to_string() takes the byte as a number, so channels 1 and 12 give "1 12"; streaming the byte
    // itself would print a character.
    text += std::to_string(c);
  }
  return text.empty() ? "none" : text;
}

std::string format_text(const lunaud::ChannelScan& scan) {
  return std::string(scan.half_rate() ? "18900" : "37800") + " Hz " + (scan.stereo() ? "stereo" : "mono");
}

// The command line's words; the window shows Lunaud's own texts.
std::optional<std::string> open_error(lunaud::XaOpenError e, const std::string& path) {
  switch (e) {
    case lunaud::XaOpenError::None: return std::nullopt;
    case lunaud::XaOpenError::CannotOpen: return path + ": cannot be opened";
    case lunaud::XaOpenError::NotXa: return path + ": not an XA file";
  }
  return std::nullopt;
}

std::string player_error(lunaud::PlayerError e, const std::string& path) {
  switch (e) {
    case lunaud::PlayerError::NotXa: return path + ": not an XA file";
    case lunaud::PlayerError::WaveOpenFailed: return "the sound device cannot be opened";
    // The default takes in every other code, None included, so callers must test for None before
    // they ask for a text.
    default: return path + ": cannot be opened";
  }
}

// The terminal as Lunaud's window: the time printed each time the picture's time changes
// (the window draws it instead), and the end of the run noted for run_xaplay.
class TerminalFrontEnd : public lunaud::FrontEnd {
 public:
  explicit TerminalFrontEnd(bool quiet) : quiet_(quiet) {}
  void draw_text(lunaud::DisplayPicture&, int, int, std::string_view text) override {
    if (quiet_) return;
    // A string_view need not end in a zero byte, so the length is passed as the precision. The
    // flush makes each time appear at once even when the output is a pipe.
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
  }
  void close_requested() override {
    // The flag changes under the mutex that wait_for() holds while testing it, so an end that
    // falls between the test and the sleep is not missed.
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // True once the run ended; returns after `wait` at the latest.
  bool wait_for(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The predicate makes an end noted before the call return true at once, and a spurious wake-up
    // goes back to waiting. On a timeout the result is the flag's value, false while the run goes
    // on.
    return changed_.wait_for(lock, wait, [&] { return ended_; });
  }

 private:
  bool quiet_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

}  // namespace

int run_channels(int argc, char** argv) {
  Options opts(argc, argv, {"disc"}, {"quiet"});
  if (!opts.error().empty()) return usage_error("channels", opts.error());
  if (opts.positional().size() != 1) return usage_error("channels", "give one FILE");
  const std::string& path = opts.positional()[0];
  CoreInput playable;
  if (auto err = playable.open(path, opts.value("disc"), kTakesRiff, SectorForm::Riff)) return fail(*err);

  lunaud::XaFile file;
  if (auto err = open_error(file.open(playable.core_path()), path)) return fail(*err);
  const lunaud::ChannelScan scan = lunaud::scan_channels(file);
  std::printf("channels: %s\n", channel_text(scan.channels.numbers()).c_str());
  std::printf("interleave: %u\n", scan.interleave());
  if (!scan.channels.empty()) std::printf("format: %s\n", format_text(scan).c_str());
  return 0;
}

int run_xaplay(int argc, char** argv) {
  Options opts(argc, argv, {"channel", "rate", "disc"}, {"mute", "quiet"});
  // The default of -1 lies outside the accepted 0 to 255 and stands for no --channel. The range
  // also means that the later casts to a byte lose nothing.
  const long long wanted = opts.number("channel", -1, 0, 255);
  if (!opts.error().empty()) return usage_error("xaplay", opts.error());
  if (opts.positional().size() != 1) return usage_error("xaplay", "give one FILE");
  const std::string rate = opts.value_or("rate", "auto");
  lunaud::Settings settings;
  if (rate == "37800")
    settings.sampling = lunaud::Sampling::Rate37800;
  else if (rate == "18900")
    settings.sampling = lunaud::Sampling::Rate18900;
  else if (rate != "auto")
    return usage_error("xaplay", "--rate must be auto, 37800 or 18900");
  const std::string& path = opts.positional()[0];
  CoreInput playable;
  if (auto err = playable.open(path, opts.value("disc"), kTakesRiff, SectorForm::Riff)) return fail(*err);

  // The channel list first, so that a missing channel is reported before anything plays.
  lunaud::XaFile probe;
  if (auto err = open_error(probe.open(playable.core_path()), path)) return fail(*err);
  const lunaud::ChannelScan scan = lunaud::scan_channels(probe);
  // The probe served only the scan; it is closed before the player opens the same path for itself.
  probe.close();
  if (scan.channels.empty()) return fail(path + ": no audio sector in the file");
  if (wanted >= 0 && !scan.channels.contains(static_cast<std::uint8_t>(wanted)))
    return fail(path + ": no channel " + std::to_string(wanted) +
                " (channels: " + channel_text(scan.channels.numbers()) + ")");

  // Without --channel the first number of the scan's list plays; the list is known not to be empty
  // here.
  const std::uint8_t channel =
      wanted >= 0 ? static_cast<std::uint8_t>(wanted) : scan.channels.numbers().front();
  // The handlers are in place before the first line, so a stop asked for on seeing it counts.
  StopScope stop(true);
  std::printf("%s: channel %u of %s, interleave %u, %u Hz %s\n", path.c_str(), unsigned{channel},
              channel_text(scan.channels.numbers()).c_str(), scan.interleave(),
              lunaud::sampling_rate(settings.sampling, scan.half_rate()), scan.stereo() ? "stereo" : "mono");
  std::fflush(stdout);

  // The player gets a plain pointer to this object, so it is declared first and thus destroyed
  // after the player.
  TerminalFrontEnd terminal(opts.has("quiet"));
  lunaud::PlayerEnvironment env;
  env.open_wave = player_wave_opener(opts.has("mute"));
  env.front_end = &terminal;
  lunaud::XaPlayer player(std::move(env), settings);
  // Without this the end of the sound would not ask the front end to close, and the loop below
  // would wait for a stop.
  player.set_close_at_end(true);
  const lunaud::PlayerError e = player.open_file(playable.core_path(), channel);
  if (e != lunaud::PlayerError::None) return fail(player_error(e, path));
  bool ended = false;
  // The wait comes first in the condition, so a run that has ended counts as ended even if a stop
  // was asked for in the same moment. Otherwise a stop is seen after 50 ms at most, the length of
  // one wait.
  while (!(ended = terminal.wait_for(std::chrono::milliseconds(50))) && !stop.requested()) {
  }
  // Playback is closed before the count is read, so that the printed number is final.
  player.close();
  std::printf("%llu audio sectors played%s\n", static_cast<unsigned long long>(player.sectors_played()),
              ended ? "" : " (stopped)");
  return ended ? 0 : stop.exit_status();
}

}  // namespace psx::cli
