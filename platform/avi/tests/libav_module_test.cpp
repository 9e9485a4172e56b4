// The loader of the FFmpeg module. The other avcodec tests reach the encoders through it.
#include "platform/avi/libav_module.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace psx::platform {
namespace {

TEST(LibavModule, LoadsTheFirstCandidateThatIsAModuleOfThisBuild) {
  const testsupport::TempDir dir("psx_avcodec_module");
  const std::string missing = dir.file(libav::kModuleFileName);
  const std::string not_elf = dir.write_text("garbage/libpsx_avcodec.so", "not a library").string();
  // A real library without the entry point.
  const std::string other = "libm.so.6";
  std::string error;

  // The reason given is the first file that is there: the one the user meant to be loaded.
  const struct {
    std::vector<std::string> candidates;
    std::string named;
  } refusals[] = {{{}, "no place"},
                  {{missing}, missing},
                  {{missing, not_elf, other}, not_elf},
                  {{missing, other, not_elf}, other},
                  {{"libpsx_no_such_module.so", other}, other}};
  for (const auto& r : refusals) {
    EXPECT_EQ(libav::load_module(r.candidates, error), nullptr);
    EXPECT_NE(error.find(r.named), std::string::npos) << r.named << ": " << error;
  }

  const libav::ModuleTable* table =
      libav::load_module({missing, not_elf, other, PSX_AVCODEC_MODULE_FILE}, error);
  ASSERT_NE(table, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(table->version, libav::kModuleVersion);
  // The programs' own look-up ends at the same module (the test finds it on its run path).
  EXPECT_EQ(libav::module(), table);
  EXPECT_EQ(libav::module_error(), "");
  EXPECT_TRUE(table->installed(*libav::video_codec_named("ffv1")));
}

}  // namespace
}  // namespace psx::platform
