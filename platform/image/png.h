// 24-bit PNG files (8-bit RGB, no interlace) from the same picture views the BMP writer
// takes, written through libpng.
#pragma once

#include <filesystem>

#include "platform/image/bmp.h"

namespace psx::platform {

enum class PngWriteResult {
  Ok,
  InvalidPicture,  // empty, or rows outside `bytes`
  IoError,         // the file could not be created or written completely
};

// Creates or truncates `path` ("-" is standard output). After an error a partial regular
// file is removed.
PngWriteResult write_png24(const std::filesystem::path& path, const PictureView& picture);

}  // namespace psx::platform
