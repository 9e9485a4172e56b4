// BRISKEL's guesses for what the command line leaves open: bit depth, width and height.
#pragma once

#include <cstdint>

#include "consoletools/common/byte_reader.h"

namespace psx::consoletools {

enum class DepthGuess { depth16, depth24, low_depth, undetectable };

// Compares how alike bytes 1, 2 and 3 apart are in the first usable group of six bytes
// from `offset`: pixels of 2 or 3 bytes repeat at that distance. A group is usable when it
// has at most three zero bytes and its bytes 1-5 are not all equal. Running out of input
// (the size the file had when opened) before a usable group counts as undetectable.
DepthGuess detect_depth(InputStream& in, std::uint64_t offset);

// Looks for the first non-zero byte pair from `offset` again where a row of 320, 360, 512
// or 640 pixels of `depth` bits would put it; 0 when no width matches.
int detect_width(InputStream& in, std::uint64_t offset, std::int64_t depth);

// Whole rows of `width` pixels of `depth` bits between `offset` and the end of the input.
std::uint64_t deduce_height(std::uint64_t file_size, std::uint64_t offset, std::int64_t width,
                            std::int64_t depth);

}  // namespace psx::consoletools
