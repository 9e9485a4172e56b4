/*
 * Reads the local file paths out of drag-and-drop data, treating null data, a null event or data
 * without URLs as no files.
 */
#include "platform/ui/drops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace psx::platform::ui {

std::vector<std::string> dropped_paths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // Other URLs are skipped, so the result can be empty even when the data has URLs.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

std::vector<std::string> dropped_paths(const QDropEvent* event) {
  return event ? dropped_paths(event->mimeData()) : std::vector<std::string>{};
}

bool has_local_files(const QMimeData* data) {
  if (!data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  // Stops at the first local file and builds no paths.
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

}  // namespace psx::platform::ui
