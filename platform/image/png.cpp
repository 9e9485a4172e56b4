/*
 * Writes a picture as an 8-bit RGB PNG through libpng, to a file or, for the path "-", to standard
 * output. The view is checked before anything is opened; then rows are converted and handed over
 * one at a time from the top line down, so only one converted row is held here. An error in the
 * library, or in the final flush or close, ends as IoError.
 */
#include "platform/image/png.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace psx::platform {

namespace {

// The last row needs only its pixels, not the whole stride.
bool view_fits(const PictureView& p) {
  if (p.width <= 0 || p.height <= 0) return false;
  const std::size_t bpp = p.layout == PixelLayout::Bgr24 ? 3 : 4;
  if (p.stride < bpp * static_cast<std::size_t>(p.width)) return false;
  return p.bytes.size() >=
         p.stride * static_cast<std::size_t>(p.height - 1) + bpp * static_cast<std::size_t>(p.width);
}

// libpng reports errors by longjmp; nothing with a destructor lives between setjmp and the
// calls that may jump.
bool encode(std::FILE* f, const PictureView& p, std::vector<std::uint8_t>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // A failed info allocation and a later jump share this cleanup; the null check comes first, so
  // setjmp runs only when both structures exist.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t bpp = p.layout == PixelLayout::Bgr24 ? 3 : 4;
  for (int y = 0; y < p.height; ++y) {
    // PNG stores the top line first, so a bottom-up picture is read from its last row in memory
    // backwards.
    const int memory_row = p.order == RowOrder::TopDown ? y : p.height - 1 - y;
    const std::uint8_t* src = p.bytes.data() + static_cast<std::size_t>(memory_row) * p.stride;
    for (int x = 0; x < p.width; ++x, src += bpp) {
      // Red and blue change places: the source is blue, green, red and PNG wants red, green, blue.
      row[3 * static_cast<std::size_t>(x)] = src[2];
      row[3 * static_cast<std::size_t>(x) + 1] = src[1];
      row[3 * static_cast<std::size_t>(x) + 2] = src[0];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PngWriteResult write_png24(const std::filesystem::path& path, const PictureView& picture) {
  if (!view_fits(picture)) return PngWriteResult::InvalidPicture;
  const bool to_stdout = path == "-";
  std::FILE* f = to_stdout ? stdout : std::fopen(path.c_str(), "wb");
  if (!f) return PngWriteResult::IoError;
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(picture.width));
  bool ok = encode(f, picture, row);
  // The flush or close stands before `&& ok` so that it runs even after a failed encode. Standard
  // output is only flushed, since it is not this function's to close.
  ok = (to_stdout ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  if (!ok) {
    std::error_code ec;
    if (!to_stdout && std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    return PngWriteResult::IoError;
  }
  return PngWriteResult::Ok;
}

}  // namespace psx::platform
