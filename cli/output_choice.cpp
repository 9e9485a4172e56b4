/*
 * Turns --format, --codec and --audio into a checked choice and carries it into a conversion or an
 * export. parse_output_choice has to succeed first, because the later functions look the codec
 * name up again without reporting a bad one. An AVI codec travels on as a FourCC handler, while
 * Matroska and MP4 travel as a factory that opens the libav sink when it is called. Uncompressed
 * AVI is accepted before the FFmpeg libraries are looked for, so it works without them.
 */
#include "cli/output_choice.h"

#include <cstdio>
#include <filesystem>

#include "platform/avi/libav_module.h"

namespace psx::cli {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

namespace libav = platform::libav;

// The options are captured by value, so the factory stays usable after `choice` is gone.
platform::MovieSinkFactory sink_factory(const OutputChoice& choice, bool variable_rate) {
  libav::MovieOptions options;
  options.container = choice.format == OutputFormat::mp4 ? libav::Container::mp4 : libav::Container::matroska;
  options.video = libav::video_codec_named(choice.codec);
  const std::string audio = !choice.audio.empty()                ? choice.audio
                            : choice.format == OutputFormat::mp4 ? "aac"
                                                                 : "flac";
  // Any name but pcm and aac lands on FLAC here; parse_output_choice has already refused unknown
  // names.
  options.sound = audio == "pcm"   ? libav::SoundCodec::pcm
                  : audio == "aac" ? libav::SoundCodec::aac
                                   : libav::SoundCodec::flac;
  options.threads = choice.threads;
  options.variable_rate = variable_rate;
  return [options](const platform::MovieSinkSetup& setup) {
    std::string error;
    auto sink = libav::open_movie(setup, options, error);
    // The factory hands back only a sink, so the reason for a failure is printed here and the
    // caller just gets null.
    if (!sink) std::fprintf(stderr, "psxmedia: %s: %s\n", setup.path.string().c_str(), error.c_str());
    return sink;
  };
}

platform::FourCC avi_handler(const OutputChoice& choice) {
  if (const auto* codec = libav::video_codec_named(choice.codec)) return codec->handler;
  return platform::kDibHandler;
}

}  // namespace

std::set<std::string> with_output_options(std::set<std::string> valued) {
  valued.insert(kOutputOptions.begin(), kOutputOptions.end());
  return valued;
}

// The container is settled first, because the default codec and the allowed codecs and sound
// formats depend on it. After an error text `choice` may already be partly filled. `threads` is
// not touched.
std::optional<std::string> parse_output_choice(const Options& opts, const std::string& out,
                                               OutputChoice& choice) {
  std::string format = opts.value_or("format", "");
  // Case is ignored in the extension only: "A.MKV" gives mkv, but --format MKV is refused below.
  // An empty `out` or any other extension gives avi.
  if (format.empty()) {
    const std::string ext = lower(std::filesystem::path(out).extension().string());
    format = ext == ".mkv" ? "mkv" : ext == ".mp4" ? "mp4" : "avi";
  }
  if (format == "avi") {
    choice.format = OutputFormat::avi;
  } else if (format == "mkv") {
    choice.format = OutputFormat::mkv;
  } else if (format == "mp4") {
    choice.format = OutputFormat::mp4;
  } else {
    return "--format: unknown value '" + format + "' (avi, mkv or mp4)";
  }
  const bool avi = choice.format == OutputFormat::avi;
  choice.codec = opts.value_or("codec", avi ? "raw" : "h264");
  // Left empty when not given; sink_factory then picks the container's default.
  choice.audio = opts.value_or("audio", "");
  const std::set<std::string> codecs =
      avi ? std::set<std::string>{"raw", "mjpeg", "ffv1", "utvideo", "huffyuv", "h264"}
          : std::set<std::string>{"h264", "ffv1"};
  if (!codecs.count(choice.codec))
    return "--codec: '" + choice.codec + "' cannot go into " + (avi ? "an AVI" : std::string("a ") + format) +
           " file";
  if (!choice.audio.empty()) {
    if (avi) return "--audio: AVI files keep the sound as PCM";
    if (choice.audio != "pcm" && choice.audio != "flac" && choice.audio != "aac")
      return "--audio: unknown value '" + choice.audio + "' (pcm, flac or aac)";
    if (choice.audio == "pcm" && choice.format == OutputFormat::mp4)
      return "--audio: MP4 files take flac or aac";
  }
  // Must stay ahead of the library check, or plain AVI output would fail on a system without
  // FFmpeg.
  if (avi && choice.codec == "raw") return std::nullopt;
  if (libav::module() == nullptr)
    return libav::module_built() ? std::string("--codec/--format: the FFmpeg libraries cannot be loaded (") +
                                       libav::kModuleFileName +
                                       " or the libraries it needs are missing): " + libav::module_error()
                                 : "--codec/--format: this psxmedia was built without the FFmpeg libraries";
  const auto* codec = libav::video_codec_named(choice.codec);
  // A codec allowed for the container can still be missing from the installed libraries, so this
  // is asked separately.
  if (codec == nullptr || !libav::installed(*codec))
    return "--codec: the installed FFmpeg libraries have no " + choice.codec + " encoder";
  return std::nullopt;
}

std::string with_output_extension(const std::string& path, const OutputChoice& choice) {
  if (choice.format == OutputFormat::avi) return path;
  std::filesystem::path p(path);
  // Replaces whatever extension is there: with mkv chosen, "clip.avi" and "clip.v2" both become
  // "clip.mkv".
  p.replace_extension(choice.format == OutputFormat::mp4 ? "mp4" : "mkv");
  return p.string();
}

void apply_output_choice(const OutputChoice& choice, vidmora::ConversionSettings& settings) {
  if (choice.format == OutputFormat::avi && choice.codec == "raw") return;
  libav::set_encoder_threads(choice.threads);
  if (choice.format == OutputFormat::avi) {
    settings.avi.fcc_handler = avi_handler(choice).value();
    // Quality drives the encoder here; its own key-frame spacing stays.
    settings.avi.flags = vidmora::AviOptions::kValid;
    return;
  }
  // Read now and fixed in the factory, so the mode and frame rate in `settings` must be final
  // before this call.
  const bool variable_rate = settings.mode == vidmora::ConvertMode::Vedud ||
                             settings.frame_rate_setting == vidmora::kFrameRateVariable;
  settings.output = sink_factory(choice, variable_rate);
}

reelix::AviExportReport export_to_choice(reelix::PlaybackEngine& engine, const std::string& out,
                                         const OutputChoice& choice) {
  if (choice.format != OutputFormat::avi || choice.codec != "raw") libav::set_encoder_threads(choice.threads);
  if (choice.format != OutputFormat::avi)
    return reelix::export_movie(engine, out, sink_factory(choice, false));
  // Raw and compressed AVI both go this way; only the handler differs.
  platform::CompressorChoice compressor;
  compressor.handler = avi_handler(choice);
  return reelix::export_avi(engine, out, compressor);
}

}  // namespace psx::cli
