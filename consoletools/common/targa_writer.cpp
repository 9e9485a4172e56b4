/*
 * Writes a picture as a Targa file, taking the input's rows from last to first. `write_targa`
 * checks size and extent before it creates the output, then writes the encoded header and passes
 * each row through a source buffer, a converter and a target buffer. Depths other than 16 and 24
 * end after the header. Any failure after creation goes through `discard`.
 */
#include "consoletools/common/targa_writer.h"

#include <cstdio>
#include <vector>

#include "formats/byte_order.h"

namespace psx::consoletools {

tgahead make_tgahead(std::uint16_t width, std::uint16_t height, int depth) {
  tgahead header;
  header.Width = width;
  header.Height = height;
  if (depth == 16) {
    header.PixDepth = 16;
    header.ImgDescript = 1;
  } else if (depth == 24) {
    header.PixDepth = 24;
  }
  return header;
}

// Encodes field by field, since the struct's padding and the machine's byte order must not reach
// the file. A width of 320 (0x0140) becomes 0x40, 0x01 at bytes 12 and 13.
std::array<std::uint8_t, kTgaHeaderSize> encode_tgahead(const tgahead& h) {
  auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
  auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  return {h.IDLen,       h.CMapType,  h.ImageType,  lo(h.CMapStart), hi(h.CMapStart), lo(h.CMapLen),
          hi(h.CMapLen), h.CMapDepth, lo(h.XOff),   hi(h.XOff),      lo(h.YOff),      hi(h.YOff),
          lo(h.Width),   hi(h.Width), lo(h.Height), hi(h.Height),    h.PixDepth,      h.ImgDescript};
}

void convert_row_16(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  // Adding to `i` rather than subtracting from the size keeps the test right for empty spans,
  // whose unsigned size would wrap.
  for (std::size_t i = 0; i + 1 < in.size() && i + 1 < out.size(); i += 2) {
    const std::uint16_t colour = read_le16(&in[i]);
    const std::uint16_t converted = psx_to_tga16(colour);
    out[i] = static_cast<std::uint8_t>(converted);
    out[i + 1] = static_cast<std::uint8_t>(converted >> 8);
  }
}

// The spans must not overlap: writing `out[i]` first would destroy the red byte still needed for
// `out[i + 2]`.
void convert_row_24(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i + 2 < in.size() && i + 2 < out.size(); i += 3) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
  }
}

// Divides instead of multiplying so that large values cannot overflow. With 9-byte rows, stride
// 10, height 2 and start 20, a size of 39 leaves 19 bytes and (19 - 9) / 10 = 1 further row, which
// fits; a size of 38 gives 0 and is refused.
bool PixelRows::fits_in(std::uint64_t size) const {
  if (data_start > size) return false;
  // Without this return `height - 1` would wrap around.
  if (height == 0) return true;
  const std::uint64_t room = size - data_start;
  // The last row needs only its pixels, not the padding up to the next stride.
  return row_bytes() <= room && (height - 1) <= (room - row_bytes()) / (stride ? stride : 1);
}

bool write_targa(InputStream& in, const char* source_name, const char* dest_name, const PixelRows& rows) {
  // Comes first because it bounds the later products and keeps the 16-bit casts for the header
  // from cutting off digits.
  if (rows.width > kTgaMaxSide || rows.height > kTgaMaxSide) {
    std::printf("  ERROR: Image of %llu x %llu pixels is too large for Targa output\n\n",
                static_cast<unsigned long long>(rows.width), static_cast<unsigned long long>(rows.height));
    return false;
  }
  // Checked before `create`, which would empty an existing destination file.
  if (rows.copies_pixels() && !rows.fits_in(in.size())) {
    std::printf("  ERROR: Source file %s is too short for the image data\n\n", source_name);
    return false;
  }
  if (rows.copies_pixels() && (rows.width == 0 || rows.height == 0)) {
    std::printf("  ERROR: Image of %llu x %llu pixels holds no pixels\n\n",
                static_cast<unsigned long long>(rows.width), static_cast<unsigned long long>(rows.height));
    return false;
  }
  auto out = OutputFile::create(dest_name);
  if (!out) {
    std::printf("  ERROR: Cannot open file %s for output\n\n", dest_name);
    return false;
  }
  const tgahead header = make_tgahead(static_cast<std::uint16_t>(rows.width),
                                      static_cast<std::uint16_t>(rows.height), rows.depth);
  bool ok = out->write(encode_tgahead(header));

  if (ok && rows.copies_pixels()) {
    std::printf("\n %llu bytes to decode \n", static_cast<unsigned long long>(rows.numbytes()));
    std::vector<std::uint8_t> source_row(rows.row_bytes());
    std::vector<std::uint8_t> target_row(rows.row_bytes());
    for (std::uint64_t done = 0; ok && done < rows.height; ++done) {
      // With 240 lines the first row read is 239 and the last is 0, hence a seek for every row.
      const std::uint64_t row = rows.height - done - 1;
      // Can still fail after `fits_in` if the file shrank since it was opened.
      if (!in.seek(rows.data_start + row * rows.stride) || !in.read(source_row)) {
        std::printf("  ERROR: Source file %s is too short for the image data\n\n", source_name);
        out->discard();
        return false;
      }
      if (rows.depth == 16)
        convert_row_16(source_row, target_row);
      else
        convert_row_24(source_row, target_row);
      ok = out->write(target_row);
    }
  }
  // `close` stands on the left so that it runs even when a write has already failed.
  if (!out->close() || !ok) {
    std::printf("  ERROR: Cannot write file %s\n\n", dest_name);
    out->discard();
    return false;
  }
  return true;
}

}  // namespace psx::consoletools
