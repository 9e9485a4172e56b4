#include "cli/stream_input.h"

#include "cli/disc_input.h"

namespace psx::cli {

namespace {

class FileReader : public StreamReader {
 public:
  explicit FileReader(SectorFile file) : file_(std::move(file)) {}
  std::uint64_t sector_count() const override { return file_.sector_count(); }
  bool read(std::uint64_t index, RawSector& out) override { return file_.read(index, out); }
  std::string form_text() const override { return sector_form_name(file_.form()); }

 private:
  SectorFile file_;
};

}  // namespace

std::optional<std::string> open_input(const std::string& path, const std::optional<std::string>& disc,
                                      std::unique_ptr<StreamReader>& out) {
  if (disc) return open_disc_file(*disc, path, out);
  SectorFile file;
  const SectorFileError e = file.open(path);
  if (e != SectorFileError::None) return path + ": " + sector_file_error_text(e);
  out = std::make_unique<FileReader>(std::move(file));
  return std::nullopt;
}

ReaderSectorSource::ReaderSectorSource(StreamReader& reader, std::uint64_t start)
    : reader_(reader), index_(start) {}

const RawSector* ReaderSectorSource::current() {
  if (!loaded_) {
    valid_ = reader_.read(index_, sector_);
    loaded_ = true;
  }
  return valid_ ? &sector_ : nullptr;
}

void ReaderSectorSource::advance() {
  ++index_;
  loaded_ = false;
}

}  // namespace psx::cli
