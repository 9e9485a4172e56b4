/*
 * Scans a stream from its start for the first video sector with a non-zero sector count, and takes
 * the movie's identity and size from it.
 */
#include "cli/movie_reader.h"

#include "formats/mdec_decoder.h"

namespace psx::cli {

std::optional<MovieInfo> find_first_movie(StreamReader& reader) {
  RawSector s;
  for (std::uint64_t i = 0; i < reader.sector_count(); ++i) {
    if (!reader.read(i, s)) break;
    if (!is_video_sector(s)) continue;
    const StrSectorHeader h = s.str_header();
    if (h.sector_count == 0) continue;
    MovieInfo info;
    info.identity = MovieIdentity::from_sector(s);
    info.first_video_sector = i;
    // Width and height are judged separately: a header of 1000x240 gives 0x240, the 0 standing for
    // unknown.
    info.width = h.width > 640 ? 0 : h.width;
    info.height = h.height > 480 ? 0 : h.height;
    return info;
  }
  return std::nullopt;
}

void guess_picture_size(std::span<const std::uint8_t> frame, std::size_t frame_size, int& width,
                        int& height) {
  mdec::picture_size_from_macroblocks(mdec::count_macroblocks(frame, frame_size), width, height);
}

}  // namespace psx::cli
