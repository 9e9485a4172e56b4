// The readers behind MovieSource, one per kind of source: what each learns when it opens
// (MovieFacts), how it rewinds, hands out a frame, finds a frame for a seek and decodes the
// sound it queued. MovieSource owns the reader together with what all kinds share: the
// frame log and the audio queue. Same thread rules as MovieSource (one thread at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formats/sector.h"
#include "formats/xa_adpcm.h"
#include "platform/avi/avi_format.h"
#include "reelix/engine/cd_file.h"

namespace psx::reelix {

enum class SourceKind { kNone, kRiffFile, kRawCdFile, kSpbArchive, kDiscImage };

enum class SourceError {
  kNone,
  kCannotOpen,      // the file cannot be opened, nor found on the disc
  kReadFailed,      // a sector the probe needs cannot be read
  kNoVideoSector,   // none among the first 32 sectors
  kNotAudioSector,  // the first sector after the first video sector that is not video
  kOutOfMemory,     // "ﾒﾓﾘが確保出来ません"
};

inline constexpr int kDefaultFrameRate = 15;  // when the sectors give no usable estimate

// The movie's picture as the view and the exports are told it: W x H, 32 bits per pixel,
// image size W x H x 4.
platform::BitmapInfoHeader picture_header_for(std::int32_t width, std::int32_t height);

// What a reader learns about its movie when it opens.
struct MovieFacts {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // exclusive; for a disc image the length
  platform::BitmapInfoHeader picture;
  platform::WaveFormatEx wave;  // PCM, 16 bits
  bool has_audio = false;
  std::uint32_t audio_interval = 16;
  std::uint32_t audio_sector_count = 0;
  std::uint32_t frame_count = 0;  // 0: unknown
  int frame_rate = kDefaultFrameRate;
  int rate_divisor = 1;

  // Sectors per audio sector from the byte rate, and the audio sectors between start and end.
  void set_audio_interval();
};

// The frames handed out since the last start or seek, and the first sector of each.
class FrameLog {
 public:
  static constexpr std::uint32_t kNoSector = 0xFFFFFFFF;  // not seen yet
  static constexpr std::size_t kUnknownCountEntries = 65536;
  // More frames than any movie has; a table is never larger.
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 20;

  // One entry per frame (kUnknownCountEntries when the count is 0). Throws std::bad_alloc.
  void allocate(std::uint32_t frame_count);
  void release();
  void set_read(std::uint32_t frames) { read_ = frames; }
  // The frame being handed out began at `sector`.
  void record(std::uint64_t sector);
  // A frame handed out whose first sector is not kept.
  void count() { ++read_; }
  std::uint32_t read() const { return read_; }
  std::uint32_t start_of(std::uint32_t frame) const {
    return frame < table_.size() ? table_[frame] : kNoSector;
  }

 private:
  std::vector<std::uint32_t> table_;
  std::uint32_t read_ = 0;
};

// Audio sectors waiting to be decoded, with the ADPCM histories they continue. When a
// sector arrives while all slots wait, the oldest is lost, not replayed.
class AudioQueue {
 public:
  static constexpr std::size_t kSlots = 32;

  void allocate() { slots_.assign(kSlots, RawSector{}); }  // throws std::bad_alloc
  void release() {
    slots_ = {};
    reset();
  }
  // The first `size` bytes of a sector image; ignored while nothing is allocated.
  void push(const std::uint8_t* image, std::size_t size);
  std::size_t waiting() const { return written_ - decoded_; }
  // The oldest waiting sector (waiting() must be above 0).
  const RawSector& take() { return slots_[decoded_++ % kSlots]; }
  // Empty, and the histories back to 0.
  void reset();
  xa::DecoderState& adpcm() { return adpcm_; }

 private:
  std::vector<RawSector> slots_;
  std::size_t written_ = 0;
  std::size_t decoded_ = 0;
  xa::DecoderState adpcm_;
};

class SourceReader {
 public:
  virtual ~SourceReader() = default;
  virtual SourceKind kind() const = 0;
  const MovieFacts& facts() const { return facts_; }

  // The reader's buffers, once the probe succeeded. Throws std::bad_alloc.
  virtual void allocate() {}
  // Back to the start sector; returns the next sector number.
  virtual std::uint64_t rewind() = 0;
  // The next frame into `buffer` (its size, 0 for none); the sound met on the way is queued.
  virtual std::size_t read_frame(std::span<std::uint8_t> buffer, FrameLog& frames, AudioQueue& audio) = 0;
  // Positions so that the next read_frame gives frame `frame`; false when it cannot.
  virtual bool position_at(std::uint32_t frame, const FrameLog& frames) = 0;
  // Bytes one decode_audio yields; 0 without sound.
  virtual std::size_t audio_buffer_size() const = 0;
  // The next queued sound as 16-bit PCM; bytes written, 0 when too little is waiting.
  virtual std::size_t decode_audio(AudioQueue& audio, std::span<std::uint8_t> out) = 0;
  // Forwarded to the CD file when the reader reads through one.
  virtual void raw_block_size(bool on) { (void)on; }

 protected:
  MovieFacts facts_;
};

struct ReaderOpen {
  SourceError error = SourceError::kCannotOpen;
  std::unique_ptr<SourceReader> reader;  // set when error is kNone
};

struct ReaderOptions {
  CdFileFactory cd_files;          // null: raw CD reading unavailable
  bool accelerated_audio = false;  // stereo sound by the accelerated decoder (mmx)
};

// The reader for `path`: by its name part (case-sensitive) the archive or a disc image,
// otherwise a RIFF file or the same path on the disc.
ReaderOpen open_source_reader(const std::string& path, std::uint32_t start, std::uint32_t end,
                              const ReaderOptions& options);

// One per kind (the RIFF file and the raw CD file share one: they differ only in where
// their sectors come from).
ReaderOpen open_xa_sector_reader(const std::string& path, std::uint32_t start, std::uint32_t end,
                                 const ReaderOptions& options);
ReaderOpen open_spb_archive_reader(const std::string& path, std::uint32_t start, std::uint32_t end,
                                   const ReaderOptions& options);
ReaderOpen open_disc_image_reader(const std::string& path, std::uint32_t start, std::uint32_t length);

// --- helpers the readers share
inline std::uint8_t submode_of(const RawSector& s) { return s.bytes[kSubheaderOffset + 2]; }
// Picture sizes above 640 x 480 are taken as unknown.
std::uint16_t capped_width(std::uint16_t width);
std::uint16_t capped_height(std::uint16_t height);
// Seconds of sound in `sectors` audio sectors of the given format.
double audio_seconds(std::uint32_t sectors, const platform::WaveFormatEx& wave);
// trunc(frames / seconds + 0.5); infinite when there is no sound to divide by.
double rate_from_duration(std::uint32_t frames, double seconds);
// Samples as little-endian bytes.
void put_pcm(std::span<const std::int16_t> samples, std::uint8_t* out);

}  // namespace psx::reelix
