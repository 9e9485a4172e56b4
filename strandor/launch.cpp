/*
 * Decides from the mode and the two typed texts what to launch or which message to show, working
 * on strings alone without touching a disc or process.
 */
#include "strandor/launch.h"

#include <cctype>

namespace psx::strandor {

const char* tool_name(Mode mode) {
  switch (mode) {
    case Mode::Sevrin: return "sevrin";
    case Mode::Sevrinf: return "sevrinf";
    case Mode::Dormaf: return "dormaf";
  }
  return "sevrin";
}

PathParts split_path(const std::string& path) {
  PathParts parts;
  std::string rest = path;
  // No letter is asked for here, unlike in begins_with_drive.
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.drive = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  const auto cut = rest.find_last_of("\\/");
  if (cut != std::string::npos) {
    parts.directory = rest.substr(0, cut + 1);
    rest.erase(0, cut + 1);
  }
  const auto dot = rest.find_last_of('.');
  // Without a dot, npos takes the whole name; ".hidden" has its dot first, so its base is empty
  // and plan_launch counts the name as missing.
  parts.base = rest.substr(0, dot);
  if (dot != std::string::npos) parts.extension = rest.substr(dot);
  return parts;
}

namespace {

bool begins_with_drive(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

}  // namespace

std::variant<Launch, Refusal> plan_launch(Mode mode, const std::string& source, const std::string& output,
                                          const std::string& tool_folder) {
  const std::string program = tool_folder + tool_name(mode);
  if (mode != Mode::Dormaf) {
    if (split_path(source).base.empty()) return Refusal{kNoSourceMessage};
    if (split_path(output).base.empty()) return Refusal{kNoOutputMessage};
    return Launch{program, {source, output}};
  }
  if (split_path(output).base.empty()) return Refusal{kNoOutputMessage};
  if (!begins_with_drive(source)) return Refusal{kNoDriveMessage};
  // The argument is the bare letter: "Q:\MOVIE" passes "Q", and whatever follows the colon is
  // dropped.
  return Launch{program, {source.substr(0, 1), output}};
}

}  // namespace psx::strandor
