// AVI files: RIFF 'AVI ' with avih, one strl per stream (strh, strf, strn), a movi list of
// ##dc / ##wb chunks and an idx1 index with key-frame flags. Once the first RIFF list
// reaches the size limit (1 GiB), the file goes on in RIFF 'AVIX' lists (OpenDML): every
// stream gets an indx super index and each RIFF list ix## standard indexes, and the header
// gains odml/dmlh. Space for these is reserved at the start as JUNK, so a file that never
// reaches the limit stays plain AVI 1.0.
//
// Streams are written at sample positions, as the converters call it: the position must
// not be before the end of what the stream holds; a gap is filled (empty frames for video,
// zero bytes for audio). The length fields of the file count what was written; the length
// in AviStreamInfo is only a hint and never reaches the file. close() (or the destructor)
// completes the file whenever it is called, so a conversion stopped halfway leaves a valid
// file with what it wrote. Header fields are patched at close.
//
// Chunks of sizes known in advance can have their data put in place by other threads:
// plan() tells where each chunk's data goes, write_at() puts bytes there from any thread,
// and write_placed() records the chunk, in order, as write() would have written it.
//
// One thread at a time, write_at() aside; the writer owns its file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/avi_format.h"
#include "platform/avi/file_sink.h"

namespace psx::platform {

enum class AviResult {
  ok,
  file_open,          // the file cannot be created
  io_error,           // a write to the file failed (disk full, ...); the file is unusable
  invalid_argument,   // a field or size that no AVI file can hold
  bad_stream,         // no stream with that number
  bad_format,         // a stream without a format, or a format that does not fit its type
  bad_position,       // a write before the end of the stream, or an absurd gap
  wrong_state,        // streams and formats are fixed once the first sample is written
  too_large,          // a chunk or a file beyond what the indexes can address
  compressor_failed,  // the video compressor refused the input or a frame
  closed,
};

const char* to_string(AviResult result);

struct AviRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The stream information a caller gives when it creates a stream.
struct AviStreamInfo {
  FourCC type;     // "vids", "auds"
  FourCC handler;  // the compressor's code for video ("DIB " for full frames)
  std::uint32_t flags = 0;
  std::uint32_t capabilities = 0;  // not stored in the file
  std::uint16_t priority = 0;
  std::uint16_t language = 0;
  std::uint32_t scale = 1;  // rate / scale is samples per second
  std::uint32_t rate = 0;
  std::uint32_t start = 0;
  std::uint32_t length = 0;  // a hint only; see the file comment
  std::uint32_t initial_frames = 0;
  std::uint32_t suggested_buffer_size = 0;  // raised to the largest chunk written
  std::uint32_t quality = 0;
  std::uint32_t sample_size = 0;  // 0: one chunk per sample (video); else bytes per sample
  AviRect frame;
  std::uint32_t edit_count = 0;           // not stored in the file
  std::uint32_t format_change_count = 0;  // not stored in the file
  std::string name;                       // the strn chunk
};

struct AviWriterOptions {
  // A RIFF list is closed before it would grow past this many bytes.
  std::uint64_t riff_limit = std::uint64_t{1} << 30;
  std::size_t buffer_bytes = std::size_t{1} << 20;
  // Limits of riff_limit, so that every size and index offset fits its 32-bit field.
  static constexpr std::uint64_t kMinRiffLimit = 64 * 1024;
  static constexpr std::uint64_t kMaxRiffLimit = std::uint64_t{1} << 31;
};

// A chunk to come, for plan().
struct PlannedChunk {
  int stream = 0;
  std::size_t bytes = 0;
};

struct AviPlan {
  std::vector<std::uint64_t> data_at;  // file position of each planned chunk's data
  std::uint64_t end = 0;               // of the file after the last chunk and its indexes
};

class AviWriter {
 public:
  struct CreateResult {
    AviResult result = AviResult::file_open;
    std::unique_ptr<AviWriter> writer;  // set exactly when result is ok
  };
  static CreateResult create(const std::filesystem::path& path, const AviWriterOptions& options = {});

  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Streams are numbered from 0 in the order they are created.
  AviResult create_stream(const AviStreamInfo& info, int& stream);
  // A BITMAPINFOHEADER (and what follows it) for video, a WAVEFORMATEX for audio.
  AviResult set_format(int stream, std::span<const std::byte> format);
  // Video (sample size 0): one frame, samples = 1, data may be empty (a dropped frame).
  // Otherwise: samples = data bytes / sample size.
  AviResult write(int stream, std::uint64_t start, std::uint32_t samples, std::span<const std::byte> data,
                  bool key_frame);
  // Where the data of each chunk would go, written in this order after what is written so
  // far without gaps (streams and formats complete). Chunks of a sampled stream hold at
  // least one sample.
  AviPlan plan(std::span<const PlannedChunk> chunks) const;
  // Sets disk space aside for a file that reaches `end`, so placed data lands in blocks
  // already allocated; a hint only.
  void reserve(std::uint64_t end) { file_.reserve(end); }
  // Puts the data of a planned chunk in place. Safe from any thread while the writer works,
  // until close(). Returns io_error when the write failed.
  AviResult write_at(std::uint64_t position, std::span<const std::byte> data) const;
  // write() for a chunk of `size` bytes whose data write_at() puts at `placed_at`, which
  // must be the position plan() gave it (bad_position otherwise).
  AviResult write_placed(int stream, std::uint64_t start, std::uint32_t samples, std::uint64_t placed_at,
                         std::size_t size, bool key_frame);
  // Completes the file. Later calls of anything answer `closed`; close itself answers
  // what the first close answered.
  AviResult close();

  int stream_count() const { return static_cast<int>(streams_.size()); }
  std::uint64_t length(int stream) const;  // samples written, gaps included
  bool is_open_dml() const { return riff_.number > 0; }

 private:
  struct SuperIndexEntry {
    std::uint64_t offset;
    std::uint32_t size;
    std::uint32_t duration;
  };
  struct Stream {
    AviStreamInfo info;
    std::vector<std::byte> format;
    bool has_format = false;
    FourCC chunk_id;
    std::uint64_t length = 0;
    std::uint64_t length_in_first_riff = 0;
    std::uint32_t largest_chunk = 0;
    std::uint64_t riff_duration = 0;  // samples of this stream in the current RIFF list
    std::vector<SuperIndexEntry> super_index;
  };
  // The RIFF list in progress, as far as where the next chunks go depends on it.
  struct RiffProgress {
    std::uint32_t number = 0;  // 0: the RIFF 'AVI ' list; then each 'AVIX'
    std::uint64_t start = 0;
    std::uint64_t entries = 0;          // chunks in it
    std::vector<std::uint64_t> chunks;  // of each stream
    // The indexes that end the list, counting one more chunk of `stream` (-1: none).
    std::uint64_t index_bytes(int stream) const;
    // Whether a chunk of `bytes` at `position` would take the list past `limit`.
    bool full_with(std::uint64_t position, int stream, std::size_t bytes, std::uint64_t limit) const;
    void add(int stream);
    void begin_next(std::uint64_t at);
  };
  // Chunk data: bytes to write, or the size of bytes placed at `placed_at` by write_at().
  struct ChunkData {
    std::span<const std::byte> bytes = {};
    std::size_t placed_size = 0;
    std::uint64_t placed_at = 0;
    bool placed = false;
    std::size_t size() const { return placed ? placed_size : bytes.size(); }
  };
  struct ChunkEntry {
    std::uint32_t stream;
    bool key_frame;
    std::uint64_t position;  // of the chunk header
    std::uint32_t size;      // of the data, without padding
  };

  explicit AviWriter(const AviWriterOptions& options) : options_(options) {}

  AviResult check_stream(int stream) const;
  AviResult begin_data(bool even_without_formats);
  void begin_movi(FourCC riff_form);
  AviResult write_chunk(int stream, std::uint64_t start, std::uint32_t samples, const ChunkData& data,
                        bool key_frame);
  AviResult append_chunk(int stream, const ChunkData& data, bool key_frame, std::uint64_t samples);
  AviResult fill_gap(int stream, std::uint64_t samples);
  AviResult next_riff();
  void write_standard_indexes();
  void write_idx1();
  void end_riff(bool with_standard_indexes);
  std::vector<std::byte> build_header() const;
  AviResult io_result();

  AviWriterOptions options_;
  FileSink file_;
  std::vector<Stream> streams_;
  std::vector<ChunkEntry> riff_entries_;  // the chunks of the current RIFF list
  bool header_written_ = false;
  bool closed_ = false;
  AviResult close_result_ = AviResult::ok;
  RiffProgress riff_;
  std::uint64_t movi_start_ = 0;  // of the current movi LIST header
  std::uint64_t first_riff_size_ = 0;
};

}  // namespace psx::platform
