// Files dropped on a window: the local paths of the drop's URLs, in the order given;
// URLs that are not local files are left out.
//
// Threads: UI thread.
#pragma once

#include <string>
#include <vector>

class QDropEvent;
class QMimeData;

namespace psx::platform::ui {

std::vector<std::string> dropped_paths(const QMimeData* data);
std::vector<std::string> dropped_paths(const QDropEvent* event);
// Whether a drag carries at least one local file (to accept it on dragEnterEvent).
bool has_local_files(const QMimeData* data);

}  // namespace psx::platform::ui
