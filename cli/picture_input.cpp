/*
 * Loads BMP and PPM pictures into one RGB layout and lists such files in a folder. The extension,
 * compared in lower case, picks the decoder, and the same two extensions filter the listing. BMP
 * goes through the platform reader and has its channels swapped, while PPM is read whole into
 * memory and parsed here; both report failure as text without the path.
 */
#include "cli/picture_input.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "authoring/file_output.h"
#include "platform/image/bmp.h"

namespace psx::cli {

namespace {

std::string lower_extension(const std::filesystem::path& p) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e;
}

// P6 with maxval 255: "P6", width, height, maxval as text with comments, one white space,
// then the pixels.
std::optional<std::string> parse_ppm(const std::vector<std::uint8_t>& bytes, authoring::RgbPicture& out) {
  std::size_t pos = 0;
  auto skip_space = [&] {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(bytes[pos])) {
        ++pos;
      } else {
        break;
      }
    }
  };
  // Leaves pos just past the last digit it took. At most six digits are read, so v stays at or
  // below 999999 and cannot overflow.
  auto number = [&](long& v) {
    skip_space();
    v = 0;
    std::size_t digits = 0;
    while (pos < bytes.size() && std::isdigit(bytes[pos]) && digits < 6) {
      v = v * 10 + (bytes[pos++] - '0');
      ++digits;
    }
    return digits > 0;
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return "not a binary PPM (P6) file";
  pos = 2;
  long w = 0, h = 0, maxval = 0;
  if (!number(w) || !number(h) || !number(maxval)) return "malformed PPM header";
  if (maxval != 255) return "only 8-bit PPM files are supported";
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return "PPM picture size out of range";
  // skip_space would not do here: a first pixel byte of 10 or 32 would be taken for white space.
  ++pos;  // the single white space before the pixels
  // At most 4096 * 4096 * 3 = 50331648 bytes, because of the size limits above.
  const std::size_t need = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
  // pos can be one past the end after the increment, so it is compared first; otherwise the
  // unsigned subtraction would wrap to a huge count.
  if (pos > bytes.size() || bytes.size() - pos < need) return "PPM file is truncated";
  out = authoring::RgbPicture(static_cast<int>(w), static_cast<int>(h));
  std::copy_n(bytes.begin() + static_cast<long>(pos), need, out.rgb.begin());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_picture(const std::string& path, authoring::RgbPicture& out) {
  const std::string ext = lower_extension(path);
  if (ext == ".bmp") {
    platform::BmpPicture bmp;
    switch (platform::read_bmp(path, bmp)) {
      case platform::BmpReadResult::Ok: break;
      case platform::BmpReadResult::IoError: return "cannot read the file";
      case platform::BmpReadResult::Malformed: return "not a valid BMP file";
      case platform::BmpReadResult::Unsupported: return "only uncompressed 24/32-bit BMP files are supported";
    }
    out = authoring::RgbPicture(bmp.width, bmp.height);
    // A pixel is three bytes, blue first in the source and red first in the target: 10 20 30
    // becomes 30 20 10.
    for (std::size_t i = 0; i < bmp.bgr.size(); i += 3) {
      out.rgb[i] = bmp.bgr[i + 2];
      out.rgb[i + 1] = bmp.bgr[i + 1];
      out.rgb[i + 2] = bmp.bgr[i];
    }
    return std::nullopt;
  }
  if (ext == ".ppm") {
    std::vector<std::uint8_t> bytes;
    if (!authoring::read_file(path, bytes)) return "cannot read the file";
    return parse_ppm(bytes, out);
  }
  return "pictures must be .bmp or .ppm files";
}

std::vector<std::string> list_pictures(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With `ec`, a folder that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string ext = lower_extension(entry.path());
    if (entry.is_regular_file(ec) && (ext == ".bmp" || ext == ".ppm")) names.push_back(entry.path().string());
  }
  // Directory order is unspecified. The sort compares characters, not numbers, so f10.bmp comes
  // before f2.bmp.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace psx::cli
