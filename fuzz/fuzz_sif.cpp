// Zorvel's ".SIF" frame index files.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "zorvel/core/sif_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx::zorvel;
  const std::string path = psx::fuzz::write_scratch("movie.SIF", {data, size});
  FrameIndex index;
  // The trap makes a loaded index that counts more frames than its capacity show up as a crash.
  if (load_sif(path, index) && index.frame_count > FrameIndex::kCapacity) __builtin_trap();
  return 0;
}
