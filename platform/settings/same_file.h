// Whether an output path names a file being read (the same device and inode, links
// followed), so that a command never writes its output over one of its inputs.
#pragma once

#include <filesystem>
#include <initializer_list>

namespace psx::platform {

// False when either path does not exist (an output not made yet is no input).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `output` is one of `inputs`, or a regular file this process holds open (the
// files behind a disc image or a CUE sheet, which only the reader knows). Call it once the
// inputs are open and before the output is created or truncated.
bool is_input(const std::filesystem::path& output, std::initializer_list<std::filesystem::path> inputs);

}  // namespace psx::platform
