// The help page beside the program wins; an installed tree's page is the fallback.
#include <gtest/gtest.h>

#include "platform/ui/help_page.h"
#include "testsupport/temp_dir.h"

namespace psx::platform::ui {
namespace {

TEST(FindHelpPage, PrefersThePageBesideTheProgramThenTheInstalledOne) {
  struct Case {
    bool beside, installed;
    const char* expected;  // relative to the prefix
  };
  const Case cases[] = {
      {true, true, "bin/page.html"},
      {false, true, "share/doc/psxmedia/page.html"},
      {true, false, "bin/page.html"},
      {false, false, "bin/page.html"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir prefix("psx-help");
    std::filesystem::create_directories(prefix / "bin");
    if (c.beside) prefix.write_text("bin/page.html", "<p>");
    if (c.installed) prefix.write_text("share/doc/psxmedia/page.html", "<p>");
    EXPECT_EQ(find_help_page(prefix / "bin", "page.html"), prefix / c.expected)
        << "beside " << c.beside << ", installed " << c.installed;
  }
}

}  // namespace
}  // namespace psx::platform::ui
