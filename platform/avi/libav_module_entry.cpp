// The module's one export (libav_module.h).
#include "platform/avi/libav_module.h"
#include "platform/avi/libav_movie.h"
#include "platform/avi/libav_video.h"

#include <string_view>

// The function below spells its name by hand, while load_module looks it up through the constant;
// a mismatch stops the build here.
static_assert(std::string_view(psx::platform::libav::kModuleEntryName) == "psx_avcodec_module");

// C linkage keeps the name unmangled for dlsym.
extern "C" __attribute__((visibility("default"))) const psx::platform::libav::ModuleTable*
psx_avcodec_module() {
  namespace avcodec = psx::platform::avcodec;
  // Static, because the caller keeps the pointer. The initialisers go by position, in
  // ModuleTable's field order.
  static const psx::platform::libav::ModuleTable table = {
      psx::platform::libav::kModuleVersion,
      sizeof(psx::platform::libav::ModuleTable),
      &avcodec::installed,
      &avcodec::installed_libav_compressors,
      &avcodec::open_libav_compressor,
      &avcodec::set_encoder_threads,
      &avcodec::open_movie,
  };
  return &table;
}
