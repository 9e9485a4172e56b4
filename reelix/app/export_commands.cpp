/*
 * Runs the two export commands from the question to the user through to the engine call. Each
 * command stops quietly if no movie is loaded or a prompt comes back empty. The commands reach the
 * user through UserPrompts alone; window_prompts() fills it with Qt dialogs, and other callbacks
 * can take their place. Filters stay in Windows form until qt_filter() converts them for the file
 * dialogs.
 */
#include "reelix/app/export_commands.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QSpinBox>
#include <QStringList>

#include <filesystem>

#include "platform/ui/message_box.h"
#include "reelix/engine/movie_export.h"

namespace psx::reelix::app {

QString qt_filter(const std::string& windows_filter) {
  const QStringList parts =
      QString::fromStdString(windows_filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList filters;
  // Walks name and pattern pairs; a last name without a pattern is dropped. kBmpFilter splits into
  // four parts, its trailing bar adding none, and becomes "Files (*.bmp);;All Files (*.*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // The name carries its pattern already ("Files (*.bmp)"); Qt reads the pattern from it.
    QString name = parts[i];
    if (!name.contains(QLatin1Char('('))) name += QStringLiteral(" (%1)").arg(parts[i + 1]);
    filters << name;
  }
  return filters.join(QStringLiteral(";;"));
}

platform::CompressorChoice initial_compressor_choice() {
  platform::CompressorChoice c;
  c.type = platform::FourCC{"vidc"};
  c.handler = platform::kDibHandler;
  c.key_frame_every = 15;
  c.bytes_per_second = 0;
  c.quality = 10000;
  return c;
}

CompressorDialog::CompressorDialog(const platform::CompressorChoice& choice, QWidget* owner)
    : QDialog(owner), initial_(choice) {
  setWindowTitle(QStringLiteral("Video Compression"));
  compressor_ = new QComboBox(this);
  compressor_->setObjectName(QStringLiteral("compressor"));
  for (const platform::CompressorDescription& d : platform::installed_compressors()) {
    compressor_->addItem(QString::fromStdString(d.name), QVariant::fromValue(d.handler.value()));
    // Without a match the box stays on its first entry, which Qt selects when an item is added to
    // an empty box.
    if (d.handler == choice.handler) compressor_->setCurrentIndex(compressor_->count() - 1);
  }
  const auto spin = [this](const char* name, int maximum, std::uint32_t value) {
    auto* s = new QSpinBox(this);
    s->setObjectName(QLatin1String(name));
    // The range has to come before the value: a new spin box ends at 99 and would cut a quality of
    // 10000 down to that. Values beyond the maximum are clamped.
    s->setRange(0, maximum);
    s->setValue(static_cast<int>(value));
    return s;
  };
  key_frames_ = spin("key_frames", 9999, choice.key_frame_every);
  // Shown in whole KB/s, so a rate that is no multiple of 1024 is rounded down: 1500 shows as 1
  // and choice() returns 1024. The maximum of 1 << 20 times 1024 is 1 << 30, which still fits 32
  // bits.
  data_rate_ = spin("data_rate", 1 << 20, choice.bytes_per_second / 1024);
  quality_ = spin("quality", 10000, choice.quality);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Compressor:"), compressor_);
  form->addRow(QStringLiteral("Key frame every (frames):"), key_frames_);
  form->addRow(QStringLiteral("Data rate (KB/s, 0: none):"), data_rate_);
  form->addRow(QStringLiteral("Quality (0-10000):"), quality_);
  form->addRow(buttons);
}

platform::CompressorChoice CompressorDialog::choice() const {
  // Starting from the initial record keeps the fields that have no control here, such as the type.
  platform::CompressorChoice c = initial_;
  c.handler = platform::FourCC::from_u32(compressor_->currentData().toUInt());
  c.key_frame_every = static_cast<std::uint32_t>(key_frames_->value());
  c.bytes_per_second = static_cast<std::uint32_t>(data_rate_->value()) * 1024;
  c.quality = static_cast<std::uint32_t>(quality_->value());
  return c;
}

// The callbacks keep the bare owner pointer, so the widget has to outlive the returned prompts.
UserPrompts window_prompts(QWidget* owner) {
  UserPrompts p;
  p.open_names = [owner](const char* title, const char* filter) {
    const QStringList names =
        QFileDialog::getOpenFileNames(owner, QString::fromUtf8(title), QString(), qt_filter(filter), nullptr,
                                      QFileDialog::DontUseNativeDialog);
    std::vector<std::string> paths;
    for (const QString& n : names) paths.push_back(n.toStdString());
    return paths;
  };
  p.save_name = [owner](const std::string& proposal, const char* filter) -> std::optional<std::string> {
    // Qt's own dialog: the one a user and a test driver see the same everywhere.
    const QString name =
        QFileDialog::getSaveFileName(owner, QString(), QString::fromStdString(proposal), qt_filter(filter),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    // Qt reports a cancelled dialog as an empty string.
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
  };
  p.compressor = [owner](const platform::CompressorChoice& c) -> std::optional<platform::CompressorChoice> {
    CompressorDialog dialog(c, owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
  };
  p.notify = [](const platform::Notice& n) { platform::ui::show_notice(nullptr, n); };
  return p;
}

void save_bmp_command(PlaybackEngine& engine, const UserPrompts& prompts) {
  if (!engine.loaded()) return;
  const std::string proposal = propose_bmp_name(engine.source().path(), [](const std::string& name) {
    // With the error code, exists() does not throw on a file system error; it returns false and
    // the name counts as free.
    std::error_code ec;
    return std::filesystem::exists(name, ec);
  });
  const auto name = prompts.save_name(proposal, kBmpFilter);
  if (!name) return;
  save_bmp(engine, *name);
}

void avi_export_command(PlaybackEngine& engine, const UserPrompts& prompts) {
  if (!engine.loaded()) return;
  const auto name = prompts.save_name(propose_avi_name(engine.source().path()), kAviFilter);
  if (!name) return;
  // Repeats the compressor question while the codec refuses, keeping the file name already chosen.
  // Each round starts again from the initial choice, not from the refused one. Cancelling or any
  // other export result ends the command.
  for (;;) {
    const auto choice = prompts.compressor(initial_compressor_choice());
    if (!choice) return;
    const AviExportReport report = export_avi(engine, *name, *choice);
    if (report.result != ExportResult::kCodecRefused) return;
    prompts.notify({platform::NoticeIcon::Error, "", kCodecRefusedMessage});
  }
}

}  // namespace psx::reelix::app
