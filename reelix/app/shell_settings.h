// Reelix's settings keys and the moments they are read and written. Everything lives in
// one INI file (profile_path.h): section "Reelix" for the options, "Recent File List" for
// the recent files; "FileData" belongs to the movie search. Each owner reads its keys when
// it is made and writes them when it goes, so a change made through a command lives in
// memory until the program ends.
//
// Threads: UI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/settings/ini_file.h"
#include "reelix/app/display/reelix_view.h"
#include "reelix/engine/aspi_selection.h"
#include "reelix/engine/picture_settings.h"

namespace psx::reelix::app {

inline constexpr const char* kSection = "Reelix";
inline constexpr const char* kRecentSection = "Recent File List";
inline constexpr int kRecentFiles = 6;

// The main window's place; absent keys leave it to the window manager.
struct FramePosition {
  std::optional<int> x;
  std::optional<int> y;
};
FramePosition read_frame_position(const platform::IniFile& ini);
void write_frame_position(platform::IniFile& ini, int x, int y);

// The document's options.
struct DocumentSettings {
  bool loop = false;
  bool fine_mode = false;
  PictureSettings picture;
};
DocumentSettings read_document_settings(const platform::IniFile& ini);
void write_document_settings(platform::IniFile& ini, const DocumentSettings& s);

DisplayOptions read_display_options(const platform::IniFile& ini);
void write_display_options(platform::IniFile& ini, const DisplayOptions& o);

// "Drive_Check" (default 1).
bool read_drive_check(const platform::IniFile& ini);
// "SCSI_ID", "HOST", "SCSI_LUN" (default 100, low 8 bits kept) and "SCSI3" (non-zero is 1).
void read_drive_selection(const platform::IniFile& ini, AspiSelection& aspi);
// At exit: "SCSI_ID", "SCSI_LUN", "HOST", "SCSI3", then "Drive_Check".
void write_drive_keys(platform::IniFile& ini, const AspiSelection& aspi, bool drive_check);

// Keys "File1".."File6", newest first; missing or empty keys are skipped.
std::vector<std::string> read_recent_files(const platform::IniFile& ini);
void write_recent_files(platform::IniFile& ini, const std::vector<std::string>& files);

// The recent-file list: a path moves to the front, at most kRecentFiles kept; the same
// path (compared as text) is listed once.
void remember_file(std::vector<std::string>& files, const std::string& path);

}  // namespace psx::reelix::app
