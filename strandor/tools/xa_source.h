// What the three tools share: opening a source (a stream file, or "X:\PATH" on a drive of
// the drive table read as raw sectors) and the text that lists a source's XA streams.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/stream_input.h"

namespace psx::strandor::tools {

// A drive letter of the drive table, given as "D" or "D:"; nothing for anything else.
std::optional<std::uint8_t> drive_argument(const std::string& text);

// The table's entry (image or device node) for a drive, or the error users see.
std::optional<std::string> drive_source(std::uint8_t drive, std::string& source);

// "X:\PATH" or "X:/PATH" names a file on drive X; anything else is a stream file. Returns
// the error users see, or nothing when `out` is ready. `on_drive` tells which it was.
std::optional<std::string> open_source(const std::string& source, std::unique_ptr<cli::StreamReader>& out,
                                       bool* on_drive = nullptr);

// One line per movie and per sound channel of the stream: where it begins and ends, its
// kind, its picture size or sound format. Empty when it holds none.
std::string list_streams(cli::StreamReader& reader);
// How many lines list_streams gave.
int count_streams(const std::string& list);

// The tool's one line on standard error; returns the exit status 1.
int fail(const char* tool, const std::string& message);

// "--help" prints `usage` (status 0); any other count than two arguments is an error
// naming `operands` (status 1). Nothing when the two arguments are there.
std::optional<int> check_arguments(int argc, char** argv, const char* tool, const char* usage,
                                   const char* operands);

}  // namespace psx::strandor::tools
