// CARVELT's whole run on a TIM file: header, checks and the Targa output.
#include <cstdint>
#include <cstdio>

#include "consoletools/carvelt/carvelt.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 1;  // the tool's report
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = psx::fuzz::write_scratch("in.tim", {data, size});
  const std::string out = psx::fuzz::scratch_dir() + "/out.tga";
  const char* argv[] = {"carvelt", in.c_str(), out.c_str()};
  psx::consoletools::run_carvelt(3, argv);
  return 0;
}
