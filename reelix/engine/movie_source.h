// Reelix's reader of one movie: recognises the kind of source a path is, probes picture
// size, sound format, frame count and rate, then hands out one compressed frame at a time
// while it queues the audio sectors it passes, which it decodes to PCM on request.
//
// Kinds (by the name part of the path, compared case-sensitively, then by content):
// - "FF8DISC1.IMG" .. "FF8DISC4.IMG": a disc image of 2048-byte sectors; start and end
//   are the movie's first sector and its length in sectors.
// - "ACE.SPB": an archive read as raw sectors through the CD file; start and end given.
// - a file beginning with "RIFF": 2352-byte sectors after a 44-byte header;
// - any other path: the same file looked up on the disc in the selected drive.
//   For the last two, start 0 means "find the first video sector", end 0 "to the end".
//
// Reading goes through a ring of 27 sectors; audio sectors wait in a queue of 32, of which
// the oldest is dropped when a 33rd arrives undecoded. Not thread-safe: the playback
// engine uses it from its timer thread only while playing, and from the user-interface
// thread only while not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formats/frame_assembly.h"
#include "formats/sector.h"
#include "formats/xa_adpcm.h"
#include "reelix/engine/cd_file.h"
#include "reelix/engine/plain_file.h"
#include "reelix/engine/sector_store.h"
#include "platform/avi/avi_format.h"

namespace psx::reelix {

enum class SourceKind { kNone, kRiffFile, kRawCdFile, kSpbArchive, kDiscImage };

enum class SourceError {
  kNone,
  kCannotOpen,       // the file cannot be opened, nor found on the disc
  kReadFailed,       // a sector the probe needs cannot be read
  kNoVideoSector,    // none among the first 32 sectors
  kNotAudioSector,   // the first sector after the first video sector that is not video
  kOutOfMemory,      // "ﾒﾓﾘが確保出来ません"
};

// The movie's picture as the view and the exports are told it: W x H, 32 bits per pixel,
// image size W x H x 4.
platform::BitmapInfoHeader picture_header_for(std::int32_t width, std::int32_t height);

// The text the user sees for an out-of-memory open (the only failure shown).
inline constexpr const char* kMemoryMessage = "ﾒﾓﾘが確保出来ません";

class MovieSource {
 public:
  static constexpr std::size_t kRingSlots = 27;
  static constexpr std::size_t kAudioSlots = 32;
  static constexpr std::uint32_t kNoSector = 0xFFFFFFFF;  // frame table: not seen yet
  static constexpr std::size_t kUnknownCountTableSize = 65536;
  // More frames than any movie has; a frame table is never larger.
  static constexpr std::size_t kMaxTableSize = std::size_t{1} << 20;
  static constexpr std::size_t kMaxDiscImageGroup = 30;  // sectors after a group's first
  static constexpr std::size_t kDiscImagePayload = 2040;
  static constexpr int kDefaultFrameRate = 15;  // when the sectors give no usable estimate

  struct Options {
    CdFileFactory cd_files;          // null: raw CD reading unavailable
    bool accelerated_audio = false;  // stereo sound by the accelerated decoder (mmx)
  };

  MovieSource();
  explicit MovieSource(Options options);
  MovieSource(const MovieSource&) = delete;
  MovieSource& operator=(const MovieSource&) = delete;
  ~MovieSource();

  // Recognises, probes, allocates and performs start(). On failure everything is released.
  SourceError open(const std::string& path, std::uint32_t start, std::uint32_t end);
  void close();
  bool is_open() const { return open_; }

  // Rewinds to the start sector; returns the next sector number.
  std::uint64_t start();
  // The next frame into `buffer`; returns its size, 0 for no frame (end, or a frame that
  // breaks the assembly rules or would not fit the buffer).
  std::size_t read_frame(std::span<std::uint8_t> buffer);
  // The next queued audio sector (disc image: sector pair) as 16-bit PCM; returns the
  // bytes written, 0 when none is waiting or `out` is smaller than audio_buffer_size().
  std::size_t decode_audio(std::span<std::uint8_t> out);
  // Positions at frame `frame` and reads it into `buffer`; returns its size. Without a
  // frame count (or when the search cannot find the frame) it reads from the start.
  std::size_t seek(std::uint32_t frame, std::span<std::uint8_t> buffer);
  // Forwarded to the CD file when the source reads through one.
  void raw_block_size(bool on);

  const std::string& path() const { return path_; }
  SourceKind kind() const { return kind_; }
  const platform::BitmapInfoHeader& picture_header() const { return picture_; }
  // PCM, 16 bits; bytes per second = rate x channels x 2, block align = channels x 2.
  const platform::WaveFormatEx& wave_format() const { return wave_; }
  bool has_audio() const { return has_audio_; }
  // 8064, 11760 for a disc image, 0 without audio.
  std::size_t audio_buffer_size() const;
  std::uint32_t frame_count() const { return frame_count_; }  // 0: unknown
  int frame_rate() const { return frame_rate_; }
  int rate_divisor() const { return rate_divisor_; }

  std::uint32_t start_sector() const { return start_; }
  std::uint32_t end_sector() const { return end_; }
  std::uint32_t audio_interval() const { return audio_interval_; }
  std::uint32_t audio_sector_count() const { return audio_sector_count_; }
  std::uint32_t frames_read() const { return frames_read_; }
  // The recorded first sector of a frame, kNoSector when not seen (or outside the table).
  std::uint32_t frame_start_sector(std::uint32_t frame) const;
  std::size_t audio_sectors_waiting() const { return audio_written_ - audio_decoded_; }

 private:
  class RingCursor;
  class AudioQueueSink;

  SourceError open_sector_file(const std::string& path, std::uint32_t start, std::uint32_t end);
  SourceError open_spb(const std::string& path, std::uint32_t start, std::uint32_t end);
  SourceError open_disc_image(const std::string& path, std::uint32_t start, std::uint32_t length);
  SourceError allocate();
  void take_audio_format(const RawSector& audio);
  void set_audio_interval();
  bool read_sector(std::uint64_t index, RawSector& out);

  bool refill_ring();
  void load_ring_at(std::uint64_t sector);
  const RawSector* current_sector();
  void step_sector();
  std::uint64_t current_position() const { return next_ - ring_ready_; }
  void queue_audio(const std::uint8_t* image);
  void reset_audio();
  void record_frame_start(std::uint64_t sector);

  std::size_t read_frame_spb(std::span<std::uint8_t> buffer);
  std::size_t read_frame_disc_image(std::span<std::uint8_t> buffer);
  bool search_frame(std::uint32_t frame);

  Options options_;
  std::string path_;
  SourceKind kind_ = SourceKind::kNone;
  bool open_ = false;
  SectorStore sectors_;  // the sector kinds
  PlainFile image_;      // a disc image

  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;  // exclusive; for a disc image the length
  std::uint64_t next_ = 0;
  std::vector<RawSector> ring_;
  std::size_t ring_ready_ = 0;  // slots not yet consumed, at the end of the ring
  bool ring_dry_ = false;       // a short read ended the source
  std::vector<std::uint8_t> group_;  // a disc image's frame group
  std::uint64_t disc_position_ = 0;  // disc image: next 2048-byte sector

  MovieIdentity movie_;
  std::uint8_t audio_channel_ = 0;
  std::uint8_t audio_file_ = 0;
  platform::BitmapInfoHeader picture_;
  platform::WaveFormatEx wave_;
  bool has_audio_ = false;
  std::uint32_t audio_interval_ = 16;
  std::uint32_t audio_sector_count_ = 0;
  std::uint32_t frame_count_ = 0;
  int frame_rate_ = kDefaultFrameRate;
  int rate_divisor_ = 1;

  std::vector<std::uint32_t> frame_table_;
  std::uint32_t frames_read_ = 0;
  std::vector<RawSector> audio_queue_;
  std::size_t audio_written_ = 0;
  std::size_t audio_decoded_ = 0;
  xa::DecoderState adpcm_;
};

// The rate estimate from a frame's sector count when the sound gives none:
// 60 / trunc(60 / (150 / c) + 0.5), and 15 where that divides by zero (c of 0 or 1).
int frame_rate_from_sectors(int sectors_per_frame);

}  // namespace psx::reelix
