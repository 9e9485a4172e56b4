// "Gamma Correct": a scroll bar from 0 to 200 (line 1, page 10), the value, "Default" and
// the curve of the gamma table drawn in the client area. Cancel gives back the value the
// dialog opened with.
//
// Threads: UI thread.
#pragma once

#include <QDialog>

#include "vidmora/core/frame_decoder.h"

class QLabel;
class QScrollBar;

namespace psx::vidmora::app {

class GammaDialog : public QDialog {
  Q_OBJECT

 public:
  GammaDialog(int gamma, QWidget* owner);

  // The value now shown (the one OK keeps).
  int gamma() const { return gamma_; }
  int initial() const { return initial_; }
  QScrollBar* scroll_bar() const { return bar_; }
  const GammaTable& table() const { return table_; }

  // Runs the dialog; the chosen value on OK, the opening value otherwise.
  static int choose(int gamma, QWidget* owner);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void set_gamma(int g);

  int initial_;
  int gamma_;
  GammaTable table_;
  QScrollBar* bar_;
  QLabel* value_;
};

}  // namespace psx::vidmora::app
