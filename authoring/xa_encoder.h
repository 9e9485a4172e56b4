// XA ADPCM encoder: 4-bit sound groups for mono and stereo audio sectors at 37800 and
// 18900 Hz. Each sound unit gets the filter and range whose decoded result, computed with
// the reference decoder's own arithmetic and history, lies closest to the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "authoring/pcm_audio.h"
#include "authoring/pcm_reader.h"
#include "formats/sector.h"
#include "formats/xa_adpcm.h"

namespace psx::authoring {

// The 2324 bytes of an audio sector's user data (18 sound groups, then 20 zero bytes).
using XaSectorData = std::array<std::uint8_t, kForm2DataSize>;

struct XaFormat {
  int sample_rate = 37800;  // 37800 or 18900
  bool stereo = true;

  bool valid() const { return sample_rate == 37800 || sample_rate == 18900; }
  int channels() const { return stereo ? 2 : 1; }
  // Sample frames (pairs in stereo) one sector carries.
  std::size_t frames_per_sector() const { return stereo ? 2016 : 4032; }
  // At 150 sectors per second, one sector of this format plays for this many sectors.
  int sector_period() const { return (sample_rate == 37800 ? 8 : 16) * (stereo ? 1 : 2); }
  // Coding information byte of the subheader (4-bit ADPCM, no emphasis).
  std::uint8_t coding() const {
    return static_cast<std::uint8_t>((stereo ? 0x01 : 0x00) | (sample_rate == 18900 ? 0x04 : 0x00));
  }
  bool operator==(const XaFormat&) const = default;
};

class XaEncoder {
 public:
  explicit XaEncoder(bool stereo) : stereo_(stereo) {}

  // Encodes one sector from up to frames_per_sector() sample frames (interleaved in
  // stereo); a short input is completed with silence.
  XaSectorData encode_sector(std::span<const std::int16_t> samples);
  // Forgets the decoder history, as a decoder does at the start of a stream.
  void reset() { history_ = {}; }

  // Decoder history per channel (newest first), at the scale the reference decoder keeps
  // it: twice the output in mono, the output itself in stereo.
  struct History {
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
  };

 private:
  bool stereo_;
  std::array<History, 2> history_{};
};

// A whole sound track as sectors; the PCM must already have the format's rate and
// channel count (see convert_pcm). At least one sector is produced for a non-empty input.
std::vector<XaSectorData> encode_xa_track(const PcmAudio& pcm, XaFormat format);

// A sound track encoded one sector at a time, in order, as a stream is laid out: the same
// sectors as encode_xa_track on the PCM (converted to the format) cut or padded with
// silence to `sectors` sectors. The sound is read as the sectors are asked for, so memory
// stays flat in the track's length. Not thread-safe.
class XaTrackEncoder {
 public:
  // PCM the caller keeps alive.
  XaTrackEncoder(const PcmAudio& pcm, XaFormat format, std::uint64_t sectors);
  XaTrackEncoder(std::unique_ptr<PcmReader> pcm, XaFormat format, std::uint64_t sectors);

  std::uint64_t sector_count() const { return sectors_; }
  // Sector `index`; indexes must come in order from 0.
  XaSectorData sector(std::uint64_t index);
  // The sound could not be read to its end (the missing part was encoded as silence).
  bool failed() const { return reader_->failed(); }

 private:
  std::unique_ptr<PcmReader> reader_;
  XaEncoder encoder_;
  std::uint64_t sectors_;
  std::uint64_t next_ = 0;
};

}  // namespace psx::authoring
