/*
 * Writes an AVI file front to back, then goes back to fill in sizes and the header. Streams and
 * their formats come first; the first write emits a provisional header and opens the movi list,
 * which fixes both. Each accepted chunk goes through write_chunk() for checks and gap filling,
 * then append_chunk(), which notes it in riff_entries_ and riff_. These two feed the indexes when
 * a RIFF list ends, either because the next chunk would not fit or in close(). plan() runs the
 * same RiffProgress arithmetic on a copy, so its positions match what append_chunk() later
 * reaches.
 */
#include "platform/avi/avi_writer.h"

#include <algorithm>
#include <limits>

#include "formats/byte_order.h"

namespace psx::platform {

namespace {

constexpr std::uint32_t kAvihSize = 56;
constexpr std::uint32_t kStrhSize = 56;
constexpr std::uint32_t kSuperIndexEntries = 256;  // 256 RIFF lists of 1 GiB: far beyond any movie
// 24 bytes of fixed fields plus 256 entries of 16 bytes make 4120. build_header() uses this size
// for the indx chunk and for the JUNK chunk that holds its place.
constexpr std::uint32_t kSuperIndexSize = 24 + 16 * kSuperIndexEntries;
constexpr std::uint32_t kDmlhSize = 248;
constexpr std::uint32_t kOdmlListSize = 4 + 8 + kDmlhSize;  // 'odml' + the dmlh chunk
constexpr std::uint32_t kStdIndexHeaderSize = 24;
constexpr std::uint32_t kListHeaderSize = 12;  // 'LIST' or 'RIFF', size, form

constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAvifIsInterleaved = 0x100;
constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint32_t kStdIndexDeltaFrame = 0x80000000u;
constexpr std::uint8_t kIndexOfIndexes = 0;
constexpr std::uint8_t kIndexOfChunks = 1;

constexpr std::size_t kMaxChunkBytes = 0x7FFF0000;  // keeps every RIFF size in 32 bits
// Counted in frames: fill_gap() writes one empty chunk for each missing frame, so this also bounds
// the number of index entries a single call can add.
constexpr std::uint64_t kMaxVideoGap = 1 << 20;
constexpr std::uint64_t kMaxAudioGapBytes = std::uint64_t{1} << 28;
constexpr std::size_t kGapChunkBytes = 64 * 1024;

constexpr FourCC kVids{"vids"};
constexpr FourCC kAuds{"auds"};
constexpr FourCC kTxts{"txts"};

// Saturates instead of wrapping, so a count past 32 bits is stored as 0xFFFFFFFF and not as a
// small wrong number.
std::uint32_t clamp32(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// Limits to the signed 16-bit range, then keeps the bit pattern: 40000 becomes 32767 and -1
// becomes 0xFFFF.
std::uint16_t clamp_coordinate(std::int32_t v) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767)));
}

// Appends little-endian fields to a byte vector; sizes of lists are filled in afterwards.
class ByteBuilder {
 public:
  // Keeps a reference, so the vector must outlive the builder. Several fields are written at the
  // tail after a resize, and no pointer into the vector may be kept across calls.
  explicit ByteBuilder(std::vector<std::byte>& out) : out_(out) {}
  void fourcc(FourCC f) { u32(f.value()); }
  void u8(std::uint8_t v) { out_.push_back(static_cast<std::byte>(v)); }
  void u16(std::uint16_t v) {
    out_.resize(out_.size() + 2);
    write_le16(out_.data() + out_.size() - 2, v);
  }
  void u32(std::uint32_t v) {
    out_.resize(out_.size() + 4);
    write_le32(out_.data() + out_.size() - 4, v);
  }
  void u64(std::uint64_t v) {
    out_.resize(out_.size() + 8);
    write_le64(out_.data() + out_.size() - 8, v);
  }
  void bytes(std::span<const std::byte> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void zeros(std::size_t n) { out_.resize(out_.size() + n); }
  // Parity is that of the whole vector, which equals file parity only because the vectors built
  // here land at even file positions.
  void pad_even() {
    if (out_.size() % 2 != 0) u8(0);
  }
  // Starts a chunk or list; returns where its size goes.
  std::size_t begin(FourCC id) {
    fourcc(id);
    const std::size_t at = out_.size();
    u32(0);
    return at;
  }
  // Takes the value begin() returned. The size leaves out the id, the size field and the pad byte:
  // three bytes of content store 3 and are followed by one zero. Inner chunks must be ended before
  // the list around them, whose size does include their padding.
  void end(std::size_t size_at) {
    write_le32(out_.data() + size_at, static_cast<std::uint32_t>(out_.size() - size_at - 4));
    pad_even();
  }
  std::size_t size() const { return out_.size(); }

 private:
  std::vector<std::byte>& out_;
};

// "00dc", "01wb": the stream number in two digits, then the kind of data.
FourCC chunk_id(int stream, FourCC type) {
  // A type other than audio or text gets the video suffix. Stream 12 of type "auds" becomes
  // "12wb"; two digits are enough because create_stream() stops at 100 streams.
  const char* suffix = type == kAuds ? "wb" : type == kTxts ? "tx" : "dc";
  return FourCC::from_chars(static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10),
                            suffix[0], suffix[1]);
}

// "ix00": the standard index of stream 0.
FourCC index_id(int stream) {
  return FourCC::from_chars('i', 'x', static_cast<char>('0' + stream / 10),
                            static_cast<char>('0' + stream % 10));
}

}  // namespace

const char* to_string(AviResult result) {
  switch (result) {
    case AviResult::ok: return "ok";
    case AviResult::file_open: return "the AVI file cannot be created";
    case AviResult::io_error: return "writing the AVI file failed";
    case AviResult::invalid_argument: return "invalid AVI stream information or sample size";
    case AviResult::bad_stream: return "no such AVI stream";
    case AviResult::bad_format: return "missing or unusable AVI stream format";
    case AviResult::bad_position: return "AVI write before the end of the stream";
    case AviResult::wrong_state: return "AVI streams are fixed once writing has begun";
    case AviResult::too_large: return "AVI chunk or file too large";
    case AviResult::compressor_failed: return "the video compressor failed";
    case AviResult::closed: return "the AVI file is closed";
  }
  return "unknown AVI result";
}

AviWriter::CreateResult AviWriter::create(const std::filesystem::path& path,
                                          const AviWriterOptions& options) {
  CreateResult created;
  // Checked before the file is opened, so refused options do not touch the path.
  if (options.riff_limit < AviWriterOptions::kMinRiffLimit ||
      options.riff_limit > AviWriterOptions::kMaxRiffLimit || options.buffer_bytes == 0) {
    created.result = AviResult::invalid_argument;
    return created;
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<AviWriter> writer(new AviWriter(options));
  if (!writer->file_.open(path, options.buffer_bytes)) {
    created.result = AviResult::file_open;
    return created;
  }
  created.result = AviResult::ok;
  created.writer = std::move(writer);
  return created;
}

// The result of close() is lost here; a caller that needs to know whether the file was completed
// must call close() itself.
AviWriter::~AviWriter() { close(); }

AviResult AviWriter::check_stream(int stream) const {
  // Tested first, so a closed writer answers closed even for a stream number that does not exist.
  if (closed_) return AviResult::closed;
  if (stream < 0 || stream >= stream_count()) return AviResult::bad_stream;
  return AviResult::ok;
}

std::uint64_t AviWriter::length(int stream) const {
  return stream >= 0 && stream < stream_count() ? streams_[static_cast<std::size_t>(stream)].length : 0;
}

AviResult AviWriter::create_stream(const AviStreamInfo& info, int& stream) {
  if (closed_) return AviResult::closed;
  if (header_written_) return AviResult::wrong_state;
  // Scale and rate are both divisors in build_header(), so neither may be zero.
  if (info.type.is_zero() || info.scale == 0 || info.rate == 0 || streams_.size() >= 100) {
    return AviResult::invalid_argument;
  }
  stream = stream_count();
  Stream s;
  s.info = info;
  s.chunk_id = chunk_id(stream, info.type);
  streams_.push_back(std::move(s));
  // riff_.chunks runs parallel to streams_, one counter per stream; append_chunk() and the index
  // code use the same subscript for both.
  riff_.chunks.push_back(0);
  return AviResult::ok;
}

AviResult AviWriter::set_format(int stream, std::span<const std::byte> format) {
  if (const AviResult r = check_stream(stream); r != AviResult::ok) return r;
  if (header_written_) return AviResult::wrong_state;
  Stream& s = streams_[static_cast<std::size_t>(stream)];
  // The parse only tests the format. The bytes are stored as given, so whatever follows the fixed
  // header is kept. Until writing begins, a second call replaces the first format.
  if (s.info.type == kVids && !BitmapInfoHeader::parse(format)) return AviResult::bad_format;
  if (s.info.type == kAuds) {
    const auto wave = WaveFormatEx::parse(format);
    if (!wave || wave->block_align == 0) return AviResult::bad_format;
  }
  if (format.empty()) return AviResult::bad_format;
  s.format.assign(format.begin(), format.end());
  s.has_format = true;
  return AviResult::ok;
}

AviResult AviWriter::write(int stream, std::uint64_t start, std::uint32_t samples,
                           std::span<const std::byte> data, bool key_frame) {
  return write_chunk(stream, start, samples, ChunkData{.bytes = data}, key_frame);
}

AviResult AviWriter::write_placed(int stream, std::uint64_t start, std::uint32_t samples,
                                  std::uint64_t placed_at, std::size_t size, bool key_frame) {
  return write_chunk(stream, start, samples,
                     ChunkData{.placed_size = size, .placed_at = placed_at, .placed = true}, key_frame);
}

AviResult AviWriter::write_at(std::uint64_t position, std::span<const std::byte> data) const {
  return file_.write_at(position, data) ? AviResult::ok : AviResult::io_error;
}

AviResult AviWriter::write_chunk(int stream, std::uint64_t start, std::uint32_t samples,
                                 const ChunkData& data, bool key_frame) {
  if (const AviResult r = check_stream(stream); r != AviResult::ok) return r;
  if (file_.failed()) return AviResult::io_error;
  if (!header_written_) {
    // With a format missing this returns before anything is written, so the caller can still set
    // it and try again. Once it succeeds the streams are fixed, even if the checks below refuse
    // this chunk.
    if (const AviResult r = begin_data(false); r != AviResult::ok) return r;
  }
  const Stream& s = streams_[static_cast<std::size_t>(stream)];
  // Positions count from the stream's own start value: with start 10 and 5 samples held, a write
  // at 15 follows on directly and one at 18 leaves a gap of 3.
  const std::uint64_t end = s.info.start + s.length;
  if (start < end) return AviResult::bad_position;
  const std::uint64_t gap = start - end;
  const std::uint32_t sample_size = s.info.sample_size;
  if (sample_size == 0) {
    if (samples != 1) return AviResult::invalid_argument;
    if (gap > kMaxVideoGap) return AviResult::bad_position;
  } else {
    // Divides instead of multiplying samples by sample_size, which could overflow. With 4-byte
    // samples, 4096 bytes must come with samples = 1024.
    if (data.size() % sample_size != 0 || data.size() / sample_size != samples)
      return AviResult::invalid_argument;
    // Dividing the limit keeps a huge gap from overflowing a product; 4-byte samples allow a gap
    // of 67108864.
    if (gap > kMaxAudioGapBytes / sample_size) return AviResult::bad_position;
  }
  // Comes before the gap is filled, so a chunk refused for its size or sample count leaves no
  // filler behind.
  if (data.size() > kMaxChunkBytes) return AviResult::too_large;
  if (gap > 0) {
    if (const AviResult r = fill_gap(stream, gap); r != AviResult::ok) return r;
  }
  // An empty write to a sampled stream adds no chunk of its own, but the gap before it has been
  // filled, so it can extend a stream with silence.
  if (sample_size != 0 && data.size() == 0) return AviResult::ok;
  return append_chunk(stream, data, key_frame, samples);
}

AviResult AviWriter::fill_gap(int stream, std::uint64_t samples) {
  const std::uint32_t sample_size = streams_[static_cast<std::size_t>(stream)].info.sample_size;
  if (sample_size == 0) {
    for (std::uint64_t i = 0; i < samples; ++i) {
      // A missing frame is a chunk of size zero, not marked as a key frame, that still counts as
      // one sample.
      if (const AviResult r = append_chunk(stream, ChunkData{}, false, 1); r != AviResult::ok) return r;
    }
    return AviResult::ok;
  }
  // Silence for 16-bit PCM; other sample formats get zero bytes all the same.
  const std::uint64_t per_chunk = std::max<std::uint64_t>(1, kGapChunkBytes / sample_size);
  // One buffer, as large as the biggest piece, serves all pieces. With 4-byte samples per_chunk is
  // 16384, so a gap of 40000 is written as 16384, 16384 and 7232. The lower bound of 1 on
  // per_chunk matters for samples above 64 KiB, where the division gives 0 and the loop would not
  // end.
  const std::vector<std::byte> zeros(static_cast<std::size_t>(std::min(samples, per_chunk) * sample_size));
  while (samples > 0) {
    const std::uint64_t n = std::min(samples, per_chunk);
    const std::span<const std::byte> piece(zeros.data(), static_cast<std::size_t>(n * sample_size));
    if (const AviResult r = append_chunk(stream, ChunkData{.bytes = piece}, true, n); r != AviResult::ok)
      return r;
    samples -= n;
  }
  return AviResult::ok;
}

AviResult AviWriter::begin_data(bool even_without_formats) {
  const bool formats_complete =
      std::all_of(streams_.begin(), streams_.end(), [](const Stream& s) { return s.has_format; });
  // Only close() passes true: the file is then still laid out in full, and bad_format is reported
  // afterwards. With no streams at all the formats count as complete.
  if (!formats_complete && !even_without_formats) return AviResult::bad_format;
  header_written_ = true;
  file_.write(build_header());
  // The zero form adds no RIFF header, because build_header() has already opened the first RIFF
  // list.
  begin_movi(FourCC{});
  if (!formats_complete) return AviResult::bad_format;
  return io_result();
}

// Starts a movi list, inside a new RIFF list of this form unless form is zero.
void AviWriter::begin_movi(FourCC riff_form) {
  std::vector<std::byte> lists;
  ByteBuilder b(lists);
  if (!riff_form.is_zero()) {
    b.fourcc(FourCC{"RIFF"});
    b.u32(0);
    b.fourcc(riff_form);
  }
  // The LIST header lands after what is still held in the local vector: 12 bytes further on for an
  // AVIX list, none for the first. Index offsets and the size patch are all based on this
  // position.
  movi_start_ = file_.position() + b.size();
  b.fourcc(FourCC{"LIST"});
  b.u32(0);
  b.fourcc(FourCC{"movi"});
  file_.write(lists);
}

std::uint64_t AviWriter::RiffProgress::index_bytes(int stream) const {
  // Must agree byte for byte with what write_standard_indexes() and write_idx1() produce, or
  // planned positions drift. With 10 and 5 chunks in the first list and stream -1: (32 + 80) + (32
  // + 40) + (8 + 240) = 432. The standard indexes are counted even while the file has one list,
  // since they are needed if another follows.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::uint64_t n = chunks[i] + (static_cast<int>(i) == stream ? 1 : 0);
    if (n > 0) total += 8 + kStdIndexHeaderSize + 8 * n;
  }
  if (number == 0) total += 8 + 16 * (entries + (stream >= 0 ? 1 : 0));
  return total;
}

bool AviWriter::RiffProgress::full_with(std::uint64_t position, int stream, std::size_t bytes,
                                        std::uint64_t limit) const {
  const std::uint64_t padded = 8 + bytes + (bytes & 1);
  // A list without chunks takes a chunk of any size, so one larger than the limit gets a list to
  // itself instead of opening new lists without end. Reaching the limit exactly still fits.
  return entries > 0 && position + padded - start + index_bytes(stream) > limit;
}

void AviWriter::RiffProgress::add(int stream) {
  ++entries;
  ++chunks[static_cast<std::size_t>(stream)];
}

void AviWriter::RiffProgress::begin_next(std::uint64_t at) {
  // The old counters are lost here, so the indexes of the finished list must have been written or
  // counted before.
  ++number;
  start = at;
  entries = 0;
  std::fill(chunks.begin(), chunks.end(), 0);
}

AviPlan AviWriter::plan(std::span<const PlannedChunk> chunks) const {
  AviPlan plan;
  plan.data_at.reserve(chunks.size());
  RiffProgress riff = riff_;
  std::uint64_t position = file_.position();
  // Before the first write the header and the movi list header are still to come. Their length
  // depends on formats and stream names, which therefore must not change after planning.
  if (!header_written_) position += build_header().size() + kListHeaderSize;
  for (const PlannedChunk& c : chunks) {
    if (riff.full_with(position, c.stream, c.bytes, options_.riff_limit)) {
      position += riff.index_bytes(-1);  // as next_riff() ends the list
      riff.begin_next(position);
      // Room for the RIFF and LIST headers that begin_movi() writes for an AVIX list.
      position += 2 * kListHeaderSize;
    }
    // Data follows the 8-byte chunk header. From position p, chunks of 5 and 100 bytes have their
    // data at p + 8 and p + 22, the second moved on by the pad byte of the first.
    plan.data_at.push_back(position + 8);
    position += 8 + c.bytes + (c.bytes & 1);
    riff.add(c.stream);
  }
  plan.end = position + riff.index_bytes(-1);
  return plan;
}

AviResult AviWriter::append_chunk(int stream, const ChunkData& data, bool key_frame, std::uint64_t samples) {
  const std::size_t size = data.size();
  // Has to come before the position is read, because a new list moves it past the indexes and list
  // headers.
  if (riff_.full_with(file_.position(), stream, size, options_.riff_limit)) {
    if (const AviResult r = next_riff(); r != AviResult::ok) return r;
  }
  Stream& s = streams_[static_cast<std::size_t>(stream)];
  const std::uint64_t position = file_.position();
  // Compared before the chunk header is written. A mismatch means the chunks did not arrive in the
  // planned order or sizes, and recording this one would index the wrong bytes.
  if (data.placed && data.placed_at != position + 8) return AviResult::bad_position;
  std::array<std::byte, 8> header;
  write_le32(header.data(), s.chunk_id.value());
  write_le32(header.data() + 4, static_cast<std::uint32_t>(size));
  file_.write(header);
  if (data.placed)
    file_.skip(size);
  else
    file_.write(data.bytes);
  // The pad byte keeps the next chunk at an even position; neither the chunk header nor the index
  // entry counts it.
  if (size & 1) file_.write_zeros(1);
  riff_entries_.push_back(
      {static_cast<std::uint32_t>(stream), key_frame, position, static_cast<std::uint32_t>(size)});
  riff_.add(stream);
  s.riff_duration += samples;
  s.length += samples;
  s.largest_chunk = std::max(s.largest_chunk, static_cast<std::uint32_t>(size));
  return io_result();
}

AviResult AviWriter::next_riff() {
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (riff_.chunks[i] > 0 && streams_[i].super_index.size() >= kSuperIndexEntries)
      return AviResult::too_large;
  }
  if (riff_.number == 0) {
    // Taken once, as the first list ends: the main header counts only the samples of that list,
    // while dmlh gets the full length.
    for (Stream& s : streams_) s.length_in_first_riff = s.length;
  }
  // riff_.number is still 0 when the first list ends here, so the need for standard indexes is
  // passed in rather than read from is_open_dml(). begin_next() must wait, since end_riff() reads
  // the old start, number and counters.
  end_riff(true);
  riff_.begin_next(file_.position());
  begin_movi(FourCC{"AVIX"});
  return io_result();
}

// Closes the movi list and the RIFF list in progress: standard indexes when the file is
// (or is becoming) OpenDML, idx1 in the first RIFF list.
void AviWriter::end_riff(bool with_standard_indexes) {
  // The order decides what each size covers: standard indexes lie inside the movi list, so they
  // precede its size patch; idx1 lies after movi but inside the RIFF list, so it falls between the
  // two patches.
  if (with_standard_indexes) write_standard_indexes();
  file_.patch32(movi_start_ + 4, static_cast<std::uint32_t>(file_.position() - movi_start_ - 8));
  if (riff_.number == 0) write_idx1();
  const auto riff_size = static_cast<std::uint32_t>(file_.position() - riff_.start - 8);
  file_.patch32(riff_.start + 4, riff_size);
  // Kept because close() writes the header again over the start of the file, including the size
  // field just patched.
  if (riff_.number == 0) first_riff_size_ = riff_size;
  riff_entries_.clear();
  for (Stream& s : streams_) s.riff_duration = 0;
}

void AviWriter::write_standard_indexes() {
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    Stream& s = streams_[i];
    // Skips the same streams as index_bytes(), which counts nothing for a stream without chunks.
    if (riff_.chunks[i] == 0) continue;
    std::vector<std::byte> index;
    ByteBuilder b(index);
    const std::size_t size_at = b.begin(index_id(static_cast<int>(i)));
    b.u16(2);  // longs per entry
    b.u8(0);   // sub type
    b.u8(kIndexOfChunks);
    b.u32(static_cast<std::uint32_t>(riff_.chunks[i]));
    b.fourcc(s.chunk_id);
    b.u64(movi_start_);  // base offset
    b.u32(0);
    for (const ChunkEntry& e : riff_entries_) {
      if (e.stream != i) continue;
      // Points at the data, not the chunk header, relative to the base offset above: with
      // movi_start_ 5000 and a chunk header at 5012 the entry is 20.
      b.u32(static_cast<std::uint32_t>(e.position + 8 - movi_start_));
      // The top bit marks a chunk that is not a key frame. It is free because kMaxChunkBytes stays
      // below 0x80000000.
      b.u32(e.size | (e.key_frame ? 0 : kStdIndexDeltaFrame));
    }
    b.end(size_at);
    // Must precede the write, while the position is still where this index begins. The size
    // includes its 8-byte chunk header.
    s.super_index.push_back(
        {file_.position(), static_cast<std::uint32_t>(index.size()), clamp32(s.riff_duration)});
    file_.write(index);
  }
}

void AviWriter::write_idx1() {
  std::vector<std::byte> index;
  index.reserve(8 + 16 * riff_entries_.size());
  ByteBuilder b(index);
  const std::size_t size_at = b.begin(FourCC{"idx1"});
  for (const ChunkEntry& e : riff_entries_) {
    b.fourcc(streams_[e.stream].chunk_id);
    b.u32(e.key_frame ? kAviifKeyFrame : 0);
    // Measured from the "movi" code to the chunk header, so the first chunk of the list has offset
    // 4. The standard indexes use another base and point at the data instead.
    b.u32(static_cast<std::uint32_t>(e.position - (movi_start_ + 8)));
    b.u32(e.size);
  }
  b.end(size_at);
  file_.write(index);
}

std::vector<std::byte> AviWriter::build_header() const {
  // Used for measuring in plan(), for the provisional header and for the final one in close(),
  // which overwrites the provisional one in place. The length must therefore not depend on how
  // much was written: parts needed only for OpenDML are replaced by JUNK of equal size.
  const bool open_dml = riff_.number > 0;
  const Stream* video = nullptr;
  for (const Stream& s : streams_) {
    if (s.info.type == kVids) {
      video = &s;
      break;
    }
  }
  const Stream* main = video != nullptr ? video : streams_.empty() ? nullptr : &streams_[0];

  std::uint64_t max_bytes_per_second = 0;
  std::uint32_t suggested_buffer = 0;
  for (const Stream& s : streams_) {
    // Streams with one chunk per sample use their largest chunk as the size of a sample, so this
    // becomes a real figure only once data is written. For 4-byte samples at 44100 / 1 the stream
    // adds 176400.
    const std::uint64_t per_sample = s.info.sample_size != 0 ? s.info.sample_size : s.largest_chunk;
    max_bytes_per_second += per_sample * s.info.rate / s.info.scale;
    suggested_buffer = std::max({suggested_buffer, s.info.suggested_buffer_size, s.largest_chunk});
  }
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (video != nullptr) {
    width = std::int64_t{video->info.frame.right} - video->info.frame.left;
    height = std::int64_t{video->info.frame.bottom} - video->info.frame.top;
    // An empty or inverted frame rectangle falls back to the size in the video format. Its height
    // may be negative, and the 64-bit type lets the lowest 32-bit value be negated too.
    if (width <= 0 || height <= 0) {
      const auto bitmap = BitmapInfoHeader::parse(video->format);
      width = bitmap ? bitmap->width : 0;
      height = bitmap ? std::abs(std::int64_t{bitmap->height}) : 0;
    }
  }

  std::vector<std::byte> out;
  ByteBuilder b(out);
  b.fourcc(FourCC{"RIFF"});
  b.u32(static_cast<std::uint32_t>(first_riff_size_));
  b.fourcc(FourCC{"AVI "});
  const std::size_t hdrl = b.begin(FourCC{"LIST"});
  b.fourcc(FourCC{"hdrl"});

  b.fourcc(FourCC{"avih"});
  b.u32(kAvihSize);
  // Microseconds per frame, rounded to nearest by adding half the rate: scale 1001 and rate 30000
  // give 33367. Without a video stream the field is 0.
  b.u32(video != nullptr ? clamp32((std::uint64_t{1'000'000} * video->info.scale + video->info.rate / 2) /
                                   video->info.rate)
                         : 0);
  b.u32(clamp32(max_bytes_per_second));
  b.u32(0);  // padding granularity
  b.u32(kAvifHasIndex | kAvifIsInterleaved);
  b.u32(main == nullptr ? 0 : clamp32(open_dml ? main->length_in_first_riff : main->length));
  b.u32(0);  // initial frames
  b.u32(static_cast<std::uint32_t>(streams_.size()));
  b.u32(suggested_buffer);
  b.u32(clamp32(static_cast<std::uint64_t>(std::max<std::int64_t>(0, width))));
  b.u32(clamp32(static_cast<std::uint64_t>(std::max<std::int64_t>(0, height))));
  b.zeros(16);

  for (const Stream& s : streams_) {
    const AviStreamInfo& info = s.info;
    const std::size_t strl = b.begin(FourCC{"LIST"});
    b.fourcc(FourCC{"strl"});
    b.fourcc(FourCC{"strh"});
    b.u32(kStrhSize);
    b.fourcc(info.type);
    b.fourcc(info.handler);
    b.u32(info.flags);
    b.u16(info.priority);
    b.u16(info.language);
    b.u32(info.initial_frames);
    b.u32(info.scale);
    b.u32(info.rate);
    b.u32(info.start);
    b.u32(clamp32(s.length));  // what was written, never the hint
    b.u32(std::max(info.suggested_buffer_size, s.largest_chunk));
    b.u32(info.quality);
    b.u32(info.sample_size);
    b.u16(clamp_coordinate(info.frame.left));
    b.u16(clamp_coordinate(info.frame.top));
    b.u16(clamp_coordinate(info.frame.right));
    b.u16(clamp_coordinate(info.frame.bottom));

    const std::size_t strf = b.begin(FourCC{"strf"});
    b.bytes(s.format);
    b.end(strf);
    if (!info.name.empty()) {
      const std::size_t strn = b.begin(FourCC{"strn"});
      b.bytes(std::as_bytes(std::span(info.name.data(), info.name.size())));
      // The terminating zero is part of the chunk size, unlike the pad byte that end() may add.
      b.u8(0);
      b.end(strn);
    }
    if (open_dml) {
      b.fourcc(FourCC{"indx"});
      b.u32(kSuperIndexSize);
      b.u16(4);  // longs per entry
      b.u8(0);   // sub type
      b.u8(kIndexOfIndexes);
      // Number of entries in use; the rest of the table is zeros.
      b.u32(static_cast<std::uint32_t>(s.super_index.size()));
      b.fourcc(s.chunk_id);
      b.zeros(12);
      for (const SuperIndexEntry& e : s.super_index) {
        b.u64(e.offset);
        b.u32(e.size);
        b.u32(e.duration);
      }
      b.zeros(16 * (kSuperIndexEntries - s.super_index.size()));
    } else {
      // Takes the same 8 + 4120 bytes as the indx chunk, so close() can put the index here without
      // moving the movi list.
      b.fourcc(FourCC{"JUNK"});
      b.u32(kSuperIndexSize);
      b.zeros(kSuperIndexSize);
    }
    b.end(strl);
  }

  if (open_dml) {
    b.fourcc(FourCC{"LIST"});
    b.u32(kOdmlListSize);
    b.fourcc(FourCC{"odml"});
    b.fourcc(FourCC{"dmlh"});
    b.u32(kDmlhSize);
    b.u32(main == nullptr ? 0 : clamp32(main->length));
    b.zeros(kDmlhSize - 4);
  } else {
    // Matches the odml list byte for byte: 4 for the list type, 8 for the dmlh chunk header and
    // 248 for its body make 260.
    b.fourcc(FourCC{"JUNK"});
    b.u32(kOdmlListSize);
    b.zeros(kOdmlListSize);
  }
  b.end(hdrl);
  return out;
}

AviResult AviWriter::close() {
  if (closed_) return close_result_;
  AviResult result = AviResult::ok;
  // Without any write the file still gets a header and an empty movi list, so the steps below have
  // something to complete.
  if (!header_written_) result = begin_data(true);
  closed_ = true;
  end_riff(is_open_dml());
  // Has to follow end_riff(), which sets the first RIFF size and adds the last super index entries
  // that this header contains.
  file_.patch(0, build_header());
  // A failure to close the file replaces an earlier bad_format result, and later calls return the
  // same answer.
  if (!file_.close()) result = AviResult::io_error;
  close_result_ = result;
  return result;
}

// Writes to file_ are not checked one by one; callers ask once after a group of them.
AviResult AviWriter::io_result() { return file_.failed() ? AviResult::io_error : AviResult::ok; }

}  // namespace psx::platform
