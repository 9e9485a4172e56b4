/*
 * Finds out whether a path is a RIFF file, a raw sector file or a file on a disc, then reads it
 * one sector at a time. Opening reduces the file forms to a head size, a first offset and a
 * stride, while a null `file_` sends reads to the disc reader. Each sector takes a head read
 * followed by one body call, which leaves a file at the next head. Probing, frame gathering and
 * the pre-scan all share this one position, so whoever starts a new pass must rewind or seek
 * first.
 */
#include "zorvel/core/stream_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "formats/sector_file.h"
#include "zorvel/core/messages.h"
#include "zorvel/core/sif_file.h"

namespace psx::zorvel {

namespace {
constexpr std::size_t kRiffHeadSize = 24;
constexpr std::size_t kRawHeadSize = 8;
// A raw CD sector begins with 12 sync bytes and a 4-byte header; the 8-byte subheader follows
// them.
constexpr std::size_t kRiffSubheaderOffset = 16;
// With no movie sector after the first audio sector within this many sectors, the stream
// is taken as sound only.
constexpr int kProbeSectorsAfterAudio = 64;
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;
}  // namespace

std::string open_error_message(OpenError error, const std::string& path) {
  switch (error) {
    case OpenError::CannotOpen: return open_failed_message(path);
    case OpenError::NotAStream: return not_a_stream_message(path);
    default: return {};
  }
}

std::string title_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Destruction leaves a disc copy and its SIF file on disk; a caller that wants them gone must call
// close(true) beforehand.
StreamSource::~StreamSource() { close(false); }

OpenError StreamSource::open(const std::string& path) {
  close(false);
  path_ = path;
  title_ = title_of(path);
  index_.clear();
  probe_ = {};
  file_ = open_stream_file(path);
  std::array<std::uint8_t, kRiffHeaderSize> head{};
  const std::size_t n = file_ != nullptr ? std::fread(head.data(), 1, head.size(), file_) : 0;
  if (file_ == nullptr) {
    // Discs are not mounted under drive letters here, so a path that names no local file
    // may still be a file on a disc in a drive.
    if (aspi_ == nullptr || aspi_->open(path) != 0) return OpenError::CannotOpen;
    form_ = SourceForm::AspiCd;
    head_size_ = kRawHeadSize;
  } else if (n >= 12 && std::memcmp(&head[8], "CDXA", 4) == 0) {
    form_ = SourceForm::RiffXaFile;
    head_size_ = kRiffHeadSize;
    first_offset_ = kRiffHeaderSize;
    stride_ = kRawSectorSize;
  } else if (n >= 1 && std::memcmp(&head[0], &head[4], 4) == 0) {
    // An XA subheader is stored twice in a row, so a raw file shows the same four bytes at 0 and
    // at 4.
    form_ = SourceForm::RawXaFile;
    head_size_ = kRawHeadSize;
    first_offset_ = 0;
    stride_ = kSectorSize2336;
  } else {
    // The handle must be closed and nulled before trying the disc, because a non-null `file_`
    // would keep all reads on the file.
    std::fclose(file_);
    file_ = nullptr;
    if (aspi_ == nullptr || aspi_->open(path) != 0) return OpenError::NotAStream;
    form_ = SourceForm::AspiCd;
    head_size_ = kRawHeadSize;
  }
  // Set before probing, since read_sector_header() returns 0 while the stream is not open. The
  // rewind that follows also undoes the 44-byte header read above.
  open_ = true;
  rewind();
  if (!probe_stream()) {
    close(false);
    return OpenError::TooShort;
  }
  rewind();
  return OpenError::None;
}

// Reads until both an audio sector (its coding byte gives the sound format) and a movie
// sector header (width and height) have been met, or 65 movie sectors, whichever first.
bool StreamSource::probe_stream() {
  std::optional<std::uint8_t> coding;
  std::uint8_t last_coding = 0;
  int movie_sectors = 0;
  int after_audio = 0;
  for (;;) {
    if (read_sector_header() == 0) {
      // Without a sound format the probe fails even if movie sectors were seen, unless 65 of them
      // came first.
      if (!coding) return false;
      break;  // sound only, or the movie ended right after its sound
    }
    // Kept for a stream that reaches 65 movie sectors without sound: the format then comes from
    // the last sector's coding byte.
    last_coding = subheader_.coding;
    switch (kind_of(subheader_)) {
      case SectorKind::Audio:
        if (!coding) coding = subheader_.coding;
        skip_body();
        break;
      case SectorKind::Movie:
        read_movie_header_only();
        probe_.width = movie_header_.width <= kMaxWidth ? movie_header_.width : 0;
        probe_.height = movie_header_.height <= kMaxHeight ? movie_header_.height : 0;
        ++movie_sectors;
        break;
      case SectorKind::Other: skip_body(); break;
    }
    if (movie_sectors == kProbeMovieSectors || (coding && movie_sectors > 0)) break;
    // The first audio sector itself counts as 1, so the loop ends 64 sectors after it. Reaching
    // this line with sound found means no movie sector has been met yet.
    if (coding && ++after_audio > kProbeSectorsAfterAudio) break;
  }
  const std::uint8_t c = coding.value_or(last_coding);
  // A coding byte of 0x05 has both bits set and gives two channels at 18900; 0x00 gives one
  // channel at 37800.
  probe_.channels = (c & 0x01) ? 2 : 1;
  probe_.rate = (c & 0x04) ? 18900 : 37800;
  return true;
}

std::size_t StreamSource::read_sector_header() {
  if (!open_) return 0;
  if (file_ != nullptr) {
    std::array<std::uint8_t, kRiffHeadSize> head{};
    if (std::fread(head.data(), 1, head_size_, file_) < head_size_) return 0;  // a partial head ends it too
    subheader_ = XaSubheader::parse(head.data() + (head_size_ == kRiffHeadSize ? kRiffSubheaderOffset : 0));
  } else {
    std::array<std::uint8_t, 8> head{};
    if (aspi_ == nullptr || aspi_->read_next_sector(head) == 0) return 0;
    subheader_ = XaSubheader::parse(head.data());
  }
  // Counted once the whole head is in, so a failed read leaves the sector number unchanged.
  ++next_sector_;
  return head_size_;
}

// A body cut short by the end of the file reads as zeros after what was there.
bool StreamSource::read_body(std::span<std::uint8_t> out, std::size_t skip_after) {
  if (file_ == nullptr) {
    // The disc reader already holds the whole sector from the head read; the body starts behind
    // its 8-byte head.
    if (aspi_ != nullptr) aspi_->copy(out, kRawHeadSize);
    return true;
  }
  const std::size_t n = std::fread(out.data(), 1, out.size(), file_);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
  // Skipping keeps the file aligned on the next head after a partial body read. A short read is
  // already at the end and needs no skip.
  if (skip_after > 0 && n == out.size()) std::fseek(file_, static_cast<long>(skip_after), SEEK_CUR);
  return n == out.size();
}

void StreamSource::read_movie_body(std::span<std::uint8_t, kFrameDataSize> frame_data) {
  // The whole body is read, although part of it is used, so that the next head read starts at a
  // sector boundary.
  read_body(body_, 0);
  movie_header_ = StrSectorHeader::parse(body_.data());
  std::memcpy(frame_data.data(), body_.data() + kStrHeaderSize, kFrameDataSize);
}

void StreamSource::read_movie_header_only() {
  read_body(std::span<std::uint8_t>(body_.data(), kStrHeaderSize), kBodySize - kStrHeaderSize);
  movie_header_ = StrSectorHeader::parse(body_.data());
}

void StreamSource::read_audio_body(std::span<std::uint8_t, xa::kSoundGroupsSize> groups) {
  read_body(body_, 0);
  std::memcpy(groups.data(), body_.data(), xa::kSoundGroupsSize);
}

void StreamSource::skip_body() {
  // A disc needs no step here: its next head read fetches a new sector anyway.
  if (file_ != nullptr) std::fseek(file_, static_cast<long>(kBodySize), SEEK_CUR);
}

void StreamSource::rewind() {
  next_sector_ = 0;
  if (file_ != nullptr) {
    std::fseek(file_, static_cast<long>(first_offset_), SEEK_SET);
  } else if (aspi_ != nullptr) {
    aspi_->seek(0);
  }
}

bool StreamSource::seek_to_frame(std::uint32_t i) {
  if (!open_ || !index_.indexed || i >= index_.frame_count) return false;
  const std::uint32_t sector = index_.table[i];
  if (file_ != nullptr) {
    // Widened before multiplying so that large files do not overflow 32 bits. Sector 10 lies at 44
    // + 10 * 2352 = 23564 in a RIFF file and at 23360 in a raw one.
    const std::uint64_t at = first_offset_ + static_cast<std::uint64_t>(sector) * stride_;
    if (fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) return false;
  } else if (aspi_ == nullptr || aspi_->seek(sector) != 0) {
    return false;
  }
  next_sector_ = sector;
  return true;
}

std::uint64_t StreamSource::sector_total() const {
  if (!open_) return 0;
  if (file_ == nullptr) return aspi_ != nullptr ? aspi_->total_sectors() : 0;
  struct stat st {};
  // The size check also protects the unsigned subtraction below from wrapping. An incomplete last
  // sector is dropped by the division.
  if (fstat(fileno(file_), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < first_offset_) return 0;
  return (static_cast<std::uint64_t>(st.st_size) - first_offset_) / stride_;
}

std::size_t StreamSource::read_frame(std::uint32_t i, std::span<std::uint8_t> buffer) {
  if (index_.indexed) {
    if (i >= index_.frame_count) return 0;
    index_.current_frame = i;
    seek_to_frame(i);
  } else {
    index_.current_frame = 0;
    rewind();
  }
  std::size_t gathered = 0;
  std::array<std::uint8_t, kFrameDataSize> data;
  while (read_sector_header() != 0) {
    if (kind_of(subheader_) != SectorKind::Movie) {
      skip_body();
      continue;
    }
    read_movie_body(data);
    // `gathered` never exceeds the buffer size, so the subtraction cannot wrap. A 65536-byte
    // buffer takes 32 pieces of 2016 bytes, 64512 in all; later sectors are still read to find the
    // frame's end.
    if (buffer.size() - gathered >= kFrameDataSize) {
      std::memcpy(buffer.data() + gathered, data.data(), kFrameDataSize);
      gathered += kFrameDataSize;
    }
    // Sector indices start at 0, so a frame of 10 sectors ends with index 9.
    if (movie_header_.sector_index + 1 == movie_header_.sector_count) return gathered;
  }
  return 0;
}

bool StreamSource::use_temp_copy() {
  // Opened before anything is changed, so a failure leaves the stream reading from where it did.
  std::FILE* copy = std::fopen(temp_path_.c_str(), "rb");
  if (copy == nullptr) return false;
  if (file_ != nullptr) std::fclose(file_);
  file_ = copy;
  // `form_` stays AspiCd although reading now follows the raw layout; sif_path() depends on that
  // to name the file beside the copy.
  head_size_ = kRawHeadSize;
  first_offset_ = 0;
  stride_ = kSectorSize2336;
  temp_in_use_ = true;
  rewind();
  return true;
}

std::string StreamSource::sif_path() const {
  return sif_path_for(form_ == SourceForm::AspiCd ? temp_path_ : path_);
}

void StreamSource::close(bool erase_temp_copy) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  // Deletion needs the copy to be in use, and comes after the handle is closed. `form_` still says
  // AspiCd here, so sif_path() yields the copy's index file.
  if (temp_in_use_ && erase_temp_copy) {
    std::remove(temp_path_.c_str());
    std::remove(sif_path().c_str());
  }
  temp_in_use_ = false;
  open_ = false;
}

}  // namespace psx::zorvel
