// Loads the library by file name and binds its five exports, as its callers do.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "quorra/quorra.h"

namespace quorra::testing {

struct Binding {
  void* handle = nullptr;
  CDXAReadFunction cdxa_read = nullptr;
  CDReadFunction cd_read = nullptr;
  CheckCDROMDriveFunction check_cdrom_drive = nullptr;
  CheckMSCDEXFunction check_mscdex = nullptr;
  GetCDErrorFunction get_cd_error = nullptr;

  // Binds through the decorated names, mapped to ours.
  bool load() {
    handle = dlopen(QUORRA_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto bind = [&](const char* decorated) { return dlsym(handle, exported_name(decorated)); };
    cdxa_read = reinterpret_cast<CDXAReadFunction>(bind("_CDXARead@12"));
    cd_read = reinterpret_cast<CDReadFunction>(bind("_CDRead@12"));
    check_cdrom_drive = reinterpret_cast<CheckCDROMDriveFunction>(bind("_CheckCDROMDrive@4"));
    check_mscdex = reinterpret_cast<CheckMSCDEXFunction>(bind("_CheckMSCDEX@0"));
    get_cd_error = reinterpret_cast<GetCDErrorFunction>(bind("_GetCDError@0"));
    return cdxa_read && cd_read && check_cdrom_drive && check_mscdex && get_cd_error;
  }
};

}  // namespace quorra::testing
