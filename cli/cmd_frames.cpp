/*
 * Writes the wanted frames of a file's first movie as picture files, one frame in memory at a
 * time. Options are checked first, and a run for Zorvel leaves early through its own function.
 * Otherwise the sectors are assembled into one frame's bytes, a decoder behind a common interface
 * turns them into a picture, and the output object names and stores it. The decoder is created at
 * the first assembled frame, because the picture size may have to be worked out from that frame's
 * bytes.
 */
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "cli/commands.h"
#include "cli/frame_output.h"
#include "cli/help.h"
#include "cli/movie_reader.h"
#include "cli/options.h"
#include "cli/terminal_task_host.h"
#include "cli/zorvel_commands.h"
#include "formats/mdec_decoder.h"
#include "platform/image/bmp.h"
#include "reelix/engine/picture_pipeline.h"
#include "vidmora/core/frame_decoder.h"

namespace psx::cli {

namespace {

// One program's decoder: frame bytes in, the movie's W x H picture out.
class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Call this before picture(), which describes the result of the latest decoded frame.
  virtual void decode(std::span<const std::uint8_t> frame) = 0;
  virtual platform::PictureView picture() const = 0;
};

// The reference steps (Reelix's portable path), or Reelix's accelerated path with --fast.
class ReelixDecoder : public PictureDecoder {
 public:
  ReelixDecoder(int width, int height, bool fast) : width_(width), height_(height), fast_(fast) {
    // Only one of the two decoders is set up. Without --fast the optional reference_ is filled
    // here; with it reference_ stays empty, so the other methods test fast_ before they
    // dereference it.
    if (fast_) {
      pipeline_.flags.mmx = true;
      pipeline_.set_picture_size(width, height);
    } else {
      reference_.emplace(width, height);
    }
  }
  void decode(std::span<const std::uint8_t> frame) override {
    if (fast_)
      pipeline_.decode_frame(frame);
    else
      reference_->decode_frame(frame);
  }
  platform::PictureView picture() const override {
    // A bottom-up bitmap of W16 x H16 pixels: the picture is its top-left W x H.
    const auto bitmap = fast_ ? pipeline_.bitmap() : reference_->bitmap();
    const int height16 = fast_ ? pipeline_.height16() : reference_->height16();
    const std::size_t stride = fast_ ? pipeline_.stride() : reference_->stride();
    // Bottom-up storage puts the lowest row first, so the padding rows under the picture lie at
    // the start of the memory. With a height of 200 and a height16 of 208, 8 rows are skipped and
    // the view starts at the picture's own bottom row. Extra columns on the right need no
    // skipping: the width leaves them out while the stride still steps over them.
    const auto skipped = static_cast<std::size_t>(height16 - height_) * stride;
    return {bitmap.subspan(skipped),     width_, height_, stride, platform::PixelLayout::Bgrx32,
            platform::RowOrder::BottomUp};
  }

 private:
  int width_, height_;
  bool fast_;
  std::optional<mdec::ReferenceDecoder> reference_;
  reelix::PicturePipeline pipeline_;
};

// Vidmora's integer path, or its fast path with --fast; neutral gamma.
class VidmoraDecoder : public PictureDecoder {
 public:
  VidmoraDecoder(int width, int height, bool fast)
      : width_(width),
        height_(height),
        decoder_(width, height, fast ? vidmora::DecodePath::Mmx : vidmora::DecodePath::Integer,
                 vidmora::ConvertMode::Normal) {
    decoder_.set_gamma(vidmora::make_gamma_table(100));
  }
  void decode(std::span<const std::uint8_t> frame) override { decoder_.decode_frame(frame); }
  platform::PictureView picture() const override {
    return {decoder_.pixels(),          width_, height_, decoder_.stride(), platform::PixelLayout::Bgrx32,
            platform::RowOrder::TopDown};
  }

 private:
  int width_, height_;
  vidmora::FrameDecoder decoder_;
};

}  // namespace

// --format, --start, --count and -y for the frame pictures; the error text.
std::optional<std::string> frame_output_options(Options& opts, const std::string& dir, FrameOutput& out) {
  const auto format = picture_format(opts.value("format"), "", PictureFormat::Png);
  if (!format) return "--format must be png or bmp";
  out.dir = dir;
  out.format = *format;
  out.start = static_cast<std::uint64_t>(opts.number("start", 1, 1, 0xFFFFFFFFll));
  // Set only when --count was given, so that without it the default in FrameOutput stands.
  if (opts.value("count")) out.count = static_cast<std::uint64_t>(opts.number("count", 1, 1, 0xFFFFFFFFll));
  out.overwrite = opts.has("overwrite");
  // Checked after the number() calls above, since a bad number is reported through error() and not
  // by the returned value.
  if (!opts.error().empty()) return opts.error();
  return std::nullopt;
}

int run_frames(int argc, char** argv) {
  Options opts(argc, argv, {"disc", "decoder", "format", "start", "count"},
               {"fast", "vzoom", "overwrite", "quiet"});
  FrameOutput output;
  if (!opts.error().empty()) return usage_error("frames", opts.error());
  if (opts.positional().size() != 2) return usage_error("frames", "give FILE and DIR");
  if (auto err = frame_output_options(opts, opts.positional()[1], output)) return usage_error("frames", *err);
  const std::string& path = opts.positional()[0];
  const std::string which = opts.value_or("decoder", "reelix");
  if (which != "reelix" && which != "vidmora" && which != "zorvel")
    return usage_error("frames", "--decoder must be reelix, vidmora or zorvel");
  if (opts.has("vzoom") && which != "zorvel") return usage_error("frames", "--vzoom needs --decoder zorvel");
  const bool quiet = opts.has("quiet");
  if (which == "zorvel")
    return zorvel_frames(path, output, opts.has("fast"), opts.has("vzoom"), opts.value("disc"), quiet);

  std::unique_ptr<StreamReader> reader;
  if (auto err = open_input(path, opts.value("disc"), reader)) return fail(*err);
  const auto movie = find_first_movie(*reader);
  if (!movie) return fail(path + ": no movie (no video sector) in the file");
  // Runs only once a movie was found, so a file without one is reported before the output is
  // prepared.
  if (auto err = output.prepare()) return fail(*err);

  // A frame may announce up to 65535 sectors; bound the buffer to what a picture of the
  // largest size could plausibly need.
  std::vector<std::uint8_t> frame(640 * 480 * 2 + 8 * kVideoPayloadSize);
  ReaderSectorSource source(*reader, movie->first_video_sector);
  int width = movie->width, height = movie->height;
  std::unique_ptr<PictureDecoder> decoder;
  std::uint64_t number = 0, written = 0;
  ProgressLine progress("frames", quiet);
  // The question is about the frame to come: with 6 frames read it asks about frame 7, and the
  // loop ends without assembling a frame nobody wants.
  while (!output.done(number + 1)) {
    const AssembledFrame f = assemble_frame(source, movie->identity, frame, nullptr);
    if (f.size == 0) break;
    ++number;
    const std::span<const std::uint8_t> bytes(frame.data(), f.collected);
    if (!decoder) {
      // A movie may come without a width or height (0). The guess is made once, from the first
      // frame, and the size then holds for the whole run, even if that frame itself is not
      // written.
      if (width == 0 || height == 0) guess_picture_size(bytes, f.size, width, height);
      if (which == "vidmora")
        decoder = std::make_unique<VidmoraDecoder>(width, height, opts.has("fast"));
      else
        decoder = std::make_unique<ReelixDecoder>(width, height, opts.has("fast"));
    }
    // Frames before --start are not decoded: the decoders keep nothing between frames.
    if (!output.wanted(number)) continue;
    decoder->decode(bytes);
    if (auto err = output.write(number, decoder->picture())) {
      progress.end();
      return fail(*err);
    }
    ++written;
    progress.show(std::to_string(written) + " written, frame " + std::to_string(number));
  }
  progress.end();
  if (number == 0) return fail(path + ": no complete frame in the movie");
  // Frames were found but none was wanted: a movie of 100 frames with --start 200 ends here, with
  // the count in the message.
  if (written == 0)
    return fail(path + ": the movie has " + std::to_string(number) + " frames, none from frame " +
                std::to_string(output.start));
  if (!quiet)
    std::cout << written << " frames (" << width << "x" << height << ") written to " << output.dir.string()
              << " as " << output.name(output.start).filename().string() << (written > 1 ? " ..." : "")
              << "\n";
  return 0;
}

}  // namespace psx::cli
