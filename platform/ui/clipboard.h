// Pictures onto the clipboard, copied out of the core's buffer (the caller holds the
// owner's lock for the call).
//
// Threads: UI thread.
#pragma once

#include "platform/ui/picture_view.h"

namespace psx::platform::ui {

// False when the buffer is empty or there is no clipboard.
bool copy_picture_to_clipboard(const PictureBuffer& buffer);

}  // namespace psx::platform::ui
