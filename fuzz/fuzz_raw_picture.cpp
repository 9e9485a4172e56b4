// BRISKEL's whole run on a raw picture: the first byte picks which values the command line
// gives (the rest are detected), two more give their numbers, the rest is the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "consoletools/briskel/briskel.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 1;  // the tool's report
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  psx::fuzz::Input bytes(data, size);
  const std::uint8_t given = bytes.u8();
  const std::uint16_t number = bytes.u16();
  std::vector<std::string> args = {"briskel"};
  if (given & 1) args.push_back("-w=" + std::to_string(number % 1024));
  if (given & 2) args.push_back("-h=" + std::to_string(number % 512));
  if (given & 4) args.push_back((given & 8) ? "-d=24" : "-d=16");
  if (given & 16) args.push_back("-d=" + std::to_string(number % 40));
  if (given & 32) args.push_back("-o=" + std::to_string(number % 4096));
  args.push_back(psx::fuzz::write_scratch("in.raw", bytes.rest()));
  args.push_back(psx::fuzz::scratch_dir() + "/out.tga");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  psx::consoletools::run_briskel(static_cast<int>(argv.size()), argv.data());
  return 0;
}
