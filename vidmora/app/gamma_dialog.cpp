/*
 * Lets the user pick a gamma value while the curve of the resulting table is redrawn. Each change,
 * from the scroll bar or "Default", goes through set_gamma(), which keeps the value, table, bar
 * and label in step and asks for a repaint; paintEvent() then draws from the table alone.
 */
#include "vidmora/app/gamma_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

#include "platform/ui/command_table.h"
#include "platform/ui/dialog_builder.h"

namespace psx::vidmora::app {

using platform::ui::object_name;

// The value is clamped before anything uses it: 250 opens as 200, and Cancel then returns 200.
GammaDialog::GammaDialog(int gamma, QWidget* owner)
    : QDialog(owner),
      initial_(std::clamp(gamma, 0, 200)),
      gamma_(initial_),
      table_(make_gamma_table(gamma_)) {
  setWindowTitle(QStringLiteral("Gamma Correct"));
  // The curve is drawn at fixed client coordinates, so the layout is in pixels.
  setFixedSize(392, 288);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setObjectName(object_name(1055));
  bar_->setGeometry(284, 15, 17, 258);
  bar_->setRange(0, 200);
  bar_->setSingleStep(1);
  bar_->setPageStep(10);
  bar_->setValue(gamma_);
  auto* label = new QLabel(QStringLiteral("Gamma"), this);
  label->setGeometry(312, 15, 64, 20);
  value_ = new QLabel(this);
  value_->setObjectName(object_name(1057));
  value_->setGeometry(312, 38, 64, 20);
  auto* reset = new QPushButton(QStringLiteral("Default"), this);
  reset->setObjectName(object_name(1056));
  // Buttons in a dialog are auto-default in Qt; switching that off here and for Cancel leaves the
  // Enter key to OK.
  reset->setAutoDefault(false);
  reset->setGeometry(312, 180, 68, 24);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(object_name(platform::ui::kIdOk));
  ok->setDefault(true);
  ok->setGeometry(312, 214, 68, 24);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(object_name(platform::ui::kIdCancel));
  cancel->setAutoDefault(false);
  cancel->setGeometry(312, 248, 68, 24);
  // The bar clamps and steps as the scroll rules ask: line 1, page 10, top 0, bottom 200.
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) { set_gamma(v); });
  connect(reset, &QPushButton::clicked, this, [this] { set_gamma(100); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The bar got its value before its signal was connected, so the label is still empty until this
  // call.
  set_gamma(gamma_);
}

void GammaDialog::set_gamma(int g) {
  gamma_ = std::clamp(g, 0, 200);
  table_ = make_gamma_table(gamma_);
  // setValue() calls back into set_gamma() through valueChanged. As gamma_ is already the new
  // value, the inner call finds the bar equal and the recursion ends.
  if (bar_->value() != gamma_) bar_->setValue(gamma_);
  value_->setText(QString::number(gamma_));
  update();
}

int GammaDialog::choose(int gamma, QWidget* owner) {
  GammaDialog dialog(gamma, owner);
  return dialog.exec() == QDialog::Accepted ? dialog.gamma() : dialog.initial();
}

void GammaDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::white);
  // (15, 15) to (272, 272), the right and bottom edges exclusive as GDI draws them.
  painter.drawRect(15, 15, 256, 256);
  // The curve starts in the lower left corner. An entry of 0 lies at y 271 and one of 255 at y 16,
  // since y grows downwards.
  QPoint last(16, 271);
  for (int i = 1; i <= 256; ++i) {
    const QPoint next(16 + i, 271 - table_[static_cast<std::size_t>(i - 1)]);
    painter.drawLine(last, next);
    last = next;
  }
}

}  // namespace psx::vidmora::app
