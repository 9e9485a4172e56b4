// The Windows font faces the programs ask for, mapped to installed families named
// explicitly: "ＭＳ Ｐゴシック" / "ＭＳ ゴシック" to a Japanese Gothic family (so that no
// Chinese glyph variant is picked), "Helv" and fixed-pitch requests to a monospace family.
// Sizes in points are turned into pixels at 96 dots per inch, as the dialogs were drawn;
// Qt scales those on high-density screens.
//
// Threads: UI thread (needs the QGuiApplication's font database).
#pragma once

#include <QFont>
#include <QString>

#include <string>

namespace psx::platform::ui {

// The installed family for Japanese text: VL PGothic / VL Gothic, IPA families, else any
// family that has Japanese glyphs, else the application font's family.
QString japanese_family(bool proportional = true);
// A fixed-pitch family.
QString monospace_family();

// The family standing for a Windows face name (UTF-8); `fixed_pitch` as the request's pitch.
QString family_for(const std::string& face, bool fixed_pitch = false);

// A font for a face at a size in points (dialog and control fonts).
QFont font_for(const std::string& face, int points, bool fixed_pitch = false);
// A font for a face at a height in pixels (the GDI fonts the programs draw text with).
QFont font_for_pixels(const std::string& face, int pixel_height, int weight = 400, bool fixed_pitch = false);

}  // namespace psx::platform::ui
