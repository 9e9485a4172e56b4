#include "reelix/app/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace psx::reelix::app {

namespace {

// '/' also starts every absolute path here: "/play" is a flag, "/tmp/a.str" or an existing
// "/a.str" a file.
bool is_flag(const std::string& arg) {
  if (arg[0] == '-') return true;
  if (arg[0] != '/' || arg.find('/', 1) != std::string::npos) return false;
  std::error_code ec;
  return !std::filesystem::exists(arg, ec);
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& arg : arguments) {
    if (arg.empty() || !is_flag(arg)) {
      if (!arg.empty()) line.files.push_back(arg);
      continue;
    }
    std::string flag = arg.substr(1);
    std::transform(flag.begin(), flag.end(), flag.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (flag == "play") line.play = true;
    if (flag == "close") line.close = true;
  }
  return line;
}

}  // namespace psx::reelix::app
