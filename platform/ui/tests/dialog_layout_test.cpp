/*
 * Checks the conversion of dialog units to pixels, the choice of fonts, and the dialogs built from
 * a specification with both. The builder test computes most of its expected geometry through
 * DialogUnits from the dialog's own font, so it does not depend on the pixel metrics of the
 * installed fonts. One shared specification, quality_dialog(), serves both builder tests.
 */
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/fonts.h"

namespace psx::platform::ui {
namespace {

TEST(DialogUnits, ScaleByAQuarterAndAnEighthOfTheBaseUnitsRoundingAsMulDiv) {
  const DialogUnits units(6, 13);  // the base units of the classic 8-point system font
  // Horizontal values scale by 6/4 and vertical ones by 13/8, each edge and extent on its own: y
  // is 50 * 13 / 8 = 81.25 -> 81, and the width is 32 * 6 / 4 = 48 exactly.
  EXPECT_EQ(units.rect(55, 50, 32, 14), QRect(83, 81, 48, 23));  // 82.5 -> 83, 22.75 -> 23
  // 139 * 6 / 4 = 208.5 rounds up to 209, and 69 * 13 / 8 = 112.125 rounds down to 112.
  EXPECT_EQ(units.size(139, 69), QSize(209, 112));
  EXPECT_EQ(units.x(-3), -5);  // -4.5 rounds away from zero
  EXPECT_EQ(units.y(0), 0);
}

TEST(DialogUnits, BaseUnitsComeFromTheDialogFont) {
  const QFont small = font_for("ＭＳ Ｐゴシック", 9);
  const QFont large = font_for("ＭＳ Ｐゴシック", 18);
  const DialogUnits a(small), b(large);
  EXPECT_EQ(a.base_y(), QFontMetrics(small).height());
  // The average of the 52 letters, not the widest character nor the width of 'x'.
  const int letters = QFontMetrics(small).horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The tolerance of half a pixel leaves room for rounding the average to a whole base unit.
  EXPECT_NEAR(a.base_x(), letters / 52.0, 0.5);
  EXPECT_GT(b.base_x(), a.base_x());
  EXPECT_GT(b.base_y(), a.base_y());
}

TEST(Fonts, WindowsFacesMapToInstalledFamiliesWithTheRightGlyphsAndPitch) {
  struct Case {
    const char* face;
    bool fixed_request;
    bool japanese;
    bool fixed_pitch;  // asked of the Latin faces only: the Japanese families are dual-width
  };
  // The last row is a face name with no special meaning, where the fixed-pitch request has to
  // decide. Helv is expected to come out fixed pitch without that request.
  const Case cases[] = {
      {"ＭＳ Ｐゴシック", false, true, false},
      {"ＭＳ ゴシック", false, true, false},
      {"Helv", false, false, true},
      {"Whatever", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const QFont font = font_for(c.face, 9, c.fixed_request);
    const QFontInfo info(font);
    // QFontInfo describes the font Qt actually matched, so a family that is not installed shows up
    // here as a different name.
    EXPECT_EQ(info.family(), family_for(c.face, c.fixed_request));  // named explicitly, and installed
    if (c.japanese) {
      EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'ゴ'));
    } else {
      EXPECT_EQ(info.fixedPitch(), c.fixed_pitch);
    }
  }
  EXPECT_EQ(font_for("ＭＳ Ｐゴシック", 9).pixelSize(), 12);  // 9 points at 96 dots per inch
  // A size given in pixels is taken as it is, without the conversion from points.
  EXPECT_EQ(font_for_pixels("Helv", 32).pixelSize(), 32);
}

// The picture-quality dialog as its resource lays it out.
DialogSpec quality_dialog() {
  // The order is title, width, height, font face and point size, then the controls as id, kind,
  // text, x, y, width and height. Sizes and positions are in dialog units; only the font size is
  // in points.
  return {"画質調整",
          99,
          75,
          "ＭＳ Ｐゴシック",
          9,
          {
              {kIdStatic, ControlKind::Label, "Contrast", 7, 9, 30, 8},
              {1019, ControlKind::SpinBox, "", 45, 7, 40, 12},
              {kIdStatic, ControlKind::Label, "Huge", 7, 25, 30, 8},
              {1021, ControlKind::SpinBox, "", 45, 23, 40, 12},
              {1030, ControlKind::ComboBox, "", 7, 38, 80, 60},
              {kIdOk, ControlKind::DefaultButton, "OK", 7, 56, 40, 14},
              {kIdCancel, ControlKind::Button, "ｷｬﾝｾﾙ", 52, 56, 40, 14},
          }};
}

TEST(DialogBuilder, PlacesControlsInDialogUnitsWithTheirIdsAsObjectNames) {
  QDialog dialog;
  const auto controls = build_dialog(&dialog, quality_dialog());
  // Must come after build_dialog(), which gives the dialog the font of the specification; measured
  // earlier, the units would belong to the default font.
  const DialogUnits units(dialog.font());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("画質調整"));
  EXPECT_EQ(dialog.size(), units.size(99, 75));
  EXPECT_EQ(QFontInfo(dialog.font()).family(), japanese_family());

  // Seven controls are specified, and the two labels with kIdStatic are left out of the result.
  EXPECT_EQ(controls.size(), 5u);  // the static texts carry no id
  auto* contrast = dialog.findChild<QSpinBox*>(QStringLiteral("1019"));
  ASSERT_NE(contrast, nullptr);
  EXPECT_EQ(contrast->geometry(), units.rect(45, 7, 40, 12));
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("2"))->text(), QStringLiteral("ｷｬﾝｾﾙ"));
  // A combo box's height in the resource is its list's.
  auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("1030"));
  EXPECT_EQ(combo->width(), units.x(80));
  EXPECT_LT(combo->height(), units.y(60));

  const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
  ASSERT_GE(labels.size(), 2);
  // findChildren() lists children in creation order, so the first label is the first one in the
  // specification.
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Contrast"));
  EXPECT_TRUE(labels[0]->objectName().isEmpty());
}

TEST(DialogBuilder, OkAcceptsAndCancelRejects) {
  for (const int id : {kIdOk, kIdCancel}) {
    QDialog dialog;
    build_dialog(&dialog, quality_dialog());
    // Without showing the dialog first, the visibility check below would hold even if the click
    // did nothing.
    dialog.show();
    dialog.findChild<QPushButton*>(QString::number(id))->click();
    // A dialog's result starts out as Rejected, so for Cancel it is the visibility check that
    // proves the button worked.
    EXPECT_EQ(dialog.result(), id == kIdOk ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
  }
}

}  // namespace
}  // namespace psx::platform::ui
