#include "authoring/movie_author.h"

#include <algorithm>

#include "authoring/mdec_encoder.h"
#include "authoring/stream_writer.h"
#include "authoring/xa_encoder.h"

namespace psx::authoring {

namespace {

constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

bool usable(const PcmAudio& pcm) {
  return pcm.frames() > 0 && pcm.sample_rate > 0 && (pcm.channels == 1 || pcm.channels == 2);
}

// Each track in the stream's format, padded with silence or cut to `sectors` sectors
// (0: the sectors its own length needs).
std::vector<AudioTrack> encode_tracks(const XaFormat& format,
                                      std::span<const std::uint8_t> channels,
                                      std::span<const PcmAudio> audio, std::uint64_t sectors) {
  std::vector<AudioTrack> tracks;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    PcmAudio pcm = convert_pcm(audio[i], format.sample_rate, format.channels());
    const std::uint64_t n =
        sectors != 0 ? sectors : ceil_div(pcm.frames(), format.frames_per_sector());
    pcm.samples.resize(static_cast<std::size_t>(n) * format.frames_per_sector() * format.channels(),
                       0);
    tracks.push_back({channels[i], encode_xa_track(pcm, format)});
  }
  return tracks;
}

AuthoredStream failed(AuthorError e) {
  AuthoredStream r;
  r.error = e;
  return r;
}

AuthoredStream interleave_failed(InterleaveError e) {
  AuthoredStream r = failed(AuthorError::Interleave);
  r.interleave_error = e;
  return r;
}

void write_result(const std::string& path, SectorForm form, AuthoredStream& result) {
  if (!result.ok()) return;
  result.write_error = write_sector_file(path, result.sectors, form);
  if (result.write_error != WriteError::None) result.error = AuthorError::Write;
}

}  // namespace

std::string author_error_text(const AuthoredStream& result) {
  switch (result.error) {
    case AuthorError::None: return "no error";
    case AuthorError::BadPictureSize: return "the picture size must be 1..640 x 1..480";
    case AuthorError::BadFrameCount: return "no frame count and no sound to take it from";
    case AuthorError::BadVersion: return "the MDEC version must be 0..3";
    case AuthorError::BadQuantiser: return "the quantiser must be 1..63 (or 0 to fit the sectors)";
    case AuthorError::TrackCountMismatch: return "the number of sound tracks and channels differ";
    case AuthorError::BadAudio: return "a sound track is empty or not mono/stereo";
    case AuthorError::Interleave: return interleave_error_text(result.interleave_error);
    case AuthorError::Write: return write_error_text(result.write_error);
  }
  return "unknown error";
}

AuthoredStream author_movie(const MovieOptions& options, const PictureSource& pictures,
                            std::span<const PcmAudio> audio) {
  const InterleaveOptions& stream = options.stream;
  if (stream.width < 1 || stream.width > kMaxWidth || stream.height < 1 ||
      stream.height > kMaxHeight) {
    return failed(AuthorError::BadPictureSize);
  }
  if (!valid_mdec_version(options.mdec_version)) return failed(AuthorError::BadVersion);
  if (options.quantiser != 0 && !valid_quantiser(options.quantiser)) {
    return failed(AuthorError::BadQuantiser);
  }
  if (!audio.empty() && audio.size() != options.audio_channels.size()) {
    return failed(AuthorError::TrackCountMismatch);
  }
  if (!std::all_of(audio.begin(), audio.end(), usable)) return failed(AuthorError::BadAudio);
  if (!stream.frame_rate.valid()) return interleave_failed(InterleaveError::BadFrameRate);
  if (!audio.empty() && !stream.audio_format.valid()) {
    return interleave_failed(InterleaveError::BadAudioFormat);
  }

  const auto& rate = stream.frame_rate;
  std::uint64_t frame_count =
      options.frame_count > 0 ? static_cast<std::uint64_t>(options.frame_count) : 0;
  if (frame_count == 0) {
    for (const PcmAudio& pcm : audio) {
      const std::uint64_t n =
          ceil_div(pcm.frames() * static_cast<std::uint64_t>(rate.numerator),
                   static_cast<std::uint64_t>(pcm.sample_rate) * rate.denominator);
      frame_count = std::max(frame_count, n);
    }
    if (frame_count == 0) return failed(AuthorError::BadFrameCount);
  }

  // Sound covers the whole movie, however long the tracks given.
  std::vector<AudioTrack> tracks;
  if (!audio.empty()) {
    const std::uint64_t slots = rate.end_slot(frame_count - 1);
    tracks = encode_tracks(
        stream.audio_format, options.audio_channels, audio,
        ceil_div(slots, static_cast<std::uint64_t>(stream.audio_format.sector_period())));
  }
  Interleaver interleaver(stream, std::move(tracks));
  if (interleaver.error() != InterleaveError::None) return interleave_failed(interleaver.error());

  AuthoredStream result;
  for (std::uint64_t f = 0; f < frame_count; ++f) {
    RgbPicture picture = pictures(static_cast<int>(f));
    if (picture.width != stream.width || picture.height != stream.height) {
      picture = resize_picture(picture, stream.width, stream.height);
    }
    const TransformedPicture transformed = TransformedPicture::from_rgb(picture);
    EncodedFrame frame;
    if (options.quantiser != 0) {
      frame.bytes = encode_mdec_frame(transformed, options.quantiser, options.mdec_version);
      frame.quantiser = options.quantiser;
    } else {
      frame = encode_mdec_frame_to_fit(
          transformed, interleaver.next_frame_budget() * kVideoPayloadSize, options.mdec_version);
      if (!frame.fits) ++result.frames_over_budget;
    }
    if (const InterleaveError e = interleaver.add_frame(frame.bytes); e != InterleaveError::None) {
      return interleave_failed(e);
    }
    result.frame_quantisers.push_back(frame.quantiser);
  }
  result.sectors = interleaver.finish();
  return result;
}

AuthoredStream author_xa(const InterleaveOptions& stream, std::span<const std::uint8_t> channels,
                         std::span<const PcmAudio> audio) {
  if (audio.size() != channels.size()) return failed(AuthorError::TrackCountMismatch);
  if (audio.empty() || !std::all_of(audio.begin(), audio.end(), usable)) {
    return failed(AuthorError::BadAudio);
  }
  if (!stream.audio_format.valid()) return interleave_failed(InterleaveError::BadAudioFormat);
  InterleaveError error = InterleaveError::None;
  AuthoredStream result;
  result.sectors =
      interleave_audio(stream, encode_tracks(stream.audio_format, channels, audio, 0), &error);
  if (error != InterleaveError::None) return interleave_failed(error);
  return result;
}

AuthoredStream author_movie_file(const std::string& path, SectorForm form,
                                 const MovieOptions& options, const PictureSource& pictures,
                                 std::span<const PcmAudio> audio) {
  AuthoredStream result = author_movie(options, pictures, audio);
  write_result(path, form, result);
  return result;
}

AuthoredStream author_xa_file(const std::string& path, SectorForm form,
                              const InterleaveOptions& stream,
                              std::span<const std::uint8_t> channels,
                              std::span<const PcmAudio> audio) {
  AuthoredStream result = author_xa(stream, channels, audio);
  write_result(path, form, result);
  return result;
}

}  // namespace psx::authoring
