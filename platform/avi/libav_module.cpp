#include "platform/avi/libav_module.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/settings/user_folders.h"

namespace psx::platform::libav {

const ModuleTable* load_module(const std::vector<std::string>& candidates, std::string& error) {
  error = candidates.empty() ? "no place to look for the module" : "";
  for (const std::string& file : candidates) {
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = why != nullptr ? why : file + ": cannot be loaded";
      continue;
    }
    const auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, kModuleEntryName));
    const ModuleTable* table = entry != nullptr ? entry() : nullptr;
    if (table != nullptr && table->version == kModuleVersion && table->size == sizeof(ModuleTable))
      return table;
    error = file + ": not a module of this build";
    dlclose(handle);
  }
  return nullptr;
}

std::vector<std::string> module_candidates() {
  std::vector<std::string> candidates;
  if (const auto folder = program_folder(); !folder.empty()) {
    candidates.push_back((folder / kModuleFileName).string());
    candidates.push_back((folder / "../lib" / kModuleFileName).lexically_normal().string());
  }
  candidates.push_back(kModuleFileName);
  return candidates;
}

const ModuleTable* module() {
#if PSX_HAVE_LIBAV
  static const ModuleTable* const table = [] {
    std::string error;
    return load_module(module_candidates(), error);
  }();
  return table;
#else
  return nullptr;
#endif
}

bool module_built() {
#if PSX_HAVE_LIBAV
  return true;
#else
  return false;
#endif
}

bool installed(const VideoCodec& codec) {
  const ModuleTable* m = module();
  return m != nullptr && m->installed(codec);
}

std::vector<CompressorDescription> installed_libav_compressors() {
  const ModuleTable* m = module();
  return m != nullptr ? m->installed_compressors() : std::vector<CompressorDescription>{};
}

std::unique_ptr<VideoCompressor> open_libav_compressor(const CompressorChoice& choice) {
  // The module is loaded only for a code it may have.
  if (find_video_codec(choice.handler) == nullptr) return nullptr;
  const ModuleTable* m = module();
  return m != nullptr ? m->open_compressor(choice) : nullptr;
}

void set_encoder_threads(int threads) {
  if (const ModuleTable* m = module()) m->set_encoder_threads(threads);
}

std::unique_ptr<MovieSink> open_movie(const MovieSinkSetup& setup, const MovieOptions& options,
                                      std::string& error) {
  const ModuleTable* m = module();
  if (m == nullptr) {
    error = std::string("the FFmpeg libraries' module (") + kModuleFileName + ") cannot be loaded";
    return nullptr;
  }
  return m->open_movie(setup, options, error);
}

}  // namespace psx::platform::libav
