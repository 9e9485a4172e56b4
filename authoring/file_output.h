// Whole-file reads and writes for the authoring tools, with errors as values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace psx::authoring {

enum class WriteError { None, CannotOpen, WriteFailed };

const char* write_error_text(WriteError e);

// Writes the bytes to `path`, replacing the file; a failed write leaves no partial file and
// the old file intact. A link is followed; a device or pipe is written to directly.
WriteError write_file(const std::string& path, std::span<const std::uint8_t> bytes);
// The same with the writing done by `write_all` (false: the write failed).
WriteError write_file_with(const std::string& path, const std::function<bool(std::FILE*)>& write_all);

// Reads a whole file; false when it cannot be opened or read.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace psx::authoring
