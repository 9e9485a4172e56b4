// "Video Compressor Option": the compressor choice over the installed compressors, with
// the key frame and data rate choices, and how a confirmed choice becomes "AVIOption".
//
// Threads: UI thread.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>

#include "platform/avi/avi_format.h"
#include "vidmora/core/avi_options.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace psx::vidmora::app {

// What the choice dialog shows and hands back.
struct CompressorVars {
  platform::FourCC type{"vidc"};
  platform::FourCC handler = platform::kDibHandler;
  std::uint32_t quality = 10000;
  std::uint32_t key_frame_rate = 0;  // 0: no key frame choice
  std::uint32_t data_rate_kb = 0;    // kilobytes per second; 0: none
};

// The dialog's start from the stored options (only a valid record fills it).
CompressorVars vars_from_options(const AviOptions& options);
// The stored options after a confirmed choice; the flags say which choices are set.
AviOptions options_from_vars(const CompressorVars& vars, const AviOptions& before);

class CompressorDialog : public QDialog {
  Q_OBJECT

 public:
  CompressorDialog(const CompressorVars& start, QWidget* owner);
  CompressorVars vars() const;

  // Runs the dialog: the new options on OK, nothing on Cancel.
  static std::optional<AviOptions> choose(const AviOptions& options, QWidget* owner);

 private:
  CompressorVars start_;
  QComboBox* compressor_;
  QSpinBox* quality_;
  QCheckBox* key_frames_;
  QSpinBox* key_every_;
  QCheckBox* data_rate_;
  QSpinBox* data_kb_;
};

}  // namespace psx::vidmora::app
