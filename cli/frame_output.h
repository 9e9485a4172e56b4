// Pictures written by `frames` and `still`: PNG or BMP, frames numbered from 1 in their
// file names, a range of frames (--start N --count K), existing files kept unless -y.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/image/bmp.h"

namespace psx::cli {

enum class PictureFormat { Png, Bmp };

// --format png|bmp, else the extension of `path` (".bmp" picks BMP), else `fallback`.
// Nothing when --format names neither.
std::optional<PictureFormat> picture_format(const std::optional<std::string>& option, const std::string& path,
                                            PictureFormat fallback);

// Writes `view` to `path` ("-": standard output); the error text users see.
std::optional<std::string> write_picture(const std::filesystem::path& path, const platform::PictureView& view,
                                         PictureFormat format);

struct FrameOutput {
  std::filesystem::path dir;
  PictureFormat format = PictureFormat::Png;
  std::uint64_t start = 1;             // first frame written, from 1
  std::optional<std::uint64_t> count;  // at most this many
  bool overwrite = false;

  bool wanted(std::uint64_t frame) const { return frame >= start && !done(frame); }
  bool done(std::uint64_t frame) const { return count && frame >= start + *count; }
  std::filesystem::path name(std::uint64_t frame) const;  // DIR/frame_NNNN.png
  // Creates DIR; the error text.
  std::optional<std::string> prepare() const;
  std::optional<std::string> write(std::uint64_t frame, const platform::PictureView& view) const;
  const char* extension() const { return format == PictureFormat::Png ? "png" : "bmp"; }
};

}  // namespace psx::cli
