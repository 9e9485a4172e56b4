// Whole-file reads and writes for the authoring tools, with errors as values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace psx::authoring {

enum class WriteError { None, CannotOpen, WriteFailed };

const char* write_error_text(WriteError e);

// Writes the bytes to `path`, replacing the file; a failed write leaves no partial file.
WriteError write_file(const std::string& path, std::span<const std::uint8_t> bytes);

// Reads a whole file; false when it cannot be opened or read.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace psx::authoring
