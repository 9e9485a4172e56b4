// GLIMVEX's whole run: the first byte picks the file name's extension, the rest is the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "consoletools/glimvex/glimvex.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 1;  // the tool's report
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNames[] = {"file", "a.tim", "b.vb",  "c.vag", "d.str", "e.da",
                                       "f.xa", "g.bin", "h.dat", "i.wav", "j.",    "k.x.y"};
  psx::fuzz::Input bytes(data, size);
  const char* name = kNames[bytes.u8() % std::size(kNames)];
  const std::string path = psx::fuzz::write_scratch(name, bytes.rest());
  const char* argv[] = {"glimvex", path.c_str()};
  psx::consoletools::run_glimvex(2, argv);
  return 0;
}
