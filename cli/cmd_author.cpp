/*
 * Turns the author command's options into a movie, an XA sound file or, through run_author_disc, a
 * disc image. For the first two, the options fill an InterleaveOptions, and sound is gathered as
 * track readers that are all brought to one rate and channel count. A movie also gets a callback
 * that supplies the picture for a given frame number. The authoring library then writes the file,
 * pulling pictures and sound as it goes, so a picture that cannot be read is noticed only during
 * the writing and reported after it.
 */
#include <charconv>
#include <iostream>
#include <sstream>

#include "authoring/movie_author.h"
#include "authoring/test_signals.h"
#include "authoring/wav_file.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output_files.h"
#include "cli/picture_input.h"

namespace psx::cli {

namespace {

// Takes "N" or "N/D". Without a slash, find gives npos, substr takes the whole text and the
// denominator is "1", so "15" becomes 15/1.
bool parse_fps(const std::string& text, authoring::FrameRate& rate) {
  const auto slash = text.find('/');
  const std::string num = text.substr(0, slash);
  const std::string den = slash == std::string::npos ? "1" : text.substr(slash + 1);
  auto parse = [](const std::string& t, int& v) {
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole part must be a number: "15x" stops before the end and fails, and so does the empty
    // denominator of "15/". A failed call may already have changed the rate, so the caller must
    // not go on with it.
    return ec == std::errc() && p == t.data() + t.size() && v > 0 && v <= 1000;
  };
  return parse(num, rate.numerator) && parse(den, rate.denominator);
}

// An unknown name leaves form as it was.
bool parse_form(const std::string& text, SectorForm& form) {
  if (text == "riff")
    form = SectorForm::Riff;
  else if (text == "raw2352")
    form = SectorForm::Raw2352;
  else if (text == "raw2336")
    form = SectorForm::Raw2336;
  else
    return false;
  return true;
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  // Empty items are dropped: "a.wav,,b.wav" gives two names and "," gives none, which the --wav
  // branch reports as an error.
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

int run_author(int argc, char** argv) {
  // Handled before the options are parsed, since "help" alone would fail the test for two
  // positional arguments. argv starts at the command's own arguments, not at its name.
  if (argc >= 1 && std::string(argv[0]) == "help") {
    print_command_help(*find_command("author"), stdout);
    return 0;
  }
  Options opts(argc, argv,
               {"pictures", "size", "fps", "sectors-per-frame", "frames", "seconds", "version", "quant",
                "marking", "eof", "audio", "wav", "channels", "first-channel", "form", "add"},
               {"pattern", "audio-after", "no-pad", "mono", "stereo", "tone", "overwrite", "quiet"});
  if (!opts.error().empty()) return usage_error("author", opts.error());
  if (opts.positional().size() != 2 ||
      (opts.positional()[0] != "movie" && opts.positional()[0] != "xa" && opts.positional()[0] != "disc"))
    return usage_error("author", "give movie, xa or disc and OUT");
  if (auto err = refuse_existing(opts.positional()[1], opts.has("overwrite"))) return fail(*err);
  // A disc leaves here, so the stream options below are neither checked nor used for it.
  if (opts.positional()[0] == "disc")
    return run_author_disc(opts.positional()[1], opts.values("add"), opts.has("overwrite"));
  const bool movie = opts.positional()[0] == "movie";
  const std::string& out_path = opts.positional()[1];

  authoring::InterleaveOptions stream;
  int width = 320, height = 240;
  if (auto s = opts.value("size"); s && !parse_size(*s, width, height))
    return usage_error("author", "--size must be WIDTHxHEIGHT, for example 320x240");
  // The upper limit comes before the casts to 16 bits, which then cannot cut a large size down to
  // a small one.
  if (width > 640 || height > 480) return usage_error("author", "--size: at most 640x480");
  stream.width = static_cast<std::uint16_t>(width);
  stream.height = static_cast<std::uint16_t>(height);
  if (auto f = opts.value("fps"); f && !parse_fps(*f, stream.frame_rate))
    return usage_error("author", "--fps must be a frame rate such as 15 or 30000/1001");
  // Comes after --fps and replaces it. The rate is 150 sectors a second over the sectors each
  // frame takes: 10 sectors give 150/10, or 15 frames a second.
  if (opts.has("sectors-per-frame"))
    stream.frame_rate = {150, static_cast<int>(opts.number("sectors-per-frame", 10, 1, 150))};

  const std::string audio_rate = opts.value_or("audio", "37800");
  const bool with_audio = audio_rate != "none";
  if (with_audio && audio_rate != "37800" && audio_rate != "18900")
    return usage_error("author", "--audio must be 37800, 18900 or none");
  // "none" also leaves 37800 here. An XA file made with --audio none still gets its tone at that
  // rate, because only movies go without sound.
  stream.audio_format.sample_rate = audio_rate == "18900" ? 18900 : 37800;
  stream.audio_format.stereo = !opts.has("mono");

  if (auto m = opts.value("marking")) {
    if (*m == "data")
      stream.video_marking = authoring::VideoMarking::DataRealTime;
    else if (*m == "video")
      stream.video_marking = authoring::VideoMarking::VideoForm1;
    else if (*m == "video-form2")
      stream.video_marking = authoring::VideoMarking::VideoForm2;
    else
      return usage_error("author", "--marking must be data, video or video-form2");
  }
  if (opts.has("audio-after")) stream.audio_start = authoring::AudioStart::AfterFirstPicture;
  if (auto e = opts.value("eof")) {
    if (*e == "last-audio")
      stream.end_of_file = authoring::EndOfFileMark::LastAudioSector;
    else if (*e == "last")
      stream.end_of_file = authoring::EndOfFileMark::LastSector;
    else if (*e == "none")
      stream.end_of_file = authoring::EndOfFileMark::None;
    else
      return usage_error("author", "--eof must be last-audio, last or none");
  }
  stream.pad_frames = !opts.has("no-pad");
  SectorForm form = SectorForm::Riff;
  if (auto f = opts.value("form"); f && !parse_form(*f, form))
    return usage_error("author", "--form must be riff, raw2352 or raw2336");

  // The default 0 is below the accepted range, so 0 later means that the option was not given. The
  // same holds for quant.
  const long long frames_opt = opts.number("frames", 0, 1, 100000);
  const long long seconds = opts.number("seconds", 5, 1, 3600);
  const long long channels = opts.number("channels", 1, 1, 32);
  const long long first_channel = opts.number("first-channel", 1, 0, 31);
  const int version = static_cast<int>(opts.number("version", 2, 0, 3));
  const int quant = static_cast<int>(opts.number("quant", 0, 1, 63));
  // Tested a second time because the number() calls above report values out of range through it.
  if (!opts.error().empty()) return usage_error("author", opts.error());

  // Sound tracks, read as the stream is laid out: WAV files, or a generated tone of the
  // chosen length.
  authoring::PcmTracks tracks;
  const int track_channels = stream.audio_format.channels();
  // Given WAV files replace the tone, and their order decides the channel numbers. Each reader is
  // moved into an adapter, so every track delivers the stream's rate and channel count whatever
  // its file holds.
  if (auto wavs = opts.value("wav")) {
    for (const auto& name : split_list(*wavs)) {
      authoring::WavError e = authoring::WavError::None;
      auto wav = authoring::open_wav(name, e);
      if (!wav) return fail(name + ": " + authoring::wav_error_text(e));
      tracks.push_back(authoring::in_format(std::move(wav), stream.audio_format.sample_rate, track_channels));
    }
    if (tracks.empty()) return usage_error("author", "--wav needs at least one file");
  } else if (with_audio || !movie) {
    // Counted per channel: the default 5 seconds at 37800 Hz give 189000.
    const auto length =
        static_cast<std::size_t>(seconds) * static_cast<std::size_t>(stream.audio_format.sample_rate);
    for (long long c = 0; c < channels; ++c)
      tracks.push_back(authoring::test_tone_reader(stream.audio_format.sample_rate, track_channels, length));
  }
  if (!movie && tracks.empty()) return fail("an XA file needs sound");
  // The tracks are dropped only now, so a WAV file that cannot be opened still ends the command
  // even with --audio none.
  if (movie && !with_audio) tracks.clear();
  // Tracks get consecutive numbers: with --first-channel 3, two tracks become channels 3 and 4.
  std::vector<std::uint8_t> channel_numbers;
  for (std::size_t t = 0; t < tracks.size(); ++t)
    channel_numbers.push_back(static_cast<std::uint8_t>(first_channel + static_cast<long long>(t)));

  authoring::AuthoredStream result;
  if (movie) {
    authoring::MovieOptions options;
    options.stream = stream;
    options.mdec_version = version;
    options.quantiser = quant;
    options.audio_channels = channel_numbers;
    const double fps = double(stream.frame_rate.numerator) / stream.frame_rate.denominator;
    // --frames wins. Next, a given --seconds, or a movie without sound, sets the length, rounded
    // to the nearest frame: 5 seconds at 15 fps give 75. Otherwise the count stays 0 and the sound
    // tracks are there to go by.
    options.frame_count = frames_opt > 0 ? static_cast<int>(frames_opt)
                          : (opts.has("seconds") || tracks.empty())
                              ? static_cast<int>(double(seconds) * fps + 0.5)
                              : 0;
    authoring::PictureSource pictures;
    std::vector<std::string> files;
    if (auto dir = opts.value("pictures")) {
      files = list_pictures(*dir);
      if (files.empty()) return fail(*dir + ": no .bmp or .ppm pictures in the folder");
      // With a folder of pictures and no --frames, each picture is shown once and --seconds does
      // not count.
      if (frames_opt == 0) options.frame_count = static_cast<int>(files.size());
    }
    std::string picture_error;
    if (!files.empty()) {
      pictures = [&](int frame) {
        authoring::RgbPicture p;
        // The list starts again when the movie is longer: with 3 files, frame 4 takes index 1.
        const std::string& name = files[static_cast<std::size_t>(frame) % files.size()];
        if (auto e = read_picture(name, p)) {
          // The callback can only return a picture, so a failure is noted here and a blank picture
          // of the right size stands in. Only the first message is kept.
          if (picture_error.empty()) picture_error = name + ": " + *e;
          return authoring::RgbPicture(width, height);
        }
        return p;
      };
    } else {
      pictures = [&](int frame) { return authoring::test_picture(width, height, frame); };
    }
    result = authoring::author_movie_file(out_path, form, options, pictures, std::move(tracks));
    // Tested before the result, since the authoring call may succeed with the blank pictures in
    // place.
    if (!picture_error.empty()) return fail(picture_error);
  } else {
    result = authoring::author_xa_file(out_path, form, stream, channel_numbers, std::move(tracks));
  }
  if (!result.ok()) return fail(out_path + ": " + authoring::author_error_text(result));
  if (opts.has("quiet")) return 0;
  std::cout << out_path << ": " << result.sector_count << " sectors (" << sector_form_name(form) << ")";
  if (movie && !result.frame_quantisers.empty())
    std::cout << ", " << result.frame_quantisers.size() << " frames";
  if (result.frames_over_budget) std::cout << ", " << result.frames_over_budget << " over budget";
  std::cout << "\n";
  return 0;
}

}  // namespace psx::cli
