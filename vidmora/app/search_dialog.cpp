#include "vidmora/app/search_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <mutex>

#include "platform/ui/command_table.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/fonts.h"
#include "platform/ui/post.h"
#include "platform/ui/task_dialog.h"

namespace psx::vidmora::app {
namespace {

constexpr QRgb kBlue = 0xFF0000FF;

// The worker's side: the latest percentage, handed over through one pending post.
class SearchProgress final : public platform::TaskProgress {
 public:
  void attach(SearchDialog* dialog) { dialog_ = dialog; }

  void report(std::string_view, std::uint32_t position) override {
    std::lock_guard lock(mutex_);
    pending_ = static_cast<int>(std::min<std::uint32_t>(position, 100));
    if (posted_) return;
    posted_ = true;
    platform::ui::post_to(dialog_, [this] {
      int percent;
      {
        std::lock_guard inner(mutex_);
        percent = pending_;
        posted_ = false;
      }
      if (dialog_) dialog_->show_percent(percent);
    });
  }

 private:
  QPointer<SearchDialog> dialog_;
  std::mutex mutex_;
  int pending_ = 0;
  bool posted_ = false;
};

void sunken_edge(QImage& image) {
  const int w = image.width(), h = image.height();
  // Outer ring: shadow above and left, highlight below and right; the inner ring darker.
  const QRgb outer_dark = 0xFFA0A0A0, outer_light = 0xFFFFFFFF, inner_dark = 0xFF696969,
             inner_light = 0xFFE3E3E3;
  for (int x = 0; x < w; ++x) {
    image.setPixel(x, 0, outer_dark);
    image.setPixel(x, h - 1, outer_light);
    if (x >= 1 && x < w - 1) {
      image.setPixel(x, 1, inner_dark);
      image.setPixel(x, h - 2, inner_light);
    }
  }
  for (int y = 0; y < h; ++y) {
    image.setPixel(0, y, y == h - 1 ? outer_light : outer_dark);
    image.setPixel(w - 1, y, y == 0 ? outer_dark : outer_light);
    if (y >= 1 && y < h - 1) {
      image.setPixel(1, y, y == h - 2 ? inner_light : inner_dark);
      image.setPixel(w - 2, y, y == 1 ? inner_dark : inner_light);
    }
  }
}

}  // namespace

QImage draw_search_bar(QSize size, int percent) {
  percent = std::clamp(percent, 0, 100);
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QFont font = platform::ui::font_for_pixels("Helv", std::max(8, size.height() - 10), 700);
    font.setStyleStrategy(QFont::NoAntialias);  // two colours only, as the merge expects
    painter.setFont(font);
    painter.setPen(QColor(kBlue));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::asprintf("%3d%%", percent));
  }
  const int bar = size.width() * percent / 100;
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bar; ++x) line[x] = 0xFF000000 | ((kBlue | ~line[x]) & 0x00FFFFFF);
  }
  sunken_edge(image);
  return image;
}

SearchDialog::SearchDialog(const QString& title, platform::TaskProgress& progress, QWidget* owner)
    : QDialog(owner), progress_(progress) {
  setWindowTitle(QStringLiteral("Now Searcing...."));
  setModal(true);
  setFixedSize(280, 96);
  auto* text = new QLabel(QStringLiteral("Analyze File is  ") + title, this);
  text->setObjectName(platform::ui::object_name(1067));
  text->setTextFormat(Qt::PlainText);
  text->setGeometry(12, 8, 256, 20);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(platform::ui::object_name(platform::ui::kIdCancel));
  cancel_->setGeometry(105, 64, 70, 24);
  connect(cancel_, &QPushButton::clicked, this, &SearchDialog::reject);
}

void SearchDialog::show_percent(int percent) {
  percent_ = percent;
  update(kSearchBarRect);
}

void SearchDialog::reject() {
  progress_.cancel();
  cancel_->setEnabled(false);
}

void SearchDialog::closeEvent(QCloseEvent* event) {
  // The window's close box cancels too; the host closes the dialog once the work ends.
  event->ignore();
  reject();
}

void SearchDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(kSearchBarRect.topLeft(), draw_search_bar(kSearchBarRect.size(), percent_));
}

platform::TaskEnd SearchTaskHost::run(const platform::TaskSpec& task_spec, const platform::TaskWork& work) {
  SearchProgress progress;  // outlives the dialog, so no post reaches a dead progress
  // The task's first line is the title and " %3d%%"; the dialog names the title alone.
  QString title = QString::fromStdString(task_spec.text);
  if (title.size() >= 5) title.chop(5);
  SearchDialog dialog(title, progress, owner_);
  progress.attach(&dialog);
  dialog_ = &dialog;  // a QPointer: null again once the dialog is gone
  return platform::ui::run_behind_dialog(dialog, progress, work);
}

}  // namespace psx::vidmora::app
