/*
 * Plays one channel of an XA file on a worker thread while the window's calls steer it through
 * shared state. Opening scans the channels, opens the wave device and starts run(), which reads
 * sectors, queues those of the selected channel and draws the view while the queue is full. Seeks
 * are left in pending_sector_ for the worker to carry out, because the worker moves the file
 * position while it runs. Whatever replaces or closes the file therefore joins the worker first.
 * The worker closes the device itself when it ends.
 */
#include "lunaud/core/player.h"

#include "lunaud/core/elapsed_time.h"
#include "lunaud/core/texts.h"

namespace psx::lunaud {

namespace {

constexpr int kBuffers = platform::WaveRing::kBufferCount;
const std::array<std::int16_t, kBufferValues> kSilence{};

}  // namespace

std::string player_error_message(PlayerError error, const std::string& path) {
  switch (error) {
    case PlayerError::None: break;
    case PlayerError::CannotOpen: return format_message(kOpenFailedFormat, path);
    case PlayerError::NotXa: return format_message(kNotXaFormat, path);
    case PlayerError::WaveOpenFailed: return kWaveOpenFailed;
  }
  return {};
}

platform::Notice error_notice(PlayerError error, const std::string& path) {
  return {platform::NoticeIcon::Error, kMessageCaption, player_error_message(error, path)};
}

XaPlayer::XaPlayer(PlayerEnvironment env, Settings settings)
    : env_(std::move(env)),
      display_(env_.front_end),
      queue_(env_.open_wave),
      sampling_(static_cast<int>(settings.sampling)),
      view_(settings.display),
      settings_changed_(settings.changed) {}

XaPlayer::~XaPlayer() { close(); }

Settings XaPlayer::settings() const {
  return {static_cast<Sampling>(sampling_.load()), view_.load(), settings_changed_.load()};
}

std::vector<std::uint8_t> XaPlayer::channels() const {
  std::lock_guard lock(channels_mutex_);
  return channels_.numbers();
}

std::optional<std::uint8_t> XaPlayer::selected_channel() const {
  const int c = selected_.load();
  if (c < 0) return std::nullopt;
  return static_cast<std::uint8_t>(c);
}

// Counts file sectors of every kind, so the interleave divides them down. At interleave 8, stereo
// and 37800 Hz, a counter of 1200 means 150 sectors of the channel, or 8 seconds.
std::uint32_t XaPlayer::elapsed() const {
  return elapsed_seconds(counter_.load(), interleave_, device_channels_ == 2, device_rate_);
}

PlayerError XaPlayer::open_file(const std::string& path, std::optional<std::uint8_t> channel) {
  title_ = std::string(kProgramName) + kTitleSeparator + XaFile::title_name_of(path);
  // The worker uses file_ without a lock, so it must be gone before the file is closed and
  // replaced. file_open_ stays false until everything has succeeded, so after a failure play_pause
  // and the seek calls do nothing.
  stop_thread();
  closing_ = false;
  file_open_ = false;
  file_.close();
  {
    std::lock_guard lock(channels_mutex_);
    channels_ = ChannelList{};
  }
  selected_ = -1;

  switch (file_.open(path)) {
    case XaOpenError::None: break;
    case XaOpenError::CannotOpen: return PlayerError::CannotOpen;
    case XaOpenError::NotXa: return PlayerError::NotXa;
  }
  const ChannelScan scan = scan_channels(file_);
  interleave_ = scan.interleave();
  coding_ = scan.coding;
  if (const PlayerError e = open_wave(); e != PlayerError::None) {
    file_.close();  // nothing can play it; the next open starts clean
    return e;
  }
  file_open_ = true;
  {
    std::lock_guard lock(channels_mutex_);
    channels_ = scan.channels;
    if (channel && channels_.contains(*channel))
      selected_ = *channel;
    else if (!channels_.empty())
      selected_ = channels_.numbers().front();
  }
  pending_sector_ = -1;  // the scan left the file where playing starts
  counter_ = 0;
  sectors_played_ = 0;
  if (env_.front_end) env_.front_end->seek_bar_position(0);
  display_.force_time();
  start_thread();
  return PlayerError::None;
}

PlayerError XaPlayer::open_wave() {
  const XaSubheader kept{.coding = coding_};
  const unsigned rate = sampling_rate(static_cast<Sampling>(sampling_.load()), kept.half_rate());
  const int channels = kept.stereo() ? 2 : 1;
  if (queue_.open(rate, channels) != platform::WaveResult::ok) return PlayerError::WaveOpenFailed;
  device_rate_ = rate;
  device_channels_ = channels;
  if (env_.front_end) env_.front_end->play_button_shows_pause(true);
  return PlayerError::None;
}

// Does nothing on a closed queue. While the player itself is closing, the front end is not told
// about the button.
void XaPlayer::close_wave() {
  if (!queue_.is_open()) return;
  queue_.close();
  if (!closing_ && env_.front_end) env_.front_end->play_button_shows_pause(false);
}

PlayerError XaPlayer::play_pause() {
  if (playing_) {
    stop_thread();
    return PlayerError::None;
  }
  if (!file_open_) return PlayerError::None;
  // Such a run has cleared playing_ but its thread is still joinable. Joining also ensures that
  // its close_wave is done before the queue is tested below.
  stop_thread();  // a run that ended by itself
  if (!queue_.is_open())
    if (const PlayerError e = open_wave(); e != PlayerError::None) return e;
  start_thread();
  return PlayerError::None;
}

void XaPlayer::stop() {
  stop_thread();
  if (env_.front_end) env_.front_end->seek_bar_position(0);
  counter_ = 0;
  display_.clear_and_draw_time(elapsed());
  display_.force_time();
  // Makes the next run seek to the first sector. A pause through play_pause leaves this alone, so
  // playing resumes where the file stands.
  pending_sector_ = 0;
}

// Only stores the number; the worker compares it with each audio sector it reads, so a running
// playback switches without restarting. The lock is needed because the worker can append to the
// list meanwhile.
bool XaPlayer::select_channel(std::size_t index) {
  std::lock_guard lock(channels_mutex_);
  if (index >= channels_.size()) return false;
  selected_ = channels_.numbers()[index];
  return true;
}

void XaPlayer::seek_drag(std::uint32_t position) {
  if (!file_open_) return;
  counter_ = position << file_.seek_shift();
  display_.refresh_time(elapsed());
  // Keeps post_position from pulling the thumb away from the user until seek_release. The file
  // itself is not moved during the drag.
  dragging_ = true;
}

void XaPlayer::seek_release(std::uint32_t position) {
  if (!file_open_) return;
  const std::uint32_t sector = position << file_.seek_shift();
  counter_ = sector;
  pending_sector_ = sector;
  dragging_ = false;
}

bool XaPlayer::click_view() {
  if (!playing_) return false;
  view_ = static_cast<int>(next_view(view()));
  settings_changed_ = true;
  return true;
}

// Takes effect the next time open_wave runs; a device already open keeps its rate.
void XaPlayer::set_sampling(Sampling sampling) {
  sampling_ = static_cast<int>(sampling);
  settings_changed_ = true;
}

void XaPlayer::close() {
  // Set before the join, so that the worker's last steps, close_wave included, see it.
  closing_ = true;
  stop_thread();
  file_open_ = false;
  file_.close();
  std::lock_guard lock(channels_mutex_);
  channels_ = ChannelList{};
}

void XaPlayer::start_thread() {
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();
  thread_active_ = true;
  playing_ = true;
  thread_ = std::thread([this] { run(); });
}

// The worker tests playing_ in its main loop and after every sleep step, so the join waits for the
// current step and for the device to close.
void XaPlayer::stop_thread() {
  playing_ = false;
  if (thread_.joinable()) thread_.join();
}

void XaPlayer::apply_pending_seek() {
  // Reads and clears in one step, so a seek stored just afterwards is kept for the next pass.
  const std::int64_t sector = pending_sector_.exchange(-1);
  if (sector < 0) return;
  file_.seek_sector(static_cast<std::uint64_t>(sector));
  // Set again here: the thread may have counted a sector since the window thread set it.
  counter_ = static_cast<std::uint32_t>(sector);
}

void XaPlayer::post_position() {
  if (dragging_ || closing_ || !env_.front_end) return;
  env_.front_end->seek_bar_position(counter_.load() >> file_.seek_shift());
}

// Called for each audio sector read; append refuses known channels and a full list, so the front
// end hears of a channel once. It is told after the lock is released.
void XaPlayer::note_new_channel(std::uint8_t channel) {
  std::size_t index = 0;
  {
    std::lock_guard lock(channels_mutex_);
    if (!channels_.append(channel)) return;
    index = channels_.size() - 1;
  }
  if (env_.front_end) env_.front_end->channel_added(index, channel);
}

void XaPlayer::draw_current_view() {
  // The buffer after the write index, where the device plays (as the views take it).
  const int index = (queue_.write_index() + view_advance_ + 1) % kBuffers;
  // While the queue plays out, finished buffers are not refilled; those marked silenced are shown
  // as zeros in place of their old samples.
  const std::span<const std::int16_t> live = queue_.buffer_samples(index);
  const std::span<const std::int16_t, kBufferValues> values =
      silenced_[static_cast<std::size_t>(index)]
          ? std::span<const std::int16_t, kBufferValues>(kSilence)
          : std::span<const std::int16_t, kBufferValues>(live.data(), kBufferValues);
  const ViewSamples samples{values, device_channels_ == 2,
                            static_cast<std::uint32_t>(queue_.position() - position_at_last_sector_)};
  display_.draw_view(view(), samples, elapsed());
}

void XaPlayer::run() {
  std::uint32_t played = 0;
  bool rewound = false;  // this run went back to the first sector after finding the end
  view_advance_ = 0;
  silenced_ = {};
  std::array<std::uint8_t, kBodySize> body;
  while (playing_) {
    if (pending_sector_.load() >= 0) {
      apply_pending_seek();
      rewound = false;
    }
    SectorHead head;
    // A head without the sync pattern counts as the end of the file, just like a failed read.
    bool ended = !file_.read_head(head) || !head.has_sync();
    if (!ended) {
      if (head.is_movie()) {
        file_.skip_body();
      } else if (head.is_audio()) {
        if (!file_.read_body(body)) {
          ended = true;  // a sector cut short by the end of the file
        } else {
          const XaSubheader sub = head.subheader();
          // With no channel selected, selected_ is -1, which matches no channel number.
          if (sub.channel == selected_.load()) {
            queue_.queue_sector(
                std::span<const std::uint8_t, xa::kSoundGroupsSize>(body.data(), xa::kSoundGroupsSize));
            ++sectors_played_;
            post_position();
            ++played;
          }
          note_new_channel(sub.channel);
        }
      } else {
        file_.skip_body();
      }
    }
    if (ended) {
      // Counts this run only: once something was queued, the end of the file finishes the run.
      // With nothing played, as when starting at the end, the file is read once more from its
      // first sector.
      if (played > 0) {
        play_out();
        break;
      }
      // Nothing was played from the first sector to the end: stop rather than read the
      // file round and round.
      if (rewound) break;
      if (env_.front_end) env_.front_end->seek_bar_position(0);
      counter_ = 0;
      display_.force_time();
      file_.seek_sector(0);
      rewound = true;
      continue;
    }
    // Movie sectors and other channels count too, which keeps the counter equal to the file
    // position for the seek bar.
    ++counter_;
    position_at_last_sector_ = queue_.position();
    bool stopped = false;
    // Holds back the next read until a buffer is free; the views are animated during this wait.
    while (queue_.queued() >= kBuffers) {
      env_.sleep_step();
      draw_current_view();
      if (!playing_) {
        stopped = true;
        break;
      }
    }
    if (stopped) break;
  }
  close_wave();
  playing_ = false;
  thread_active_ = false;
  if (close_at_end_ && env_.front_end) env_.front_end->close_requested();
}

// Lets the queued buffers finish after the last sector, moving the view one buffer on each time
// the queue length is seen to change. Returns early when playing_ is cleared.
void XaPlayer::play_out() {
  // With a partly filled queue the first pass already counts as a change: passes seeing 3, 2, 1
  // and 0 queued give four steps. A full queue has to shrink first.
  int remembered = queue_.queued() == kBuffers ? kBuffers : 0;
  for (;;) {
    env_.sleep_step();
    draw_current_view();
    if (!playing_) return;
    const int queued = queue_.queued();
    if (queued != remembered) {
      ++counter_;
      // The buffer at the write index has been played: it turns silent and the view moves on.
      silenced_[static_cast<std::size_t>((queue_.write_index() + view_advance_) % kBuffers)] = true;
      // Raised only after silenced_ was marked, since the index there uses the old value.
      ++view_advance_;
      post_position();
      position_at_last_sector_ = queue_.position();
    }
    remembered = queued;
    if (queued <= 0) return;
  }
}

}  // namespace psx::lunaud
