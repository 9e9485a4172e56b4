// Lays a movie's frames and sound out as sectors in the order the console reads them at
// 150 sectors per second: each audio channel takes one sector in every 8, 16 or 32 (by
// its format), video sectors fill the others, and each frame gets the share of sectors
// its display time allows. Also makes audio-only XA streams (no frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "authoring/xa_encoder.h"
#include "formats/sector.h"

namespace psx::authoring {

// How video sectors are marked in the subheader.
enum class VideoMarking {
  DataRealTime,  // 0x48: data + real-time, Form 1 (common in practice)
  VideoForm1,    // 0x42: video + real-time
  VideoForm2,    // 0x62: video + real-time, Form 2
};

enum class AudioStart {
  BeforeFirstPicture,  // the stream opens with an audio sector
  AfterFirstPicture,   // the first audio sector follows the first frame's sectors
};

enum class EndOfFileMark {
  LastAudioSector,  // on each channel's last audio sector
  LastSector,       // on the last sector of the stream
  None,
};

// Frames per second as a fraction; 150 / fps sectors pass per frame.
struct FrameRate {
  int numerator = 15;
  int denominator = 1;

  bool valid() const { return numerator > 0 && denominator > 0; }
  // The sector slot at which frame `frame` (from 0) should have ended.
  std::uint64_t end_slot(std::uint64_t frame) const {
    return (frame + 1) * static_cast<std::uint64_t>(kSectorsPerSecond) * denominator / numerator;
  }
};

struct InterleaveOptions {
  std::uint16_t width = 320;
  std::uint16_t height = 240;
  FrameRate frame_rate;
  // Each frame fills the sectors its time allows (padding them); otherwise it takes only
  // what its data needs.
  bool pad_frames = true;
  VideoMarking video_marking = VideoMarking::DataRealTime;
  AudioStart audio_start = AudioStart::BeforeFirstPicture;
  EndOfFileMark end_of_file = EndOfFileMark::LastAudioSector;
  std::uint8_t file_number = 1;
  std::uint8_t video_channel = 1;
  XaFormat audio_format;
  // Sector address of the first sector (its header carries LBA + 150 as BCD minutes,
  // seconds, frames). Every sector gets its sync, header, EDC and ECC.
  std::uint32_t start_lba = 0;
};

struct AudioTrack {
  AudioTrack() = default;
  AudioTrack(std::uint8_t c, std::vector<XaSectorData> s) : channel(c), sectors(std::move(s)) {}
  AudioTrack(std::uint8_t c, std::shared_ptr<XaTrackEncoder> e) : channel(c), encoder(std::move(e)) {}

  std::uint8_t channel = 1;
  std::vector<XaSectorData> sectors;
  // When set, the sectors are encoded as they are laid out and `sectors` is not used.
  std::shared_ptr<XaTrackEncoder> encoder;

  std::uint64_t sector_count() const { return encoder ? encoder->sector_count() : sectors.size(); }
};

enum class InterleaveError {
  None,
  BadFrameRate,
  BadAudioFormat,
  TooManyChannels,  // more audio tracks than one period has sectors
  DuplicateChannel,
  EmptyFrame,
  FrameTooLarge,  // more data than the sectors asked for, or more than 65535 sectors
};

const char* interleave_error_text(InterleaveError e);

// Receives finished sectors (sync, address, subheader marks and error codes in place) in
// stream order. Write errors are the sink's to keep.
class SectorSink {
 public:
  virtual ~SectorSink() = default;
  virtual void put(const RawSector& sector) = 0;
};

// Sectors go out as soon as nothing later can change them, so a movie's memory stays flat:
// only the last video sector (its end-of-record mark waits for the next frame or finish())
// and the sound sectors after it are held.
class Interleaver {
 public:
  // `sink` (not owned, outliving the interleaver) receives the sectors; without one they
  // are kept and finish() returns them.
  Interleaver(InterleaveOptions options, std::vector<AudioTrack> audio, SectorSink* sink = nullptr);

  // Not None when the options or tracks are unusable; nothing can be added then.
  InterleaveError error() const { return error_; }
  const InterleaveOptions& options() const { return options_; }

  // Sectors the next frame may fill and still end on time (at least 1).
  std::size_t next_frame_budget() const;
  // Appends one MDEC frame and lays out its sectors with the sound before and between
  // them. `sectors` = 0 chooses the count: the budget when frames are padded, else what
  // the data needs; a non-zero count must hold the data.
  InterleaveError add_frame(std::span<const std::uint8_t> frame, std::size_t sectors = 0);
  std::size_t frame_count() const { return frame_count_; }

  // Ends the stream: after the last frame the remaining sound keeps its timing with empty
  // Form 2 sectors between. Returns the sectors when there is no sink (else none); call
  // once, after the last frame.
  std::vector<RawSector> finish();
  // Sectors handed on (or kept) so far.
  std::uint64_t sector_count() const { return sectors_out_; }

 private:
  std::uint64_t audio_origin() const;
  // Audio sectors of track t in slots [0, slot).
  std::uint64_t audio_slots_before(std::size_t track, std::uint64_t slot) const;
  std::uint64_t video_slots_before(std::uint64_t slot) const;
  // The track whose audio sector falls on `slot`, or -1.
  int audio_track_at(std::uint64_t slot) const;
  // One past the slot of the last audio sector.
  std::uint64_t audio_end() const;
  void fill_audio_sector(RawSector& s, std::size_t track, std::uint64_t slot);
  void fill_video_sector(RawSector& s, std::span<const std::uint8_t> frame, std::size_t sectors,
                         std::size_t index) const;
  // The sector of the next slot; audio when a track owns the slot.
  void place_audio_or_empty(int track);
  void place(RawSector&& s, bool video);
  // Adds the error codes and hands the first `n` held sectors on.
  void release(std::size_t n);

  InterleaveOptions options_;
  std::vector<AudioTrack> audio_;
  SectorSink* sink_;
  InterleaveError error_ = InterleaveError::None;
  std::uint64_t period_ = 8;
  std::uint64_t spacing_ = 8;  // distance between the channels' slots within a period
  std::size_t frame_count_ = 0;
  std::size_t first_frame_sectors_ = 0;
  std::uint64_t video_sectors_ = 0;
  std::uint64_t next_slot_ = 0;
  std::uint64_t sectors_out_ = 0;
  // Not yet handed on: the last video sector first when held_video_, then later sectors.
  std::vector<RawSector> held_;
  bool held_video_ = false;
  std::vector<RawSector> kept_;  // without a sink
};

// Sound tracks alone, each channel at its slot in every period (an XA sound file).
std::vector<RawSector> interleave_audio(const InterleaveOptions& options, std::vector<AudioTrack> tracks,
                                        InterleaveError* error);

}  // namespace psx::authoring
