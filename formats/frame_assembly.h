// Joining the video sectors of one frame into one compressed frame (`MdecFrame`) while
// handing every audio sector met on the way to the caller's audio queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/sector.h"

namespace psx {

// Consecutive raw sectors of a movie. `current()` is null once the source is exhausted.
class SectorSource {
 public:
  virtual ~SectorSource() = default;
  virtual const RawSector* current() = 0;
  virtual void advance() = 0;
  // Absolute sector number of `current()`.
  virtual std::uint64_t position() const = 0;
};

// Receives every audio sector met while frames are assembled, in the order met.
class AudioSectorSink {
 public:
  virtual ~AudioSectorSink() = default;
  virtual void queue_audio(const RawSector& sector) = 0;
};

// What identifies a movie's video sectors; taken from its first video sector at open time.
struct MovieIdentity {
  std::uint8_t file = 0;
  std::uint8_t channel = 0;
  std::uint16_t type = 0;

  static MovieIdentity from_sector(const RawSector& first_video);
};

struct AssembledFrame {
  // Frame size from the first sector's header; 0 means no frame.
  std::size_t size = 0;
  // Payload bytes collected into the buffer (sector count x 2016).
  std::size_t collected = 0;
  // Set once a sector starting a frame was accepted, even when the frame then failed:
  // the caller records it in its frame table.
  std::optional<std::uint64_t> start_sector;
};

// Assembles one frame into `buffer`. A frame whose sectors would not fit the buffer is no
// frame; so is a frame broken by two non-video sectors in a row or by the end of the source.
AssembledFrame assemble_frame(SectorSource& source, const MovieIdentity& movie,
                              std::span<std::uint8_t> buffer, AudioSectorSink* audio);

// True when the sector can start a frame of `movie` (video, same type word, non-zero count).
bool can_start_frame(const RawSector& s, const MovieIdentity& movie);

}  // namespace psx
