// The commands of psxmedia. Each takes the arguments after its name and returns the exit
// status; errors are one line on stderr through `fail` (1) or `usage_error` (2, help.h).
#pragma once

#include <string>
#include <vector>

namespace psx::cli {

// "psxmedia: message" on stderr; returns 1.
int fail(const std::string& message);
// "psxmedia: FILE: reason"; returns 1.
int fail_file(const std::string& file, const std::string& reason);
// "psxmedia: FILE: warning: text" on stderr.
void warn_file(const std::string& file, const std::string& text);
// The system's own text for an errno value ("No such file or directory").
std::string system_error_text(int errnum);

int run_info(int argc, char** argv);
int run_frames(int argc, char** argv);
int run_audio(int argc, char** argv);
int run_author(int argc, char** argv);
int run_channels(int argc, char** argv);
int run_xaplay(int argc, char** argv);
int run_ls(int argc, char** argv);
int run_extract(int argc, char** argv);
int run_convert(int argc, char** argv);
int run_play(int argc, char** argv);
int run_scan(int argc, char** argv);
int run_export(int argc, char** argv);
int run_still(int argc, char** argv);
int run_index(int argc, char** argv);  // cmd_zorvel.cpp
int run_author_disc(const std::string& out_path, const std::vector<std::string>& adds, bool overwrite);

}  // namespace psx::cli
