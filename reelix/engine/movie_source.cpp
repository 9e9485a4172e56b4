/*
 * Joins one movie's reader with the frame log and sound queue it fills, and answers with defaults
 * or zero while no reader is held. Opening installs the reader only after the allocations have
 * worked; starting and seeking keep reader, log position and queue in step.
 */
#include "reelix/engine/movie_source.h"

#include <cmath>
#include <new>

#include "formats/frame_assembly.h"

namespace psx::reelix {

int frame_rate_from_sectors(int sectors_per_frame) {
  const int r0 = frame_rate_from_sector_count(sectors_per_frame);
  if (r0 <= 0) return MovieSource::kDefaultFrameRate;
  // For 8 sectors the first estimate is 18, and 60 / 18 + 0.5 truncates to 3, giving 20. An
  // estimate above 120 makes t 0, hence the check before dividing.
  const int t = static_cast<int>(std::trunc(60.0 / r0 + 0.5));
  return t > 0 ? 60 / t : MovieSource::kDefaultFrameRate;
}

MovieSource::MovieSource() = default;
MovieSource::MovieSource(Options options) : options_(std::move(options)) {}

MovieSource::~MovieSource() { close(); }

const MovieFacts& MovieSource::facts() const {
  static const MovieFacts closed;
  return reader_ ? reader_->facts() : closed;
}

void MovieSource::close() {
  reader_.reset();
  frames_.release();
  audio_.release();
}

SourceError MovieSource::open(const std::string& path, std::uint32_t start, std::uint32_t end) {
  close();
  path_ = path;
  ReaderOpen opened = open_source_reader(path, start, end, options_);
  if (opened.error != SourceError::kNone) return opened.error;
  try {
    frames_.allocate(opened.reader->facts().frame_count);
    opened.reader->allocate();
    if (opened.reader->facts().has_audio) audio_.allocate();
  } catch (const std::bad_alloc&) {
    // The new reader is still held by opened and is freed with it on return.
    close();
    return SourceError::kOutOfMemory;
  }
  reader_ = std::move(opened.reader);
  // The parameter named start hides the method, so this-> is needed.
  this->start();
  return SourceError::kNone;
}

std::uint64_t MovieSource::start() {
  frames_.set_read(0);
  audio_.reset();
  return reader_ ? reader_->rewind() : 0;
}

void MovieSource::raw_block_size(bool on) {
  if (reader_) reader_->raw_block_size(on);
}

std::size_t MovieSource::read_frame(std::span<std::uint8_t> buffer) {
  return reader_ ? reader_->read_frame(buffer, frames_, audio_) : 0;
}

std::size_t MovieSource::decode_audio(std::span<std::uint8_t> out) {
  if (!reader_ || !has_audio() || out.size() < audio_buffer_size()) return 0;
  return reader_->decode_audio(audio_, out);
}

std::size_t MovieSource::seek(std::uint32_t frame, std::span<std::uint8_t> buffer) {
  if (!reader_) return 0;
  std::uint32_t position = frame;
  if (!reader_->position_at(frame, frames_)) {
    start();
    // Keeps the log's position equal to where the rewound reader stands.
    position = 0;
  }
  frames_.set_read(position);
  // Sound queued before the jump belongs to the old position.
  audio_.reset();
  return read_frame(buffer);
}

}  // namespace psx::reelix
