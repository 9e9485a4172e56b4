// Reading a stream file sector by sector straight from a CD-ROM drive through the SCSI
// pass-through: the first CD-ROM device whose disc holds the path (found through ISO 9660,
// whatever drive letter the path names), one 2336-byte sector image per read (subheader
// and 2328-byte body) with READ CD, falling back to 2336-byte logical blocks and READ(10)
// when the drive refuses it.
//
// One instance serves the whole run. It binds the pass-through manager on the first open
// (the manager stands for the ASPI library) and keeps it, with its device table and the
// chosen device, until an open finds no device. Every request carries a sense area of 14
// bytes and is given up (aborted) when it has not completed within the request wait.
// Not thread-safe: one thread at a time (the main thread, the scan or the playback thread).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/cdrom/cdb.h"
#include "platform/cdrom/scsi_manager.h"

namespace psx::zorvel {

struct AspiTimings {
  std::chrono::milliseconds request_wait{10000};
};

class AspiCdReader {
 public:
  static constexpr std::size_t kSectorImageSize = 2336;
  static constexpr std::size_t kSenseLength = 14;
  static constexpr std::size_t kMaxDevices = 256;
  static constexpr int kReadAttempts = 5;
  static constexpr std::size_t kLongestComponent = 12;

  // Gives the manager when the reader binds; null means there is none (no library).
  using Binder = std::function<const platform::cdrom::ScsiManager*()>;
  explicit AspiCdReader(Binder binder, AspiTimings timings = {});
  // A chosen device goes back to 2048-byte blocks.
  ~AspiCdReader();
  AspiCdReader(const AspiCdReader&) = delete;
  AspiCdReader& operator=(const AspiCdReader&) = delete;

  // 0 when the path was found on a device (which becomes the chosen one), -1 otherwise.
  int open(std::string_view path);
  // 1 with the next sector in the buffer and its first 8 bytes in `header`; 0 at the end
  // of the file or when the read failed.
  int read_next_sector(std::span<std::uint8_t, 8> header);
  // -1 when n is beyond the file; else the next read is sector n of the file.
  int seek(std::uint32_t n);
  std::uint32_t total_sectors() const { return total_; }
  // Bytes of the last sector read (subheader at 0, movie sector header at 8, frame data
  // at 40, sound groups at 8); a range past the image is cut short and the rest zeroed.
  void copy(std::span<std::uint8_t> destination, std::size_t offset) const;
  std::span<const std::uint8_t> sector_image() const { return {buffer_.data(), kSectorImageSize}; }
  bool write_sector_to(std::FILE* file) const;
  // After block-mode reads, back to 2048-byte blocks.
  void restore_block_size();

  bool bound() const { return host_adapter_count_ >= 0; }
  int host_adapter_count() const { return host_adapter_count_; }
  const std::vector<platform::cdrom::ScsiAddress>& devices() const { return devices_; }
  std::optional<platform::cdrom::ScsiAddress> chosen() const { return chosen_; }
  bool block_mode() const { return block_mode_; }
  std::uint32_t start_sector() const { return start_; }
  std::uint32_t current_sector() const { return current_; }

 private:
  struct Located {
    std::uint32_t extent = 0;
    std::uint32_t size = 0;
  };

  bool bind();
  void unbind();
  bool execute(platform::cdrom::ScsiAddress device, const platform::cdrom::Cdb& cdb,
               platform::cdrom::DataDirection direction, std::span<std::uint8_t> data, bool transfer);
  bool inquiry_is_cdrom(platform::cdrom::ScsiAddress device);
  bool unit_ready(platform::cdrom::ScsiAddress device);
  bool set_block_length(platform::cdrom::ScsiAddress device, bool raw);
  bool read_2048(platform::cdrom::ScsiAddress device, std::uint32_t lba, std::span<std::uint8_t, 2048> out);
  bool read_stream_sector(std::uint32_t lba);
  std::optional<Located> look_up(platform::cdrom::ScsiAddress device, std::string_view path);
  std::optional<Located> find_in_directory(platform::cdrom::ScsiAddress device, Located directory,
                                           std::string_view name);

  Binder binder_;
  AspiTimings timings_;
  const platform::cdrom::ScsiManager* manager_ = nullptr;
  int host_adapter_count_ = -1;
  std::vector<platform::cdrom::ScsiAddress> devices_;
  std::optional<platform::cdrom::ScsiAddress> chosen_;
  bool block_mode_ = false;
  std::uint32_t start_ = 0;
  std::uint32_t total_ = 0;
  std::uint32_t current_ = 0;
  std::uint32_t remaining_ = 0;
  alignas(16) std::array<std::uint8_t, kSectorImageSize + 16> buffer_{};
  std::array<std::uint8_t, kSenseLength> sense_{};
};

}  // namespace psx::zorvel
