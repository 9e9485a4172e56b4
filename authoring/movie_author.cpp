/*
 * Turns pictures and PCM sound into interleaved disc sectors, either returned in memory or
 * streamed to a file. A movie goes through two stages: plan_movie checks the options, fixes the
 * frame count and sets up the sound encoders, then run_movie encodes one picture at a time and
 * feeds the interleaver; sound-only streams take the shorter path check_xa, then run_xa. Sound is
 * encoded lazily while the interleaver runs, so read failures are known only after finish().
 * Failures travel as an AuthoredStream whose error is set, with interleaver and write errors kept
 * beside it as detail.
 */
#include "authoring/movie_author.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "authoring/mdec_encoder.h"
#include "authoring/stream_writer.h"
#include "authoring/xa_encoder.h"

namespace psx::authoring {

namespace {

// Both limits are inclusive. The BadPictureSize text in author_error_text spells out the same
// numbers, so change them together.
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;

// Rounds the quotient up: ceil_div(5, 2) is 3 and ceil_div(0, 2) is 0. The divisor must not be
// zero, which the callers' checks on rates and formats have to ensure first.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// The null test comes first so the calls after it are valid. A positive sample rate matters beyond
// this check, because plan_movie and encode_tracks divide by it.
bool usable(const std::unique_ptr<PcmReader>& pcm) {
  return pcm && pcm->frames() > 0 && pcm->sample_rate() > 0 && (pcm->channels() == 1 || pcm->channels() == 2);
}

PcmTracks readers_of(std::span<const PcmAudio> audio) {
  // Order is kept, since a track is matched to its channel number by index.
  PcmTracks tracks;
  for (const PcmAudio& pcm : audio) tracks.push_back(std::make_unique<MemoryPcmReader>(pcm));
  return tracks;
}

// Each track in the stream's format, padded with silence or cut to `sectors` sectors
// (0: the sectors its own length needs), encoded as the interleaver asks for its sectors.
// `encoders` keeps a hold on them, to ask afterwards whether their sound was all read.
std::vector<AudioTrack> encode_tracks(const XaFormat& format, std::span<const std::uint8_t> channels,
                                      PcmTracks audio, std::uint64_t sectors,
                                      std::vector<std::shared_ptr<XaTrackEncoder>>& encoders) {
  std::vector<AudioTrack> tracks;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    // Zero serves as the request for a track's own length, so a computed count of zero would not
    // mean an empty track here.
    std::uint64_t n = sectors;
    if (n == 0) {
      // The converted length, as the conversion gives it.
      const std::uint64_t frames =
          audio[i]->sample_rate() == format.sample_rate
              ? audio[i]->frames()
              : ceil_div(audio[i]->frames() * static_cast<std::uint64_t>(format.sample_rate),
                         static_cast<std::uint64_t>(audio[i]->sample_rate()));
      // The last, partly filled sector counts as a whole one. For example, 44101 frames at 44100
      // Hz become 37801 at 37800 Hz, and that figure is then divided by the frames per sector,
      // again rounding up.
      n = ceil_div(frames, format.frames_per_sector());
    }
    // The reader is moved away here, so its length and rate have to be read before this point;
    // audio[i] is null afterwards.
    encoders.push_back(std::make_shared<XaTrackEncoder>(std::move(audio[i]), format, n));
    tracks.emplace_back(channels[i], encoders.back());
  }
  return tracks;
}

bool all_sound_read(const std::vector<std::shared_ptr<XaTrackEncoder>>& encoders) {
  // An empty list gives true, so a movie without sound passes.
  return std::none_of(encoders.begin(), encoders.end(), [](const auto& e) { return e->failed(); });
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
  // A result that already failed keeps its first error and nothing is written.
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
    case AuthorError::AudioRead: return "a sound file could not be read to its end";
    case AuthorError::Interleave: return interleave_error_text(result.interleave_error);
    case AuthorError::Write: return write_error_text(result.write_error);
  }
  return "unknown error";
}

namespace {

// What the interleaver says of the channels before anything is encoded.
InterleaveError layout_error(const InterleaveOptions& stream, std::span<const std::uint8_t> channels) {
  // Builds a trial interleaver from tracks that have channel numbers but no sectors, then reads
  // only its verdict. No sink is passed and no PCM is touched, so the readers stay unused for the
  // real run.
  std::vector<AudioTrack> layout;
  for (std::uint8_t c : channels) layout.emplace_back(c, std::vector<XaSectorData>());
  return Interleaver(stream, std::move(layout)).error();
}

// An XA stream's checks; its error is None when the tracks can be laid out.
AuthoredStream check_xa(const InterleaveOptions& stream, std::span<const std::uint8_t> channels,
                        const PcmTracks& audio) {
  if (audio.size() != channels.size()) return failed(AuthorError::TrackCountMismatch);
  // Unlike a movie, a sound-only stream must have at least one track.
  if (audio.empty() || !std::all_of(audio.begin(), audio.end(), usable)) return failed(AuthorError::BadAudio);
  if (!stream.audio_format.valid()) return interleave_failed(InterleaveError::BadAudioFormat);
  if (const InterleaveError e = layout_error(stream, channels); e != InterleaveError::None)
    return interleave_failed(e);
  return {};
}

// A movie's checked options and encoded sound, ready to interleave.
struct MoviePlan {
  // Tested before the other members are used; on a refusal they may be unset.
  AuthoredStream failure;  // its error is None when the plan can run
  std::uint64_t frame_count = 0;
  std::vector<AudioTrack> tracks;
  // These are the same encoder objects that the tracks hold. The tracks are moved into the
  // interleaver, and this list remains to be asked about read failures.
  std::vector<std::shared_ptr<XaTrackEncoder>> encoders;
};

MoviePlan plan_movie(const MovieOptions& options, PcmTracks audio) {
  MoviePlan plan;
  const auto fail = [&](AuthoredStream r) {
    plan.failure = std::move(r);
    // The plan is captured by reference, so a plain return would copy it; the explicit move hands
    // it over. Nothing may use the plan after fail() has run.
    return std::move(plan);
  };
  const InterleaveOptions& stream = options.stream;
  if (stream.width < 1 || stream.width > kMaxWidth || stream.height < 1 || stream.height > kMaxHeight) {
    return fail(failed(AuthorError::BadPictureSize));
  }
  if (!valid_mdec_version(options.mdec_version)) return fail(failed(AuthorError::BadVersion));
  if (options.quantiser != 0 && !valid_quantiser(options.quantiser)) {
    return fail(failed(AuthorError::BadQuantiser));
  }
  // Channels listed without any tracks are accepted, because the layout check below takes only as
  // many channels as there are tracks.
  if (!audio.empty() && audio.size() != options.audio_channels.size()) {
    return fail(failed(AuthorError::TrackCountMismatch));
  }
  if (!std::all_of(audio.begin(), audio.end(), usable)) return fail(failed(AuthorError::BadAudio));
  // This has to precede the frame count, which divides by the rate's denominator. The sound format
  // is checked only when there is sound to encode.
  if (!stream.frame_rate.valid()) return fail(interleave_failed(InterleaveError::BadFrameRate));
  if (!audio.empty() && !stream.audio_format.valid()) {
    return fail(interleave_failed(InterleaveError::BadAudioFormat));
  }

  const auto& rate = stream.frame_rate;
  // A zero or negative count means the length comes from the sound.
  std::uint64_t frame_count = options.frame_count > 0 ? static_cast<std::uint64_t>(options.frame_count) : 0;
  if (frame_count == 0) {
    for (const auto& pcm : audio) {
      // The longest track decides, with a partial frame rounded up: at 15 frames per second,
      // 441000 samples per channel at 44100 Hz give 150 frames, and one sample more gives 151.
      const std::uint64_t n = ceil_div(pcm->frames() * static_cast<std::uint64_t>(rate.numerator),
                                       static_cast<std::uint64_t>(pcm->sample_rate()) * rate.denominator);
      frame_count = std::max(frame_count, n);
    }
    if (frame_count == 0) return fail(failed(AuthorError::BadFrameCount));
  }
  plan.frame_count = frame_count;

  // The channel checks, before any sound is encoded or any file opened.
  if (const InterleaveError e = layout_error(stream, std::span(options.audio_channels).first(audio.size()));
      e != InterleaveError::None)
    return fail(interleave_failed(e));

  // Sound covers the whole movie, however long the tracks given.
  if (!audio.empty()) {
    // The count is at least 1 here, so the subtraction cannot wrap. The slot count up to the end
    // of the last frame is divided by the sector period, rounding up: 100 slots with a period of 8
    // would need 13 sectors per track.
    const std::uint64_t slots = rate.end_slot(frame_count - 1);
    plan.tracks =
        encode_tracks(stream.audio_format, options.audio_channels, std::move(audio),
                      ceil_div(slots, static_cast<std::uint64_t>(stream.audio_format.sector_period())),
                      plan.encoders);
  }
  return plan;
}

// Encodes every picture and interleaves it with the sound; the sectors go to `sink`, or
// into the result without one.
AuthoredStream run_movie(const MovieOptions& options, const PictureSource& pictures, MoviePlan plan,
                         SectorSink* sink) {
  const InterleaveOptions& stream = options.stream;
  Interleaver interleaver(stream, std::move(plan.tracks), sink);
  if (interleaver.error() != InterleaveError::None) return interleave_failed(interleaver.error());

  AuthoredStream result;
  for (std::uint64_t f = 0; f < plan.frame_count; ++f) {
    RgbPicture picture = pictures(static_cast<int>(f));
    // The source may deliver pictures of any size; the stream's dimensions win.
    if (picture.width != stream.width || picture.height != stream.height) {
      picture = resize_picture(picture, stream.width, stream.height);
    }
    const TransformedPicture transformed = TransformedPicture::from_rgb(picture);
    EncodedFrame frame;
    if (options.quantiser != 0) {
      frame.bytes = encode_mdec_frame(transformed, options.quantiser, options.mdec_version);
      frame.quantiser = options.quantiser;
    } else {
      // The budget is counted in sectors, hence the multiplication to bytes. It is asked for
      // before add_frame, as it concerns the frame about to be added.
      frame = encode_mdec_frame_to_fit(transformed, interleaver.next_frame_budget() * kVideoPayloadSize,
                                       options.mdec_version);
      // A frame too large even at the coarsest scale is still passed on, and only counted here.
      if (!frame.fits) ++result.frames_over_budget;
    }
    if (const InterleaveError e = interleaver.add_frame(frame.bytes); e != InterleaveError::None) {
      return interleave_failed(e);
    }
    result.frame_quantisers.push_back(frame.quantiser);
  }
  result.sectors = interleaver.finish();
  result.sector_count = interleaver.sector_count();
  // Must follow finish(), since encoders may still be reading sound until then. A failure discards
  // the result, but sectors already handed to a sink are not taken back.
  if (!all_sound_read(plan.encoders)) return failed(AuthorError::AudioRead);
  return result;
}

// Sound tracks alone laid out, to `sink` or into the result without one.
AuthoredStream run_xa(const InterleaveOptions& stream, std::span<const std::uint8_t> channels,
                      PcmTracks audio, SectorSink* sink) {
  if (AuthoredStream failure = check_xa(stream, channels, audio); !failure.ok()) return failure;
  std::vector<std::shared_ptr<XaTrackEncoder>> encoders;
  // The zero lets each track keep its own length, as there are no pictures to match.
  Interleaver interleaver(stream, encode_tracks(stream.audio_format, channels, std::move(audio), 0, encoders),
                          sink);
  if (interleaver.error() != InterleaveError::None) return interleave_failed(interleaver.error());
  AuthoredStream result;
  result.sectors = interleaver.finish();
  result.sector_count = interleaver.sector_count();
  if (!all_sound_read(encoders)) return failed(AuthorError::AudioRead);
  return result;
}

// A device or pipe cannot take the RIFF header written last.
bool seekable_target(const std::string& path) {
  namespace fs = std::filesystem;
  // With an error code, the status query reports failure without throwing. A missing path counts
  // as seekable, because writing will create a regular file there.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !fs::exists(status) || fs::is_regular_file(status);
}

// Runs `make` with a sink writing to `path` in `form`. A RIFF file needs its header
// rewritten at the end, so a pipe or device target gets the sectors made in memory first.
AuthoredStream write_stream(const std::string& path, SectorForm form,
                            const std::function<AuthoredStream(SectorSink*)>& make) {
  if (form == SectorForm::Riff && !seekable_target(path)) {
    AuthoredStream result = make(nullptr);
    write_result(path, form, result);
    return result;
  }
  // `make` is called once on either path, and must be: the callers' lambdas move their plan or
  // readers into it.
  AuthoredStream result;
  const WriteError e = write_file_with(path, [&](std::FILE* f) {
    SectorFileWriter writer(f, form);
    result = make(&writer);
    // finish() runs even when authoring failed, and false is returned if either went wrong.
    return writer.finish() && result.ok();
  });
  // An authoring error takes precedence, so a write error is recorded only when `make` itself
  // succeeded.
  if (result.ok() && e != WriteError::None) {
    result.error = AuthorError::Write;
    result.write_error = e;
  }
  return result;
}

}  // namespace

AuthoredStream author_movie(const MovieOptions& options, const PictureSource& pictures,
                            std::span<const PcmAudio> audio) {
  MoviePlan plan = plan_movie(options, readers_of(audio));
  if (!plan.failure.ok()) return std::move(plan.failure);
  return run_movie(options, pictures, std::move(plan), nullptr);
}

AuthoredStream author_xa(const InterleaveOptions& stream, std::span<const std::uint8_t> channels,
                         std::span<const PcmAudio> audio) {
  return run_xa(stream, channels, readers_of(audio), nullptr);
}

AuthoredStream author_movie_file(const std::string& path, SectorForm form, const MovieOptions& options,
                                 const PictureSource& pictures, PcmTracks audio) {
  // Planning happens before the target is opened, so refused options leave the path untouched;
  // picture and sound failures can still arise once writing has begun.
  MoviePlan plan = plan_movie(options, std::move(audio));
  if (!plan.failure.ok()) return std::move(plan.failure);
  return write_stream(path, form,
                      [&](SectorSink* sink) { return run_movie(options, pictures, std::move(plan), sink); });
}

AuthoredStream author_movie_file(const std::string& path, SectorForm form, const MovieOptions& options,
                                 const PictureSource& pictures, std::span<const PcmAudio> audio) {
  return author_movie_file(path, form, options, pictures, readers_of(audio));
}

AuthoredStream author_xa_file(const std::string& path, SectorForm form, const InterleaveOptions& stream,
                              std::span<const std::uint8_t> channels, PcmTracks audio) {
  // The checks first, so that a refused call leaves no file.
  if (AuthoredStream failure = check_xa(stream, channels, audio); !failure.ok()) return failure;
  return write_stream(path, form,
                      [&](SectorSink* sink) { return run_xa(stream, channels, std::move(audio), sink); });
}

AuthoredStream author_xa_file(const std::string& path, SectorForm form, const InterleaveOptions& stream,
                              std::span<const std::uint8_t> channels, std::span<const PcmAudio> audio) {
  return author_xa_file(path, form, stream, channels, readers_of(audio));
}

}  // namespace psx::authoring
