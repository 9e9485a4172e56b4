/*
 * Loads the encoder module once, on first use, and passes the public functions through to it.
 * Calls go through module(), which reads a static filled by the first call; that call runs
 * load_module over module_candidates(), and the table or the error it leaves stands until the
 * program ends. Functions with a table forward to its function pointers, and without one each
 * gives an empty answer of its own.
 */
#include "platform/avi/libav_module.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/settings/user_folders.h"

namespace psx::platform::libav {

const ModuleTable* load_module(const std::vector<std::string>& candidates, std::string& error) {
  error = candidates.empty() ? "no place to look for the module" : "";
  bool found_one = false;
  for (const std::string& file : candidates) {
    std::string why;
    // RTLD_NOW resolves all functions at load, so a missing symbol fails here with a text from
    // dlerror and not in the middle of an encode.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* text = dlerror();
      // The text is copied at once, since a later dl call may overwrite dlerror's buffer.
      why = text != nullptr ? text : file + ": cannot be loaded";
    } else {
      const auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, kModuleEntryName));
      const ModuleTable* table = entry != nullptr ? entry() : nullptr;
      // Checked before any pointer in the table is called. The size also catches a table that grew
      // while its version number stayed the same.
      if (table != nullptr && table->version == kModuleVersion && table->size == sizeof(ModuleTable)) {
        // An earlier candidate may have left its reason here.
        error.clear();
        return table;
      }
      why = file + ": not a module of this build";
      dlclose(handle);
    }
    // The first file that is there says why (a library it needs is missing, say); the places
    // after it were only tried because it failed. A bare name that fails cannot be told apart.
    if (found_one) continue;
    error = why;
    std::error_code ec;
    found_one =
        handle != nullptr || (file.find('/') != std::string::npos && std::filesystem::exists(file, ec));
  }
  return nullptr;
}

std::vector<std::string> module_candidates() {
  std::vector<std::string> candidates;
  if (const auto folder = program_folder(); !folder.empty()) {
    candidates.push_back((folder / kModuleFileName).string());
    // Normalised as text only: /opt/x/bin/../lib becomes /opt/x/lib, which also reads better in an
    // error.
    candidates.push_back((folder / "../lib" / kModuleFileName).lexically_normal().string());
  }
  candidates.push_back(kModuleFileName);
  return candidates;
}

namespace {

struct LoadedModule {
  const ModuleTable* table = nullptr;
  std::string error;
};

const LoadedModule& loaded_module() {
  // Initialising a local static is thread-safe and happens once, so a failed load is remembered
  // too and not tried again.
  static const LoadedModule loaded = [] {
    LoadedModule m;
#if PSX_HAVE_LIBAV
    m.table = load_module(module_candidates(), m.error);
#endif
    return m;
  }();
  return loaded;
}

}  // namespace

const ModuleTable* module() { return loaded_module().table; }

const std::string& module_error() { return loaded_module().error; }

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
    // The loader's own reason is not repeated here; module_error() has it.
    error = std::string("the FFmpeg libraries' module (") + kModuleFileName + ") cannot be loaded";
    return nullptr;
  }
  return m->open_movie(setup, options, error);
}

}  // namespace psx::platform::libav
