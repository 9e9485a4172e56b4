/*
 * Turns sectors into stream files, either streamed to an open file or built whole in memory. Both
 * ways gather the header's facts with RiffSummary, so they describe the same sectors alike. A
 * streamed RIFF file is put() sector by sector after a placeholder header, and finish() must come
 * last, since the sizes and attributes are known only then.
 */
#include "authoring/stream_writer.h"

#include <algorithm>
#include <cstring>

namespace psx::authoring {

namespace {

// XA attribute bits of a file, as a disc's directory record gives them.
constexpr std::uint16_t kAttrPermissions = 0x0555;  // owner, group and world may read/run
constexpr std::uint16_t kAttrForm1 = 0x0800;
constexpr std::uint16_t kAttrForm2 = 0x1000;
constexpr std::uint16_t kAttrInterleaved = 0x2000;

void put_tag(std::uint8_t* p, const char* tag) { std::memcpy(p, tag, 4); }

}  // namespace

void RiffSummary::add(const RawSector& s) {
  const XaSubheader sh = s.subheader();
  // The first sector sets the file number and the channel that later ones are compared with.
  if (count_ == 0) {
    first_channel_ = sh.channel;
    file_ = sh.file;
  }
  ++count_;
  forms_ |= (sh.submode & submode::kForm2) ? kAttrForm2 : kAttrForm1;
  several_channels_ = several_channels_ || sh.channel != first_channel_;
}

std::array<std::uint8_t, kRiffHeaderSize> RiffSummary::header() const {
  std::array<std::uint8_t, kRiffHeaderSize> h{};
  const auto data_size = static_cast<std::uint32_t>(count_ * kRawSectorSize);
  put_tag(&h[0], "RIFF");
  // The RIFF size leaves out its own tag and size field: one sector gives 2352 + 44 - 8 = 2388.
  write_le32(&h[4], data_size + kRiffHeaderSize - 8);
  put_tag(&h[8], "CDXA");
  put_tag(&h[12], "fmt ");
  write_le32(&h[16], 16);
  // fmt contents: owner and group ids (0), attributes (big-endian), "XA", file number,
  // seven reserved bytes.
  std::uint16_t attributes = kAttrPermissions | forms_;
  // Form 1 pictures with Form 2 sound count as interleaved even on one channel. The attributes are
  // then 0x0555 + 0x0800 + 0x1000 + 0x2000 = 0x3D55, stored as 3D 55.
  const bool both_forms = (forms_ & kAttrForm1) && (forms_ & kAttrForm2);
  if (both_forms || several_channels_) attributes |= kAttrInterleaved;
  h[24] = static_cast<std::uint8_t>(attributes >> 8);
  h[25] = static_cast<std::uint8_t>(attributes);
  h[26] = 'X';
  h[27] = 'A';
  h[28] = file_;
  put_tag(&h[36], "data");
  write_le32(&h[40], data_size);
  return h;
}

std::array<std::uint8_t, kRiffHeaderSize> riff_cdxa_header(std::span<const RawSector> sectors) {
  RiffSummary summary;
  for (const RawSector& s : sectors) summary.add(s);
  return summary.header();
}

SectorFileWriter::SectorFileWriter(std::FILE* file, SectorForm form) : file_(file), form_(form) {
  if (form_ == SectorForm::Riff) {
    // The empty summary yields a header of the final length, so the sectors that follow already
    // lie at their final offsets.
    const auto placeholder = summary_.header();
    ok_ = std::fwrite(placeholder.data(), 1, placeholder.size(), file_) == placeholder.size();
  }
}

void SectorFileWriter::put(const RawSector& s) {
  if (form_ == SectorForm::Riff) summary_.add(s);
  // The 2336-byte form drops the first 16 bytes: sync, address and mode.
  const std::size_t skip = form_ == SectorForm::Raw2336 ? kRawSectorSize - kSectorSize2336 : 0;
  const std::size_t n = kRawSectorSize - skip;
  // After one failed write ok_ stays false and nothing more is written, so put() needs no result
  // and finish() reports the failure.
  ok_ = ok_ && std::fwrite(s.bytes.data() + skip, 1, n, file_) == n;
}

bool SectorFileWriter::finish() {
  if (form_ == SectorForm::Riff && ok_) {
    const auto header = summary_.header();
    // The file position goes back to the end, so anything the caller writes next does not
    // overwrite sectors.
    ok_ = std::fseek(file_, 0, SEEK_SET) == 0 &&
          std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
          std::fseek(file_, 0, SEEK_END) == 0;
  }
  return ok_;
}

std::vector<std::uint8_t> serialize_sectors(std::span<const RawSector> sectors, SectorForm form) {
  std::vector<std::uint8_t> out;
  const std::size_t skip = form == SectorForm::Raw2336 ? kRawSectorSize - kSectorSize2336 : 0;
  out.reserve(kRiffHeaderSize + sectors.size() * (kRawSectorSize - skip));
  if (form == SectorForm::Riff) {
    const auto header = riff_cdxa_header(sectors);
    out.insert(out.end(), header.begin(), header.end());
  }
  for (const RawSector& s : sectors) out.insert(out.end(), s.bytes.begin() + skip, s.bytes.end());
  return out;
}

WriteError write_sector_file(const std::string& path, std::span<const RawSector> sectors, SectorForm form) {
  return write_file(path, serialize_sectors(sectors, form));
}

}  // namespace psx::authoring
