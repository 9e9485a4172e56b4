// The main window with a person's answers scripted: prompts that answer in place of the
// dialogs and record what was said, and a window over an authored movie of 20 frames.
#pragma once

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vidmora/app/main_window.h"
#include "vidmora/core/messages.h"
#include "vidmora/core/tests/movie_fixture.h"

namespace psx::vidmora::app::testing {

namespace fs = std::filesystem;
using vidmora::testing::TempDir;

// Each prompt answers at once from a field the test set beforehand, so a flow that would stop at a
// modal dialog runs straight through. An empty optional stands for a cancelled dialog.
class ScriptedPrompts final : public Prompts {
 public:
  void notice(QWidget*, const platform::Notice& n) override { notices.push_back(n); }
  // Only the caption is kept and the answer is fixed at Ok, so a test can see which box came up
  // but cannot script a refusal here.
  platform::ui::MessageAnswer ask(QWidget*, const platform::ui::Message& m) override {
    asked.push_back(m.caption);
    return platform::ui::MessageAnswer::Ok;
  }
  std::optional<std::string> open_path(QWidget*, const std::string& folder) override {
    open_folders.push_back(folder);
    return open;
  }
  std::optional<std::string> save_path(QWidget*, const std::string& folder,
                                       const std::string& name) override {
    save_requests.push_back((fs::path(folder) / name).string());
    // Runs after the request is recorded and before the answer is returned, which lets a test act
    // on the window while the flow is still inside the prompt.
    if (on_save) on_save();
    return save;
  }
  std::optional<SizeCorrection> video_size(QWidget*) override {
    ++size_questions;
    return size;
  }
  bool done() const {
    for (const auto& n : notices)
      if (n.text == text::kConvertDone && n.caption == text::kCaptionStatus) return true;
    return false;
  }

  std::optional<std::string> open, save;
  std::function<void()> on_save;
  std::optional<SizeCorrection> size;
  std::vector<platform::Notice> notices;
  std::vector<std::string> asked, open_folders, save_requests;
  int size_questions = 0;
};

// The window gets plain pointers to the store, the prompts and the host, so a test must declare
// its window after the fixture to have it destroyed first. `dir` comes before `store` because the
// store's folder is built from it.
struct Fixture {
  TempDir dir;
  platform::UserStore store{dir.path() / "config"};
  ScriptedPrompts prompts;
  platform::InlineTaskHost host;
  std::string movie;
  PreviewPort* preview = nullptr;  // null: the window's own

  Fixture() {
    vidmora::testing::MovieShape shape;
    shape.frames = 20;
    movie = vidmora::testing::write_movie(dir, "MOVIE.STR", vidmora::testing::author(shape));
    prompts.open = movie;
    // Differs from the name derived from the movie, so a test can tell the proposed path from the
    // chosen one.
    prompts.save = dir.file("out.avi");
  }
  std::unique_ptr<MainWindow> window(const Settings& s) {
    WindowParts parts;
    parts.store = &store;
    parts.prompts = &prompts;
    parts.analysis_host = &host;
    parts.caches = {dir.path() / "cache", {}};
    fs::create_directories(parts.caches.program);
    parts.help_file = dir.path() / "no-help.html";
    parts.preview = preview;
    auto w = std::make_unique<MainWindow>(std::move(parts), s);
    w->show();
    return w;
  }
  // The wait keeps the event loop running, so a posted end can arrive. It gives up after 20
  // seconds and returns false.
  bool wait_done() {
    return QTest::qWaitFor([&] { return prompts.done(); }, 20000);
  }
};

}  // namespace psx::vidmora::app::testing
