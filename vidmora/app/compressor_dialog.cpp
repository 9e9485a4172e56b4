/*
 * Translates the stored AVI options into dialog values, lets the user edit them, and translates
 * them back. choose() runs the whole path: vars_from_options(), the modal dialog, vars(), then
 * options_from_vars(). In CompressorVars a zero key frame rate or data rate means "not chosen";
 * the stored record says the same with flags, and the dialog with a cleared check box.
 */
#include "vidmora/app/compressor_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/avi/video_compressor.h"
#include "platform/ui/command_table.h"
#include "platform/ui/dialog_builder.h"

namespace psx::vidmora::app {

CompressorVars vars_from_options(const AviOptions& o) {
  CompressorVars v;
  // Without kValid the other fields are not looked at and the defaults of CompressorVars stand.
  if (!(o.flags & AviOptions::kValid)) return v;
  v.handler = platform::FourCC::from_u32(o.fcc_handler);
  v.quality = o.quality;
  v.key_frame_rate = (o.flags & AviOptions::kKeyFramesSet) ? o.key_frame_every : 0;
  // 307200 bytes become 300 KB; a remainder below 1024 is dropped.
  v.data_rate_kb = (o.flags & AviOptions::kDataRateSet) ? o.bytes_per_second / 1024 : 0;
  return v;
}

AviOptions options_from_vars(const CompressorVars& v, const AviOptions& before) {
  // Starting from the old record keeps the fields that this dialog does not edit.
  AviOptions o = before;
  o.fcc_type = v.type.value();
  o.fcc_handler = v.handler.value();
  o.quality = v.quality;
  o.key_frame_every = v.key_frame_rate;
  o.bytes_per_second = v.data_rate_kb * 1024;
  // Assigned, not added: flags from `before` are dropped, so a choice that was switched off does
  // not stay set.
  o.flags = AviOptions::kValid;
  if (v.key_frame_rate != 0) o.flags |= AviOptions::kKeyFramesSet;
  if (v.data_rate_kb != 0) o.flags |= AviOptions::kDataRateSet;
  return o;
}

CompressorDialog::CompressorDialog(const CompressorVars& start, QWidget* owner)
    : QDialog(owner), start_(start) {
  setWindowTitle(QStringLiteral("Video Compressor Option"));
  compressor_ = new QComboBox(this);
  compressor_->setObjectName(QStringLiteral("compressor"));
  for (const auto& c : platform::installed_compressors()) {
    compressor_->addItem(QString::fromStdString(c.name), QVariant::fromValue(c.handler.value()));
    // With no match the combo box stays on its first entry, which OK then takes. With no
    // compressors at all its index is -1.
    if (c.handler == start.handler) compressor_->setCurrentIndex(compressor_->count() - 1);
  }
  quality_ = new QSpinBox(this);
  quality_->setRange(0, 100);
  // Stored quality runs to 10000, the box to 100: 7550 shows as 75 and comes back from vars() as
  // 7500.
  quality_->setValue(static_cast<int>(std::min<std::uint32_t>(start.quality, 10000) / 100));
  key_frames_ = new QCheckBox(QStringLiteral("Key Frame Every"), this);
  key_every_ = new QSpinBox(this);
  key_every_->setRange(1, 9999);
  key_frames_->setChecked(start.key_frame_rate != 0);
  // The box cannot hold 0, so an unset rate shows 1 beside a cleared check box. The range is set
  // first because setValue() clamps to it.
  key_every_->setValue(start.key_frame_rate ? static_cast<int>(start.key_frame_rate) : 1);
  data_rate_ = new QCheckBox(QStringLiteral("Data Rate (KB/sec)"), this);
  data_kb_ = new QSpinBox(this);
  data_kb_->setRange(1, 999999);
  data_rate_->setChecked(start.data_rate_kb != 0);
  data_kb_->setValue(start.data_rate_kb ? static_cast<int>(start.data_rate_kb) : 300);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Compressor:"), compressor_);
  form->addRow(QStringLiteral("Quality:"), quality_);
  form->addRow(key_frames_, key_every_);
  form->addRow(data_rate_, data_kb_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(platform::ui::object_name(platform::ui::kIdOk));
  buttons->button(QDialogButtonBox::Cancel)
      ->setObjectName(platform::ui::object_name(platform::ui::kIdCancel));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

CompressorVars CompressorDialog::vars() const {
  // Starting from start_ keeps the type, and also the handler when the list is empty.
  CompressorVars v = start_;
  if (compressor_->currentIndex() >= 0)
    v.handler = platform::FourCC::from_u32(compressor_->currentData().toUInt());
  v.quality = static_cast<std::uint32_t>(quality_->value()) * 100;
  v.key_frame_rate = key_frames_->isChecked() ? static_cast<std::uint32_t>(key_every_->value()) : 0;
  v.data_rate_kb = data_rate_->isChecked() ? static_cast<std::uint32_t>(data_kb_->value()) : 0;
  return v;
}

std::optional<AviOptions> CompressorDialog::choose(const AviOptions& options, QWidget* owner) {
  CompressorDialog dialog(vars_from_options(options), owner);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return options_from_vars(dialog.vars(), options);
}

}  // namespace psx::vidmora::app
