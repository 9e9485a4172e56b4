#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

#include "cli/commands.h"
#include "cli/movie_reader.h"
#include "cli/options.h"
#include "formats/mdec_decoder.h"
#include "platform/image/bmp.h"

namespace psx::cli {

int run_frames(int argc, char** argv) {
  Options opts(argc, argv, {"disc"}, {});
  if (!opts.error().empty()) return fail(opts.error());
  if (opts.positional().size() != 2) return fail("usage: psxmedia frames [--disc IMAGE] FILE DIR");
  const std::string& path = opts.positional()[0];
  const std::filesystem::path dir = opts.positional()[1];

  std::unique_ptr<StreamReader> reader;
  if (auto err = open_input(path, opts.value("disc"), reader)) return fail(*err);
  const auto movie = find_first_movie(*reader);
  if (!movie) return fail(path + ": no movie (no video sector) in the file");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(dir.string() + ": cannot create the folder: " + ec.message());

  // A frame may announce at most 65535 sectors; bound the buffer to what a picture of
  // the largest size could plausibly need.
  std::vector<std::uint8_t> frame(640 * 480 * 2 + 8 * kVideoPayloadSize);
  ReaderSectorSource source(*reader, movie->first_video_sector);
  int width = movie->width, height = movie->height;
  std::optional<mdec::ReferenceDecoder> decoder;
  int written = 0;
  for (;;) {
    const AssembledFrame f = assemble_frame(source, movie->identity, frame, nullptr);
    if (f.size == 0) break;
    const std::span<const std::uint8_t> bytes(frame.data(), f.collected);
    if (!decoder) {
      if (width == 0 || height == 0) guess_picture_size(bytes, f.size, width, height);
      decoder.emplace(width, height);
    }
    decoder->decode_frame(bytes);
    ++written;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.bmp", written);
    // The bitmap is bottom-up with W16 x H16 pixels; the picture is its top-left W x H.
    const std::size_t stride = decoder->stride();
    const auto rows_skipped = static_cast<std::size_t>(decoder->height16() - height);
    platform::PictureView view{decoder->bitmap().subspan(rows_skipped * stride), width, height,
                               stride, platform::PixelLayout::Bgrx32,
                               platform::RowOrder::BottomUp};
    if (platform::write_bmp24(dir / name, view) != platform::BmpWriteResult::Ok)
      return fail((dir / name).string() + ": cannot write the picture");
  }
  if (written == 0) return fail(path + ": no complete frame in the movie");
  std::cout << written << " frames (" << width << "x" << height << ") written to "
            << dir.string() << "\n";
  return 0;
}

}  // namespace psx::cli
