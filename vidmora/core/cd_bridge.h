// Raw CD access as the CD bridge library offers it: five functions, each reading at most
// one sector. `QuorraLibrary` binds the real library at run time; tests may supply their
// own bridge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quorra/quorra.h"
#include "vidmora/core/front_end.h"

namespace psx::vidmora {

class CdBridge {
 public:
  virtual ~CdBridge() = default;
  // 1 when the CD extension is present.
  virtual int check_mscdex() = 0;
  // 1 when drive `drive` (0 = A:) is a CD-ROM drive.
  virtual int check_cdrom_drive(int drive) = 0;
  // One 2048-byte data sector; non-zero on success.
  virtual int cd_read(int drive, std::uint32_t lba, std::uint8_t* buffer) = 0;
  // One whole 2352-byte sector; non-zero on success.
  virtual int cdxa_read(int drive, std::uint32_t lba, std::uint8_t* buffer) = 0;
};

// Results of binding the library.
enum class BindResult : int {
  Ok = 0,
  LoadFailed = -1,
  NoGetCdError = -2,
  NoCheckMscdex = -3,
  NoCheckCdromDrive = -4,
  NoCdRead = -5,
  NoCdxaRead = -6,
};

// The bridge library bound by file name. Owns the library handle; unloads it on
// destruction. Calls go straight to the library, which serves one caller at a time.
class QuorraLibrary : public CdBridge {
 public:
  QuorraLibrary() = default;
  QuorraLibrary(const QuorraLibrary&) = delete;
  QuorraLibrary& operator=(const QuorraLibrary&) = delete;
  ~QuorraLibrary() override;

  // Tries each candidate in turn; a bare file name goes through the library path.
  // Missing entries unload the library again. For NoGetCdError the number of the last
  // system error is shown under "ERROR CODE"; any failure then shows the not-found text.
  BindResult bind(const std::vector<std::string>& candidates, FrontEnd& front);
  // The library beside the running program, then in ../lib from it (an installed tree), then
  // the library path.
  static std::vector<std::string> default_candidates();

  bool bound() const { return handle_ != nullptr; }
  void unload();

  int check_mscdex() override;
  int check_cdrom_drive(int drive) override;
  int cd_read(int drive, std::uint32_t lba, std::uint8_t* buffer) override;
  int cdxa_read(int drive, std::uint32_t lba, std::uint8_t* buffer) override;

 private:
  void* handle_ = nullptr;
  quorra::GetCDErrorFunction get_cd_error_ = nullptr;  // bound, never called
  quorra::CheckMSCDEXFunction check_mscdex_ = nullptr;
  quorra::CheckCDROMDriveFunction check_cdrom_drive_ = nullptr;
  quorra::CDReadFunction cd_read_ = nullptr;
  quorra::CDXAReadFunction cdxa_read_ = nullptr;
};

}  // namespace psx::vidmora
