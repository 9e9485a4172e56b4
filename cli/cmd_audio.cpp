/*
 * Decodes the XA sound of one channel, from a file or a disc image, into a WAV file or standard
 * output. The arguments and the output path are checked before the input is opened, and the zorvel
 * decoder then takes over the whole job. Otherwise sectors flow from the reader through
 * xa::decode_sector into a WavSink, inside a callback run by write_wav_output. The first sector
 * accepted fixes file, channel and format for the rest. One decoder state runs through all of
 * them, so they must be decoded in stream order.
 */
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

#include "authoring/wav_file.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output_files.h"
#include "cli/stream_input.h"
#include "cli/wav_output.h"
#include "cli/zorvel_commands.h"
#include "formats/xa_adpcm.h"
#include "platform/settings/same_file.h"

namespace psx::cli {

int run_audio(int argc, char** argv) {
  Options opts(argc, argv, {"channel", "disc", "decoder"}, {"overwrite", "quiet"});
  // -1 lies outside the accepted range and so means that no channel was asked for. number()
  // reports a bad value through opts.error(), which is why the error is tested after this call.
  const long long wanted = opts.number("channel", -1, 0, 255);
  if (!opts.error().empty()) return usage_error("audio", opts.error());
  if (opts.positional().size() != 2) return usage_error("audio", "give FILE and OUT.wav");
  const std::string which = opts.value_or("decoder", "reelix");
  if (which != "reelix" && which != "zorvel")
    return usage_error("audio", "--decoder must be reelix or zorvel");
  // Zorvel hands every audio sector over in order, whatever its channel.
  if (which == "zorvel" && wanted >= 0) return usage_error("audio", "--decoder zorvel takes no --channel");
  const std::string& path = opts.positional()[0];
  const std::string& out_path = opts.positional()[1];
  if (auto err = refuse_existing(out_path, opts.has("overwrite"))) return fail(*err);
  if (which == "zorvel") return zorvel_audio(path, out_path, opts.value("disc"));

  std::unique_ptr<StreamReader> reader;
  if (auto err = open_input(path, opts.value("disc"), reader)) return fail(*err);
  // Tested before the output is created, because writing over the input would destroy the sectors
  // still to be read.
  if (platform::is_input(out_path, {path})) return fail(out_path + " is one of the inputs");

  // The channel's first sector fixes the format, as the players take it.
  std::optional<XaSubheader> format;
  // Filled inside the callback and read after it for the summary.
  std::uint64_t sectors = 0, samples = 0;
  const int status = write_wav_output(out_path, [&](WavSink& wav) -> std::optional<std::string> {
    xa::DecoderState state;
    std::vector<std::int16_t> decoded(xa::kSamplesPerSector);
    RawSector s;
    for (std::uint64_t i = 0; i < reader->sector_count(); ++i) {
      if (!reader->read(i, s)) return path + ": read error at sector " + std::to_string(i);
      if (!is_audio_sector(s)) continue;
      const XaSubheader sh = s.subheader();
      if (format) {
        // Both numbers must match. If the first sector was file 1 channel 1, then file 1 channel 2
        // and file 2 channel 1 are both passed over.
        if (sh.channel != format->channel || sh.file != format->file) continue;
      } else {
        if (wanted >= 0 && sh.channel != wanted) continue;
        format = sh;
        // Reached once, before the first append, since format stays set from here on.
        wav.set_format(sh.sample_rate(), sh.stereo() ? 2 : 1);
      }
      // Stereo comes from the first sector, so a later sector's own coding byte has no effect. The
      // fixed-size span needs exactly kSamplesPerSector elements, which the vector keeps because
      // it is never resized; n says how many were filled.
      const std::size_t n = xa::decode_sector(s.bytes, format->stereo(), state,
                                              std::span<std::int16_t, xa::kSamplesPerSector>(decoded));
      wav.append(std::span(decoded).first(n));
      ++sectors;
    }
    if (!format)
      return wanted >= 0 ? path + ": no audio sector of channel " + std::to_string(wanted)
                         : path + ": no audio sector in the file";
    samples = wav.samples();
    return std::nullopt;
  });
  if (status != 0) return status;
  if (opts.has("quiet")) return 0;
  // The sink counts the samples of both channels, so 4032 stereo samples are reported as 2016. The
  // text moves to stderr when the WAV itself goes to standard output, or the two would mix.
  const int channels = format->stereo() ? 2 : 1;
  (out_path == "-" ? std::cerr : std::cout)
      << sectors << " audio sectors of file " << int(format->file) << " channel " << int(format->channel)
      << ": " << samples / static_cast<std::uint64_t>(channels) << " samples at " << format->sample_rate()
      << " Hz " << (channels == 2 ? "stereo" : "mono") << " written to "
      << (out_path == "-" ? "standard output" : out_path) << "\n";
  return 0;
}

}  // namespace psx::cli
