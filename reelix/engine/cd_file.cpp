/*
 * Forwards the CdFile interface unchanged to RawCdFile, so callers that hold a CdFile need not
 * know which class does the raw reads.
 */
#include "reelix/engine/cd_file.h"

#include "reelix/engine/raw_cd_file.h"

namespace psx::reelix {
namespace {

class RawCdFileAdapter final : public CdFile {
 public:
  explicit RawCdFileAdapter(AspiSelection& aspi) : file_(aspi) {}
  bool open(std::string_view path) override { return file_.open(path); }
  bool seek(std::uint32_t sector) override { return file_.seek(sector); }
  std::uint32_t read(std::span<std::uint8_t> buffer, std::uint32_t n) override {
    return file_.read(buffer, n);
  }
  std::uint32_t size() const override { return file_.size(); }
  void close() override { file_.close(); }
  void raw_block_size(bool on) override { file_.raw_block_size(on); }

 private:
  RawCdFile file_;
};

}  // namespace

// The lambda keeps a reference, so `aspi` must outlive the factory too, not just the files it
// makes.
CdFileFactory raw_cd_files(AspiSelection& aspi) {
  return [&aspi]() -> std::unique_ptr<CdFile> { return std::make_unique<RawCdFileAdapter>(aspi); };
}

}  // namespace psx::reelix
