// What the window asks the user and tells them: message boxes, the open and save
// dialogs and the size correction. One interface so that the flows run unchanged under
// tests, which answer in place of a person.
//
// Threads: UI thread; every call runs a modal loop until answered.
#pragma once

#include <optional>
#include <string>

#include "platform/tasks/notice.h"
#include "platform/ui/message_box.h"
#include "vidmora/core/output_picture.h"

class QWidget;

namespace psx::vidmora::app {

class Prompts {
 public:
  virtual ~Prompts() = default;
  // An OK box; `owner` null: owned by no window.
  virtual void notice(QWidget* owner, const platform::Notice& notice) = 0;
  virtual platform::ui::MessageAnswer ask(QWidget* owner, const platform::ui::Message& message) = 0;
  // The movie to open, starting in `folder`; nothing on Cancel.
  virtual std::optional<std::string> open_path(QWidget* owner, const std::string& folder) = 0;
  // The AVI file to write, starting in `folder` with `name` proposed; an existing file is
  // only taken after the user agreed to replace it. Nothing on Cancel.
  virtual std::optional<std::string> save_path(QWidget* owner, const std::string& folder,
                                               const std::string& name) = 0;
  // "Video Size Correct": the correction on OK, nothing on Cancel.
  virtual std::optional<SizeCorrection> video_size(QWidget* owner) = 0;
};

// The real dialogs.
class DialogPrompts final : public Prompts {
 public:
  void notice(QWidget* owner, const platform::Notice& notice) override;
  platform::ui::MessageAnswer ask(QWidget* owner, const platform::ui::Message& message) override;
  std::optional<std::string> open_path(QWidget* owner, const std::string& folder) override;
  std::optional<std::string> save_path(QWidget* owner, const std::string& folder,
                                       const std::string& name) override;
  std::optional<SizeCorrection> video_size(QWidget* owner) override;
};

// The open dialog's filters, the first one selected.
inline constexpr const char* kOpenFilters = "All File(*.*);;Stream File(*.STR);;Movie File(*.MOV)";
inline constexpr const char* kSaveFilters = "All File(*.*);;AVI File(*.AVI)";

}  // namespace psx::vidmora::app
