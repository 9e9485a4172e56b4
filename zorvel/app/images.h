// Zorvel's own pictures, drawn in code: the toolbar's three 16 x 16 images and the
// window icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace psx::zorvel::app {

enum class ButtonImage { Play = 0, Stop = 1, Pause = 2 };

QPixmap button_image(ButtonImage image);
QIcon program_icon();

}  // namespace psx::zorvel::app
