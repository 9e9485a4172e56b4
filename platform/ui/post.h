// Queued calls into a window's thread, in place of posted window messages: a worker thread
// hands a function to an object living on the UI thread, which runs it from its event loop.
// The call is dropped when the object is gone by then. Never waits.
#pragma once

#include <functional>

class QObject;

namespace psx::platform::ui {

// Any thread. Returns false when `target` is null.
bool post_to(QObject* target, std::function<void()> call);

}  // namespace psx::platform::ui
