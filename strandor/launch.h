// What Execute starts: the chosen tool from the launcher's own folder with two arguments,
// or the message that says which name is missing. No Qt here.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace psx::strandor {

inline constexpr const char* kWindowTitle = "Strandor Launcher";
inline constexpr const char* kMessageCaption = "ERROR";
inline constexpr const char* kNoSourceMessage = "ソースファイル名を指定して下さい．";
inline constexpr const char* kNoOutputMessage = "出力ファイル名を指定して下さい．";
inline constexpr const char* kNoDriveMessage = "CD-ROMドライブ名を指定して下さい．";

// The edit fields' limit, in characters.
inline constexpr int kMaxText = 259;

enum class Mode { Sevrin = 0, Sevrinf = 1, Dormaf = 2 };

// The tools' file names beside the launcher.
const char* tool_name(Mode mode);

// A path split as drive ("X:"), directory (up to and with the last '\' or '/'), base name
// and extension (from the last '.' of the name on).
struct PathParts {
  std::string drive, directory, base, extension;
};
PathParts split_path(const std::string& path);

struct Launch {
  std::string program;                 // tool folder + tool name
  std::vector<std::string> arguments;  // exactly two
};
struct Refusal {
  std::string message;
};

// `tool_folder` ends in a separator.
std::variant<Launch, Refusal> plan_launch(Mode mode, const std::string& source, const std::string& output,
                                          const std::string& tool_folder);

}  // namespace psx::strandor
