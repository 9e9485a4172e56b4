// Pictures for `psxmedia author`: BMP (24/32-bit) and binary PPM (P6) files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "authoring/rgb_picture.h"

namespace psx::cli {

// Reads one picture; the error text when it cannot.
std::optional<std::string> read_picture(const std::string& path, authoring::RgbPicture& out);

// The .bmp and .ppm files of a folder in name order.
std::vector<std::string> list_pictures(const std::string& folder);

}  // namespace psx::cli
