// A per-user store of typed values under key paths, in place of the registry of the
// current user.
//
// The whole store is one file, "user-store.ini" in the store's folder: each key path is a
// section, each value a line "name=type:data" (dword:0000002a, sz:"text", hex:00ff...).
// One file because key paths then never become file-system paths (no component can reach
// outside the folder whatever it holds), one rename updates it atomically, and the file
// stays readable and editable by hand. Key paths are split at '\' or '/'; empty components
// are dropped, "." and ".." are refused; key and value names compare without regard to
// case, as in the registry.
//
// Every write re-reads the file, changes one line and replaces the file atomically under
// an exclusive lock ("user-store.lock" beside it), so two programs writing at once lose
// nothing. A write creates the folder (mode 0700) and the file (mode 0600) when missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/ini_file.h"

namespace psx::platform {

enum class StoreResult {
  Ok,
  Missing,      // no such key or value
  WrongType,    // the value exists with another type, or its stored text is damaged
  InvalidName,  // the key path or value name cannot be stored
  IoError,      // the store could not be read or written; a failed write changed nothing
};

template <typename T>
struct StoreRead {
  StoreResult result = StoreResult::Missing;
  T value{};
  bool ok() const { return result == StoreResult::Ok; }
};

class UserStore {
 public:
  static constexpr std::string_view kFileName = "user-store.ini";
  static constexpr std::string_view kLockFileName = "user-store.lock";

  // `folder` holds the store (see default_folder); `writer` replaces the ordinary file writer.
  explicit UserStore(std::filesystem::path folder, ContentWriter writer = {});

  // $XDG_CONFIG_HOME/psxmedia, or ~/.config/psxmedia; empty when no home folder is known.
  static std::filesystem::path default_folder();

  const std::filesystem::path& folder() const { return folder_; }

  StoreRead<std::uint32_t> read_dword(std::string_view key_path, std::string_view name) const;
  StoreRead<std::string> read_string(std::string_view key_path, std::string_view name) const;
  StoreRead<std::vector<std::uint8_t>> read_binary(std::string_view key_path, std::string_view name) const;

  // A write replaces a value of any type.
  StoreResult write_dword(std::string_view key_path, std::string_view name, std::uint32_t value);
  StoreResult write_string(std::string_view key_path, std::string_view name, std::string_view value);
  StoreResult write_binary(std::string_view key_path, std::string_view name,
                           std::span<const std::uint8_t> value);

 private:
  StoreRead<std::string> read_raw(std::string_view key_path, std::string_view name) const;
  StoreResult write_raw(std::string_view key_path, std::string_view name, const std::string& encoded);

  std::filesystem::path folder_;
  IniFile file_;
};

}  // namespace psx::platform
