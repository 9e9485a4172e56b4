/*
 * Converts the picture first and touches the clipboard only when both it and the image exist.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace psx::platform::ui {

bool copy_picture_to_clipboard(const PictureBuffer& buffer) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QImage image = to_image(buffer);
  if (!clipboard || image.isNull()) return false;
  clipboard->setImage(image);
  return true;
}

}  // namespace psx::platform::ui
