/*
 * Chooses an installed font family for a requested face name and builds QFonts with pixel sizes
 * from it. Both font builders go through family_for, which tries the Japanese Gothic names first,
 * then fixed pitch, then the face itself, and ends at the application font.
 */
#include "platform/ui/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>
#include <initializer_list>

namespace psx::platform::ui {
namespace {

QString first_installed(std::initializer_list<const char*> names) {
  const QStringList installed = QFontDatabase::families();
  for (const char* name : names) {
    const QString family = QString::fromUtf8(name);
    // The order of names is the order of preference; an empty result means none is installed.
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
  }
  return {};
}

bool is_gothic(const QString& face) {
  return face == QStringLiteral("ＭＳ Ｐゴシック") || face == QStringLiteral("ＭＳ ゴシック") ||
         face.compare(QStringLiteral("MS PGothic"), Qt::CaseInsensitive) == 0 ||
         face.compare(QStringLiteral("MS Gothic"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString japanese_family(bool proportional) {
  // Both lists hold the same four families. The wanted pitch comes first, and the other pitch is
  // still preferred to an unlisted Japanese font.
  QString family = proportional ? first_installed({"VL PGothic", "IPAPGothic", "VL Gothic", "IPAGothic"})
                                : first_installed({"VL Gothic", "IPAGothic", "VL PGothic", "IPAPGothic"});
  if (!family.isEmpty()) return family;
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  if (!japanese.isEmpty()) return japanese.front();
  return QGuiApplication::font().family();
}

QString monospace_family() {
  // The system's fixed font may be an alias ("monospace"); name the family it resolves to.
  return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

QString family_for(const std::string& face, bool fixed_pitch) {
  const QString name = QString::fromStdString(face);
  // Checked before fixed_pitch, so a fixed-pitch request for a Gothic face still gets a Japanese
  // family instead of the system's fixed font.
  if (is_gothic(name))
    return japanese_family(name.contains(QStringLiteral("Ｐ")) || name.contains(QStringLiteral("PGothic")));
  if (fixed_pitch || name.compare(QStringLiteral("Helv"), Qt::CaseInsensitive) == 0)
    return monospace_family();
  if (!name.isEmpty() && QFontDatabase::families().contains(name, Qt::CaseInsensitive)) return name;
  return QGuiApplication::font().family();
}

QFont font_for(const std::string& face, int points, bool fixed_pitch) {
  QFont font(family_for(face, fixed_pitch));
  // 9 points become 9 * 96 / 72 = 12 pixels; 10 points give 13.33, rounded to 13.
  font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
  if (fixed_pitch) font.setFixedPitch(true);
  return font;
}

QFont font_for_pixels(const std::string& face, int pixel_height, int weight, bool fixed_pitch) {
  QFont font(family_for(face, fixed_pitch));
  // Qt rejects a pixel size of zero or less, so callers must pass a positive height.
  font.setPixelSize(pixel_height);
  // The number is cast unchanged and must already be on QFont::Weight's scale.
  font.setWeight(static_cast<QFont::Weight>(weight));
  if (fixed_pitch) font.setFixedPitch(true);
  return font;
}

}  // namespace psx::platform::ui
