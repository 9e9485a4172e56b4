/*
 * Keeps typed values as tagged text in one INI file, where a key path becomes a section and a
 * value name becomes a key. The typed writes encode their value and pass it to write_raw, which
 * checks the names, makes the folder, takes the lock and rewrites the file. The typed reads get
 * the text from read_raw and decode it, and a wrong tag or damaged text becomes WrongType. Reads
 * take no lock and parse the file anew, so they see what other programs have written since.
 */
#include "platform/settings/user_store.h"

#include "formats/byte_order.h"
#include "platform/settings/user_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace psx::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDwordTag = "dword:";
// The tag stands ahead of the opening quote, so the stored value does not begin with a quote and
// the INI reader does not strip the pair as its own.
constexpr std::string_view kStringTag = "sz:\"";
constexpr std::string_view kBinaryTag = "hex:";
constexpr std::string_view kSuiteFolder = "psxmedia";

// The section name for a key path: its components joined by '\'.
std::optional<std::string> section_for(std::string_view key_path) {
  std::string section;
  while (!key_path.empty()) {
    // Empty parts are dropped, so leading, doubled and trailing separators make no difference:
    // "/A//B/" gives "", "A", "" and "B", and the section is A\B.
    const std::size_t cut = key_path.find_first_of("\\/");
    const std::string_view part = key_path.substr(0, cut);
    key_path = (cut == std::string_view::npos) ? std::string_view{} : key_path.substr(cut + 1);
    if (part.empty()) continue;
    if (part == "." || part == "..") return std::nullopt;
    for (const char c : part) {
      // A line break here would end the section line in the file. The cast matters where char is
      // signed: UTF-8 bytes from 0x80 up would be negative and count as control characters.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    if (!section.empty()) section += '\\';
    section += part;
  }
  if (section.empty()) return std::nullopt;
  return section;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_hex_byte(std::string& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

std::optional<std::vector<std::uint8_t>> bytes_from_hex(std::string_view hex) {
  // Empty input is valid and gives an empty vector, so an empty binary value differs from a
  // damaged one.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// Strings are quoted so that blanks at either end survive the line format, and escaped so
// that no byte can end the line or the quotes.
std::string encode_string(std::string_view text) {
  std::string out(kStringTag);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // The escape has a fixed width of two digits, so text after it cannot be drawn in: a line
      // break followed by "5" is stored as \x0a5 and reads back as those two characters.
      out += "\\x";
      append_hex_byte(out, byte);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> decode_string(std::string_view stored) {
  // The extra 1 is for the closing quote. Without it, a value of just the tag would pass, with its
  // opening quote counted as the closing one as well.
  if (stored.size() < kStringTag.size() + 1 || stored.substr(0, kStringTag.size()) != kStringTag ||
      stored.back() != '"') {
    return std::nullopt;
  }
  const std::string_view body = stored.substr(kStringTag.size(), stored.size() - kStringTag.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      text += c;
      continue;
    }
    // The text ended in a single backslash, which means that the final quote was really an escaped
    // one and the string was not closed.
    if (i + 1 >= body.size()) return std::nullopt;
    const char kind = body[++i];
    if (kind == '\\' || kind == '"') {
      text += kind;
    } else if (kind == 'x' && i + 2 < body.size() && hex_digit(body[i + 1]) >= 0 &&
               hex_digit(body[i + 2]) >= 0) {
      text += static_cast<char>(hex_digit(body[i + 1]) * 16 + hex_digit(body[i + 2]));
      // Skips the two digits; the loop's own step moves past the second. An escape cut short, such
      // as \x4 at the end, fails the size test above and is refused.
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return text;
}

bool has_tag(std::string_view stored, std::string_view tag) { return stored.substr(0, tag.size()) == tag; }

// Holds the store's lock file exclusively for one read-change-replace.
class StoreLock {
 public:
  // flock lasts as long as a descriptor for this opening of the file exists, so O_CLOEXEC keeps a
  // program started meanwhile from inheriting it and holding the lock on.
  explicit StoreLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    // Waits until another holder lets go. If locking fails, fd_ goes back to -1, so held() is
    // false and the destructor does not close the descriptor a second time.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

ReplaceOptions private_file_options(ContentWriter writer) {
  ReplaceOptions options;
  options.new_file_mode = fs::perms::owner_read | fs::perms::owner_write;
  options.writer = std::move(writer);
  return options;
}

}  // namespace

// file_ is built from folder_, not from the moved-from parameter, so folder_ has to be declared
// before file_ in the class.
UserStore::UserStore(fs::path folder, ContentWriter writer)
    : folder_(std::move(folder)), file_(folder_ / kFileName, private_file_options(std::move(writer))) {}

fs::path UserStore::default_folder() { return user_config_folder(); }

StoreRead<std::string> UserStore::read_raw(std::string_view key_path, std::string_view name) const {
  StoreRead<std::string> out;
  const auto section = section_for(key_path);
  if (!section || !IniDocument::is_valid_key(name)) {
    out.result = StoreResult::InvalidName;
    return out;
  }
  // With an empty folder the file's path would be a bare name in the current directory, so the
  // store refuses to read or write at all.
  if (folder_.empty()) {
    out.result = StoreResult::IoError;
    return out;
  }
  FileReadResult read = read_whole_file(file_.path());
  if (read.status != FileReadStatus::Ok) {
    out.result = read.status == FileReadStatus::Missing ? StoreResult::Missing : StoreResult::IoError;
    return out;
  }
  // No such section and no such name both come back as Missing.
  auto stored = IniDocument::parse(read.bytes).value(*section, name);
  if (!stored) {
    out.result = StoreResult::Missing;
    return out;
  }
  out.result = StoreResult::Ok;
  out.value = std::move(*stored);
  return out;
}

StoreResult UserStore::write_raw(std::string_view key_path, std::string_view name,
                                 const std::string& encoded) {
  const auto section = section_for(key_path);
  if (!section || !IniDocument::is_valid_key(name)) return StoreResult::InvalidName;
  if (folder_.empty()) return StoreResult::IoError;
  std::error_code ec;
  // Permissions are set just on a folder made here; one that already exists keeps its own.
  if (!fs::is_directory(folder_, ec)) {
    fs::create_directories(folder_, ec);
    if (ec) return StoreResult::IoError;
    fs::permissions(folder_, fs::perms::owner_all, ec);
  }
  // The lock file lives in the folder, so the folder must exist first. The lock is held until
  // return and so spans the read, the change and the replacement in update. It is a file of its
  // own because the data file is replaced, and a lock on the old one would not stop a writer that
  // opens the new one.
  StoreLock lock(folder_ / kLockFileName);
  if (!lock.held()) return StoreResult::IoError;
  switch (file_.update([&](IniDocument& doc) { return doc.set(*section, name, encoded); })) {
    case IniWriteResult::Ok: return StoreResult::Ok;
    case IniWriteResult::InvalidName: return StoreResult::InvalidName;
    case IniWriteResult::IoError: break;
  }
  return StoreResult::IoError;
}

StoreRead<std::uint32_t> UserStore::read_dword(std::string_view key_path, std::string_view name) const {
  StoreRead<std::uint32_t> out;
  const StoreRead<std::string> raw = read_raw(key_path, name);
  out.result = raw.result;
  if (!raw.ok()) return out;
  // substr throws when its start lies past the end, so the offset is capped for text shorter than
  // the tag. Such text then fails has_tag.
  const std::string_view hex =
      std::string_view(raw.value).substr(std::min(raw.value.size(), kDwordTag.size()));
  // Exactly eight digits are accepted. "dword:0000002A" gives the bytes 00 00 00 2A, which read
  // high byte first make 42.
  const auto bytes = has_tag(raw.value, kDwordTag) && hex.size() == 8 ? bytes_from_hex(hex) : std::nullopt;
  if (!bytes) {
    out.result = StoreResult::WrongType;
    return out;
  }
  out.value = read_be32(bytes->data());
  return out;
}

StoreRead<std::string> UserStore::read_string(std::string_view key_path, std::string_view name) const {
  StoreRead<std::string> out = read_raw(key_path, name);
  if (!out.ok()) return out;
  auto text = decode_string(out.value);
  // Returns a fresh result so that the raw stored text does not reach the caller as if it were the
  // value.
  if (!text) return {StoreResult::WrongType, {}};
  out.value = std::move(*text);
  return out;
}

StoreRead<std::vector<std::uint8_t>> UserStore::read_binary(std::string_view key_path,
                                                            std::string_view name) const {
  StoreRead<std::vector<std::uint8_t>> out;
  const StoreRead<std::string> raw = read_raw(key_path, name);
  out.result = raw.result;
  if (!raw.ok()) return out;
  auto bytes = has_tag(raw.value, kBinaryTag)
                   ? bytes_from_hex(std::string_view(raw.value).substr(kBinaryTag.size()))
                   : std::nullopt;
  if (!bytes) {
    out.result = StoreResult::WrongType;
    return out;
  }
  out.value = std::move(*bytes);
  return out;
}

StoreResult UserStore::write_dword(std::string_view key_path, std::string_view name, std::uint32_t value) {
  std::string encoded(kDwordTag);
  // Goes from the high byte to the low one, the order in which read_dword puts them together: 300
  // becomes "dword:0000012c".
  for (int shift = 24; shift >= 0; shift -= 8)
    append_hex_byte(encoded, static_cast<std::uint8_t>(value >> shift));
  return write_raw(key_path, name, encoded);
}

StoreResult UserStore::write_string(std::string_view key_path, std::string_view name,
                                    std::string_view value) {
  return write_raw(key_path, name, encode_string(value));
}

StoreResult UserStore::write_binary(std::string_view key_path, std::string_view name,
                                    std::span<const std::uint8_t> value) {
  std::string encoded(kBinaryTag);
  encoded.reserve(kBinaryTag.size() + value.size() * 2);
  for (const std::uint8_t b : value) append_hex_byte(encoded, b);
  return write_raw(key_path, name, encoded);
}

}  // namespace psx::platform
