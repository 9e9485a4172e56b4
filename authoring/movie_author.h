// One call from pictures and sound to a finished movie stream or XA sound file:
// encodes every picture to fit its share of sectors (or at a fixed quantiser), encodes
// each sound track, and interleaves them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "authoring/file_output.h"
#include "authoring/interleaver.h"
#include "authoring/pcm_audio.h"
#include "authoring/pcm_reader.h"
#include "authoring/rgb_picture.h"
#include "formats/sector_file.h"

namespace psx::authoring {

struct MovieOptions {
  // Picture size, frame rate, sector marking, layout, audio format, file and channels.
  InterleaveOptions stream;
  // 0: as long as the longest sound track.
  int frame_count = 0;
  int mdec_version = 2;
  // 1..63: every frame at this scale; 0: each frame at the finest scale that fits its
  // share of sectors.
  int quantiser = 0;
  // Channel number of each sound track, in the order the tracks are given.
  std::vector<std::uint8_t> audio_channels = {1};
};

// Sound tracks read as the stream is laid out (see pcm_reader.h).
using PcmTracks = std::vector<std::unique_ptr<PcmReader>>;

// Picture of frame `frame` (from 0); pictures of another size are resampled.
using PictureSource = std::function<RgbPicture(int frame)>;

enum class AuthorError {
  None,
  BadPictureSize,  // width 1..640 and height 1..480
  BadFrameCount,   // no frames and no sound to take the length from
  BadVersion,
  BadQuantiser,
  TrackCountMismatch,
  BadAudio,    // a track without samples, or with an unusable rate or channel count
  AudioRead,   // a sound file ended or failed before its stated length
  Interleave,  // see `interleave_error`
  Write,       // see `write_error`
};

struct AuthoredStream {
  std::vector<RawSector> sectors;  // empty when the sectors went straight to a file
  std::uint64_t sector_count = 0;
  AuthorError error = AuthorError::None;
  InterleaveError interleave_error = InterleaveError::None;
  WriteError write_error = WriteError::None;
  std::vector<int> frame_quantisers;  // the scale each frame was coded at
  int frames_over_budget = 0;         // frames that needed more sectors than their share

  bool ok() const { return error == AuthorError::None; }
};

// A text for the error of `result` (with the interleaver's or writer's detail).
std::string author_error_text(const AuthoredStream& result);

AuthoredStream author_movie(const MovieOptions& options, const PictureSource& pictures,
                            std::span<const PcmAudio> audio);

// Sound tracks alone as an XA stream, one channel per track, each at its slot in every
// interleave period; `stream` gives the format, file number, end-of-file mark and address.
AuthoredStream author_xa(const InterleaveOptions& stream, std::span<const std::uint8_t> channels,
                         std::span<const PcmAudio> audio);

// The same, written to a file of the given sector form as they are made, and `sectors` stays
// empty. With tracks given as readers, memory stays flat in the stream's length (but for a
// RIFF file going to a pipe or device, which is made in memory first).
AuthoredStream author_movie_file(const std::string& path, SectorForm form, const MovieOptions& options,
                                 const PictureSource& pictures, PcmTracks audio);
AuthoredStream author_movie_file(const std::string& path, SectorForm form, const MovieOptions& options,
                                 const PictureSource& pictures, std::span<const PcmAudio> audio);
AuthoredStream author_xa_file(const std::string& path, SectorForm form, const InterleaveOptions& stream,
                              std::span<const std::uint8_t> channels, PcmTracks audio);
AuthoredStream author_xa_file(const std::string& path, SectorForm form, const InterleaveOptions& stream,
                              std::span<const std::uint8_t> channels, std::span<const PcmAudio> audio);

}  // namespace psx::authoring
