/*
 * Checks and opens a command's input and hands its sectors on through the StreamReader interface.
 * open_input sends disc paths to the disc code; for other paths it runs file_problem first, then
 * opens the file as sectors and wraps it in a FileReader. ReaderSectorSource turns a reader's
 * indexed access into a forward walk.
 */
#include "cli/stream_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "cli/commands.h"
#include "cli/disc_input.h"

namespace psx::cli {

namespace {

class FileReader : public StreamReader {
 public:
  explicit FileReader(SectorFile file) : file_(std::move(file)) {}
  std::uint64_t sector_count() const override { return file_.sector_count(); }
  bool read(std::uint64_t index, RawSector& out) override { return file_.read(index, out); }
  std::string form_text() const override { return sector_form_name(file_.form()); }
  std::optional<SectorForm> form() const override { return file_.form(); }
  bool cut_inside_sector() const override { return file_.has_trailing_bytes(); }

 private:
  SectorFile file_;
};

}  // namespace

std::optional<std::string> file_problem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path + ": " + system_error_text(errno);
  if (S_ISDIR(st.st_mode)) return path + ": " + system_error_text(EISDIR);
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
    return path + ": not a regular file (a pipe or a device cannot be read as sectors)";
  // Only regular files are judged by size, as a block device can report 0 while holding data.
  if (S_ISREG(st.st_mode) && st.st_size == 0) return path + ": the file is empty";
  // stat() succeeds on a file without read permission, so opening it is tried as well.
  std::FILE* f = open_stream_file(path);
  if (!f) return path + ": " + system_error_text(errno);
  std::fclose(f);
  return std::nullopt;
}

std::optional<std::string> open_input(const std::string& path, const std::optional<std::string>& disc,
                                      std::unique_ptr<StreamReader>& out) {
  if (disc) return open_disc_file(*disc, path, out);
  if (auto problem = file_problem(path)) return problem;
  SectorFile file;
  switch (file.open(path)) {
    case SectorFileError::None: break;
    case SectorFileError::CannotOpen: return path + ": " + system_error_text(errno);
    case SectorFileError::NotAStream:
      return path + ": not a CD-XA sector stream (neither RIFF/CDXA nor bare sectors)";
    case SectorFileError::Truncated: return path + ": truncated: shorter than one sector";
    case SectorFileError::ReadFailed: return path + ": " + system_error_text(EIO);
  }
  // Once per file, though a command may open it more than once.
  static std::set<std::string> warned;
  // insert().second is true only when the path is new to the set, and a file without trailing
  // bytes is not added at all.
  if (file.has_trailing_bytes() && warned.insert(path).second)
    warn_file(path, "the file ends inside a sector; read up to its last whole sector (" +
                        std::to_string(file.sector_count()) + ")");
  // The file moves into the reader here, so anything asked of `file` has to come before.
  out = std::make_unique<FileReader>(std::move(file));
  return std::nullopt;
}

ReaderSectorSource::ReaderSectorSource(StreamReader& reader, std::uint64_t start)
    : reader_(reader), index_(start) {}

// Reads on demand and once per position: a failed read is remembered through valid_, so repeated
// calls return null without another try. The pointer refers to the single sector_ buffer, which
// the next load overwrites.
const RawSector* ReaderSectorSource::current() {
  if (!loaded_) {
    valid_ = reader_.read(index_, sector_);
    loaded_ = true;
  }
  return valid_ ? &sector_ : nullptr;
}

// Only drops the loaded sector; the next current() does the reading. There is no end check here,
// since running past the end shows up as a null from current().
void ReaderSectorSource::advance() {
  ++index_;
  loaded_ = false;
}

}  // namespace psx::cli
