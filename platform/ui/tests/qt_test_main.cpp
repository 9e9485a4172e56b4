// One QApplication for every test; widgets on the offscreen platform, Qt's runtime folder
// private as Qt wants it.
#include <QApplication>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder =
      runtime && *runtime ? runtime : (std::filesystem::temp_directory_path() / "psx-ui-test").string();
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zorvel"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
