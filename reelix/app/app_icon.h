// Reelix's pictures, drawn in code: the program's icon and the toolbar's 11 x 11 images.
//
// Threads: UI thread (QPixmap).
#pragma once

#include <QIcon>

namespace psx::reelix::app {

QIcon app_icon();
// The toolbar image of a command (cmd:: numbers); an empty icon for others.
QIcon toolbar_icon(int command);

}  // namespace psx::reelix::app
