/*
 * Loads the CD library at run time and forwards calls to it through five function pointers. bind()
 * either fills them all or leaves the object unbound, and the forwarding methods answer 0 while
 * their pointer is null.
 */
#include "vidmora/core/cd_bridge.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/settings/user_folders.h"
#include "vidmora/core/messages.h"

namespace psx::vidmora {

QuorraLibrary::~QuorraLibrary() { unload(); }

// The pointers go with the handle, since their addresses mean nothing after dlclose(). A repeated
// call finds a null handle and does no harm.
void QuorraLibrary::unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  get_cd_error_ = nullptr;
  check_mscdex_ = nullptr;
  check_cdrom_drive_ = nullptr;
  cd_read_ = nullptr;
  cdxa_read_ = nullptr;
}

std::vector<std::string> QuorraLibrary::default_candidates() {
  std::vector<std::string> c;
  const auto folder = platform::program_folder();
  if (!folder.empty()) {
    c.push_back((folder / quorra::kLibraryFileName).string());
    // An installed tree keeps the library in <prefix>/lib beside <prefix>/bin.
    c.push_back((folder / "../lib" / quorra::kLibraryFileName).lexically_normal().string());
  }
  // A name without a slash makes dlopen() search the system's library paths, as the last resort.
  c.push_back(quorra::kLibraryFileName);
  return c;
}

namespace {

template <class Fn>
Fn lookup(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

BindResult QuorraLibrary::bind(const std::vector<std::string>& candidates, FrontEnd& front) {
  // Drops any earlier binding first, so pointers from two libraries never mix.
  unload();
  for (const auto& path : candidates) {
    // RTLD_NOW makes unresolved functions fail here instead of at a later call. The first
    // candidate that opens ends the search, even if a lookup below then fails.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) break;
  }
  // Each branch stores its pointer while testing it, so the result names the first function
  // missing.
  BindResult result = BindResult::Ok;
  if (!handle_) {
    result = BindResult::LoadFailed;
  } else if (!(get_cd_error_ = lookup<quorra::GetCDErrorFunction>(handle_, "GetCDError"))) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", errno);
    front.notify({platform::NoticeIcon::None, text::kCaptionErrorCode, number});
    result = BindResult::NoGetCdError;
  } else if (!(check_mscdex_ = lookup<quorra::CheckMSCDEXFunction>(handle_, "CheckMSCDEX"))) {
    result = BindResult::NoCheckMscdex;
  } else if (!(check_cdrom_drive_ = lookup<quorra::CheckCDROMDriveFunction>(handle_, "CheckCDROMDrive"))) {
    result = BindResult::NoCheckCdromDrive;
  } else if (!(cd_read_ = lookup<quorra::CDReadFunction>(handle_, "CDRead"))) {
    result = BindResult::NoCdRead;
  } else if (!(cdxa_read_ = lookup<quorra::CDXAReadFunction>(handle_, "CDXARead"))) {
    result = BindResult::NoCdxaRead;
  }
  if (result != BindResult::Ok) {
    unload();
    front.notify(error_notice(text::kBridgeNotFound));
  }
  return result;
}

int QuorraLibrary::check_mscdex() { return check_mscdex_ ? check_mscdex_() : 0; }
int QuorraLibrary::check_cdrom_drive(int drive) { return check_cdrom_drive_ ? check_cdrom_drive_(drive) : 0; }
int QuorraLibrary::cd_read(int drive, std::uint32_t lba, std::uint8_t* buffer) {
  return cd_read_ ? cd_read_(drive, lba, buffer) : 0;
}
int QuorraLibrary::cdxa_read(int drive, std::uint32_t lba, std::uint8_t* buffer) {
  return cdxa_read_ ? cdxa_read_(drive, lba, buffer) : 0;
}

}  // namespace psx::vidmora
