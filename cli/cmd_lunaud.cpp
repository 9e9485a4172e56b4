// psxmedia channels / xaplay: Lunaud's channel scan and player on the command line.
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

#include "authoring/stream_writer.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/stream_input.h"
#include "lunaud/core/channel_scan.h"
#include "lunaud/core/front_end.h"
#include "lunaud/core/player.h"
#include "lunaud/core/texts.h"
#include "platform/audio/sdl_wave_out.h"

namespace psx::cli {

namespace {

// Lunaud plays RIFF/CDXA files only: a file on a disc is first copied out to one.
class PlayableFile {
 public:
  ~PlayableFile() {
    if (!temp_.empty()) std::filesystem::remove(temp_);
  }
  std::optional<std::string> open(const std::string& path, const std::optional<std::string>& disc) {
    if (!disc) {
      path_ = path;
      return std::nullopt;
    }
    std::unique_ptr<StreamReader> reader;
    if (auto err = open_input(path, disc, reader)) return err;
    std::vector<RawSector> sectors(reader->sector_count());
    for (std::uint64_t i = 0; i < sectors.size(); ++i)
      if (!reader->read(i, sectors[i])) return path + ": read error at sector " + std::to_string(i);
    temp_ = std::filesystem::temp_directory_path() /
            ("psxmedia-xa-" + std::to_string(::getpid()) + "-" + lunaud::XaFile::title_name_of(path));
    if (authoring::write_sector_file(temp_.string(), sectors, SectorForm::Riff) != authoring::WriteError::None)
      return temp_.string() + ": cannot write a copy of the disc file";
    path_ = temp_.string();
    return std::nullopt;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path temp_;
};

std::string channel_text(const std::vector<std::uint8_t>& channels) {
  std::string text;
  for (const std::uint8_t c : channels) {
    if (!text.empty()) text += ' ';
    text += std::to_string(c);
  }
  return text.empty() ? "none" : text;
}

std::string format_text(const lunaud::ChannelScan& scan) {
  return std::string(scan.half_rate() ? "18900" : "37800") + " Hz " + (scan.stereo() ? "stereo" : "mono");
}

std::optional<std::string> open_error(lunaud::XaOpenError e, const std::string& path) {
  switch (e) {
    case lunaud::XaOpenError::None: return std::nullopt;
    case lunaud::XaOpenError::CannotOpen: return lunaud::format_message(lunaud::kOpenFailedFormat, path);
    case lunaud::XaOpenError::NotXa: return lunaud::format_message(lunaud::kNotXaFormat, path);
  }
  return std::nullopt;
}

// The terminal as Lunaud's window: the time printed each time the picture's time changes
// (the window draws it instead), and the end of the run noted for run_xaplay.
class TerminalFrontEnd : public lunaud::FrontEnd {
 public:
  void draw_text(lunaud::DisplayPicture&, int, int, std::string_view text) override {
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
  }
  void close_requested() override {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

}  // namespace

int run_channels(int argc, char** argv) {
  Options opts(argc, argv, {"disc"}, {});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 1) return fail("usage: psxmedia channels [--disc IMAGE] FILE");
  const std::string& path = opts.positional()[0];
  PlayableFile playable;
  if (auto err = playable.open(path, opts.value("disc"))) return fail(*err);

  lunaud::XaFile file;
  if (auto err = open_error(file.open(playable.path()), path)) return fail(*err);
  const lunaud::ChannelScan scan = lunaud::scan_channels(file);
  std::printf("channels: %s\n", channel_text(scan.channels.numbers()).c_str());
  std::printf("interleave: %u\n", scan.interleave());
  if (!scan.channels.empty()) std::printf("format: %s\n", format_text(scan).c_str());
  return 0;
}

int run_xaplay(int argc, char** argv) {
  Options opts(argc, argv, {"channel", "rate", "disc"}, {});
  const long long wanted = opts.number("channel", -1, 0, 255);
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 1)
    return fail("usage: psxmedia xaplay [--disc IMAGE] FILE [--channel N] [--rate auto|37800|18900]");
  const std::string rate = opts.value_or("rate", "auto");
  lunaud::Settings settings;
  if (rate == "37800") settings.sampling = lunaud::Sampling::Rate37800;
  else if (rate == "18900") settings.sampling = lunaud::Sampling::Rate18900;
  else if (rate != "auto") return fail("--rate must be auto, 37800 or 18900");
  const std::string& path = opts.positional()[0];
  PlayableFile playable;
  if (auto err = playable.open(path, opts.value("disc"))) return fail(*err);

  // The channel list first, so that a missing channel is reported before anything plays.
  lunaud::XaFile probe;
  if (auto err = open_error(probe.open(playable.path()), path)) return fail(*err);
  const lunaud::ChannelScan scan = lunaud::scan_channels(probe);
  probe.close();
  if (scan.channels.empty()) return fail(path + ": no audio sector in the file");
  if (wanted >= 0 && !scan.channels.contains(static_cast<std::uint8_t>(wanted)))
    return fail(path + ": no channel " + std::to_string(wanted) + " (channels: " +
                channel_text(scan.channels.numbers()) + ")");

  const std::uint8_t channel = wanted >= 0 ? static_cast<std::uint8_t>(wanted) : scan.channels.numbers().front();
  std::printf("%s: channel %u of %s, interleave %u, %u Hz %s\n", path.c_str(), unsigned{channel},
              channel_text(scan.channels.numbers()).c_str(), scan.interleave(),
              lunaud::sampling_rate(settings.sampling, scan.half_rate()), scan.stereo() ? "stereo" : "mono");
  std::fflush(stdout);

  TerminalFrontEnd terminal;
  lunaud::PlayerEnvironment env;
  env.open_wave = platform::sdl_wave_opener();
  env.front_end = &terminal;
  lunaud::XaPlayer player(std::move(env), settings);
  player.set_close_at_end(true);
  const lunaud::PlayerError e = player.open_file(playable.path(), channel);
  if (e != lunaud::PlayerError::None) return fail(lunaud::player_error_message(e, path));
  terminal.wait();
  player.close();
  std::printf("%llu audio sectors played\n", static_cast<unsigned long long>(player.sectors_played()));
  return 0;
}

}  // namespace psx::cli
