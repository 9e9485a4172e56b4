// The per-user store's file: line one is a key path, line two a value name, the rest the
// store file. Reads of every type, then a write that must read back.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/settings/user_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx::platform;
  psx::fuzz::Input in(data, size);
  const std::string key_path(in.line());
  const std::string name(in.line());
  psx::fuzz::write_scratch(std::string(UserStore::kFileName), in.rest());
  UserStore store(psx::fuzz::scratch_dir());
  store.read_dword(key_path, name);
  store.read_string(key_path, name);
  store.read_binary(key_path, name);
  if (store.write_dword(key_path, name, 0x2A) == StoreResult::Ok) {
    const StoreRead<std::uint32_t> back = store.read_dword(key_path, name);
    if (!back.ok() || back.value != 0x2A) __builtin_trap();
  }
  return 0;
}
