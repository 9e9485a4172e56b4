// Private-profile (INI) settings files: typed reads with defaults and writes that replace
// the file atomically. Each call reads the file afresh, as the Windows profile functions
// do, so a file edited by hand or by another program between calls is seen as it is now.
//
// Thread safety: calls on one IniFile are serialised by its own lock. Two IniFile objects
// (or two processes) writing the same file at once may lose one of the updates, never the
// file.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/settings/atomic_file.h"
#include "platform/settings/ini_document.h"

namespace psx::platform {

enum class IniWriteResult {
  Ok,
  InvalidName,  // section, key or value cannot be stored (line break, '=' in a key, ...)
  IoError,      // the file could not be read or replaced; it is as it was before the call
};

class IniFile {
 public:
  // `options` set the mode of a new file and may replace the writer (tests make it fail).
  // An empty path is a settings file that cannot exist: defaults are read, nothing is stored.
  explicit IniFile(std::filesystem::path path, ReplaceOptions options = {});

  const std::filesystem::path& path() const { return path_; }

  // Missing file, section or key give the default; so does a file that cannot be read.
  int read_int(std::string_view section, std::string_view key, int default_value) const;
  std::string read_string(std::string_view section, std::string_view key,
                          std::string_view default_value) const;

  IniWriteResult write_string(std::string_view section, std::string_view key, std::string_view value);
  IniWriteResult write_int(std::string_view section, std::string_view key, int value);  // "%d"

  // Several changes in one replacement: `edit` gets the current content (empty when the file
  // does not exist yet) and changes it with IniDocument::set, returning false to give up.
  template <typename Edit>
  IniWriteResult update(Edit&& edit);

  // The content as it is now (empty when missing or unreadable), for many reads in a row.
  IniDocument load() const;

  // The error behind the last IoError, for a message or a log line.
  std::error_code last_error() const;

 private:
  IniWriteResult load_for_update(IniDocument& doc);  // callers hold mutex_
  IniWriteResult store(const IniDocument& doc);      // callers hold mutex_

  std::filesystem::path path_;
  ReplaceOptions replace_options_;
  mutable std::mutex mutex_;  // guards last_error_ and orders writes from this object
  std::error_code last_error_;
};

template <typename Edit>
IniWriteResult IniFile::update(Edit&& edit) {
  std::lock_guard lock(mutex_);
  IniDocument doc;
  if (const IniWriteResult loaded = load_for_update(doc); loaded != IniWriteResult::Ok) return loaded;
  if (!edit(doc)) return IniWriteResult::InvalidName;
  return store(doc);
}

}  // namespace psx::platform
