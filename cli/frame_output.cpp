/*
 * Chooses between PNG and BMP and writes pictures, either one at a given path or numbered frames
 * in a folder. Each writing step returns an error text, empty when it worked. prepare() has to
 * create the folder before the first write(), which names the frame, asks refuse_existing and
 * hands the picture to write_picture. The start and count range is not checked in write();
 * wanted() and done() answer that for the caller.
 */
#include "cli/frame_output.h"

#include <cstdio>
#include <vector>

#include "cli/output_files.h"
#include "platform/image/png.h"

namespace psx::cli {

std::optional<PictureFormat> picture_format(const std::optional<std::string>& option, const std::string& path,
                                            PictureFormat fallback) {
  if (option) {
    if (*option == "png") return PictureFormat::Png;
    if (*option == "bmp") return PictureFormat::Bmp;
    return std::nullopt;
  }
  std::string ext = std::filesystem::path(path).extension().string();
  // Only ASCII letters are folded, whatever the locale, so "A.BMP" picks BMP; the option text
  // above is compared as typed.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".bmp") return PictureFormat::Bmp;
  if (ext == ".png") return PictureFormat::Png;
  return fallback;
}

std::optional<std::string> write_picture(const std::filesystem::path& path, const platform::PictureView& view,
                                         PictureFormat format) {
  if (path == "-" && format == PictureFormat::Bmp) {
    std::vector<std::uint8_t> file;
    // The flush belongs to the test: buffered bytes can fail to reach a full disk or closed pipe
    // after fwrite has counted them.
    if (platform::encode_bmp24(view, file) == platform::BmpWriteResult::Ok &&
        std::fwrite(file.data(), 1, file.size(), stdout) == file.size() && std::fflush(stdout) == 0)
      return std::nullopt;
    return std::string("standard output: cannot write the picture");
  }
  const bool ok = format == PictureFormat::Png
                      ? platform::write_png24(path, view) == platform::PngWriteResult::Ok
                      : platform::write_bmp24(path, view) == platform::BmpWriteResult::Ok;
  if (ok) return std::nullopt;
  return path.string() + ": cannot write the picture";
}

std::filesystem::path FrameOutput::name(std::uint64_t frame) const {
  char text[40];
  // Four digits are a minimum: frame 7 gives frame_0007.png and frame 12345 gives frame_12345.png.
  // The longest text, with a 20-digit number, takes 31 bytes with its terminator.
  std::snprintf(text, sizeof text, "frame_%04llu.%s", static_cast<unsigned long long>(frame), extension());
  return dir / text;
}

std::optional<std::string> FrameOutput::prepare() const {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return dir.string() + ": cannot create the folder: " + ec.message();
  return std::nullopt;
}

std::optional<std::string> FrameOutput::write(std::uint64_t frame, const platform::PictureView& view) const {
  const std::filesystem::path path = name(frame);
  if (auto err = refuse_existing(path.string(), overwrite)) return err;
  return write_picture(path, view, format);
}

}  // namespace psx::cli
