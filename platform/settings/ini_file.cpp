/*
 * Connects INI documents with files on disk: a read loads and parses the file for a single lookup,
 * and a write runs load, edit and store under one lock. Reads treat an unreadable file as empty,
 * whereas writes stop there.
 */
#include "platform/settings/ini_file.h"

#include <utility>

namespace psx::platform {

IniFile::IniFile(std::filesystem::path path, ReplaceOptions options)
    : path_(std::move(path)), replace_options_(std::move(options)) {}

IniDocument IniFile::load() const {
  FileReadResult read = read_whole_file(path_);
  if (read.status != FileReadStatus::Ok) return {};
  return IniDocument::parse(read.bytes);
}

int IniFile::read_int(std::string_view section, std::string_view key, int default_value) const {
  const auto text = load().value(section, key);
  // A key that is present but holds no number also yields the default, through
  // profile_int_from_text.
  return text ? profile_int_from_text(*text, default_value) : default_value;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view default_value) const {
  auto text = load().value(section, key);
  return text ? std::move(*text) : std::string(default_value);
}

IniWriteResult IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  // The lambda may capture by reference because update runs it before returning. The mutex is not
  // recursive, so an edit must not call last_error or another write on this object.
  return update([&](IniDocument& doc) { return doc.set(section, key, value); });
}

IniWriteResult IniFile::write_int(std::string_view section, std::string_view key, int value) {
  return write_string(section, key, std::to_string(value));
}

std::error_code IniFile::last_error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

IniWriteResult IniFile::load_for_update(IniDocument& doc) {
  FileReadResult read = read_whole_file(path_);
  switch (read.status) {
    case FileReadStatus::Ok: doc = IniDocument::parse(read.bytes); return IniWriteResult::Ok;
    case FileReadStatus::Missing: doc = IniDocument{}; return IniWriteResult::Ok;
    case FileReadStatus::Error: break;
  }
  // Writing now would replace a file we could not read with one holding only our key.
  last_error_ = read.error;
  return IniWriteResult::IoError;
}

IniWriteResult IniFile::store(const IniDocument& doc) {
  // Success stores an empty error, clearing an earlier one. An empty path loads as missing and
  // fails here with invalid_argument.
  last_error_ = replace_file_atomically(path_, doc.text(), replace_options_);
  return last_error_ ? IniWriteResult::IoError : IniWriteResult::Ok;
}

}  // namespace psx::platform
