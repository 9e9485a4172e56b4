/*
 * Wraps the function in a queued meta-call, so even a caller on the target's own thread returns
 * before it runs.
 */
#include "platform/ui/post.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace psx::platform::ui {

bool post_to(QObject* target, std::function<void()> call) {
  if (!target) return false;
  return QMetaObject::invokeMethod(
      target, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
}

}  // namespace psx::platform::ui
