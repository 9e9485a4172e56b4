// Reelix's reader of one movie: recognises the kind of source a path is, probes picture
// size, sound format, frame count and rate, then hands out one compressed frame at a time
// while it queues the audio sectors it passes, which it decodes to PCM on request.
//
// Kinds (by the name part of the path, compared case-sensitively, then by content), each
// read by its own reader (source_reader.h):
// - "FF8DISC1.IMG" .. "FF8DISC4.IMG": a disc image of 2048-byte sectors; start and end
//   are the movie's first sector and its length in sectors.
// - "ACE.SPB": an archive read as raw sectors through the CD file; start and end given.
// - a file beginning with "RIFF": 2352-byte sectors after a 44-byte header;
// - any other path: the same file looked up on the disc in the selected drive.
//   For the last two, start 0 means "find the first video sector", end 0 "to the end".
//
// Sector kinds read through a ring of 27 sectors; audio sectors wait in a queue of 32, of
// which the oldest is dropped when a 33rd arrives undecoded. Not thread-safe: the playback
// engine uses it from its timer thread only while playing, and from the user-interface
// thread only while not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/avi/avi_format.h"
#include "reelix/engine/cd_file.h"
#include "reelix/engine/source_reader.h"

namespace psx::reelix {

// The text the user sees for an out-of-memory open (the only failure shown).
inline constexpr const char* kMemoryMessage = "ﾒﾓﾘが確保出来ません";

class MovieSource {
 public:
  static constexpr std::size_t kAudioSlots = AudioQueue::kSlots;
  static constexpr std::uint32_t kNoSector = FrameLog::kNoSector;  // frame table: not seen yet
  static constexpr int kDefaultFrameRate = reelix::kDefaultFrameRate;

  using Options = ReaderOptions;

  MovieSource();
  explicit MovieSource(Options options);
  MovieSource(const MovieSource&) = delete;
  MovieSource& operator=(const MovieSource&) = delete;
  ~MovieSource();

  // Recognises, probes, allocates and performs start(). On failure everything is released.
  SourceError open(const std::string& path, std::uint32_t start, std::uint32_t end);
  void close();
  bool is_open() const { return reader_ != nullptr; }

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
  SourceKind kind() const { return reader_ ? reader_->kind() : SourceKind::kNone; }
  const platform::BitmapInfoHeader& picture_header() const { return facts().picture; }
  // PCM, 16 bits; bytes per second = rate x channels x 2, block align = channels x 2.
  const platform::WaveFormatEx& wave_format() const { return facts().wave; }
  bool has_audio() const { return facts().has_audio; }
  // 8064, 11760 for a disc image, 0 without audio.
  std::size_t audio_buffer_size() const { return reader_ ? reader_->audio_buffer_size() : 0; }
  std::uint32_t frame_count() const { return facts().frame_count; }  // 0: unknown
  int frame_rate() const { return facts().frame_rate; }
  int rate_divisor() const { return facts().rate_divisor; }

  std::uint32_t start_sector() const { return facts().start; }
  std::uint32_t end_sector() const { return facts().end; }
  std::uint32_t audio_interval() const { return facts().audio_interval; }
  std::uint32_t audio_sector_count() const { return facts().audio_sector_count; }
  std::uint32_t frames_read() const { return frames_.read(); }
  // The recorded first sector of a frame, kNoSector when not seen (or outside the table).
  std::uint32_t frame_start_sector(std::uint32_t frame) const { return frames_.start_of(frame); }
  std::size_t audio_sectors_waiting() const { return audio_.waiting(); }

 private:
  const MovieFacts& facts() const;

  Options options_;
  std::string path_;
  std::unique_ptr<SourceReader> reader_;  // null while closed
  FrameLog frames_;
  AudioQueue audio_;
};

// The rate estimate from a frame's sector count when the sound gives none:
// 60 / trunc(60 / (150 / c) + 0.5), and 15 where that divides by zero (c of 0 or 1).
int frame_rate_from_sectors(int sectors_per_frame);

}  // namespace psx::reelix
