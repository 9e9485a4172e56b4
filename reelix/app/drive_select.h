// The "Drive Select" dialog: host adapters and their CD-ROM drives as the raw CD layer
// lists them, and the test of the chosen drive on OK. DriveSelectModel holds the rules
// (no widgets), DriveSelectDialog shows them.
//
// Threads: UI thread; the drive commands block it until each completes or its wait ends.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tasks/notice.h"
#include "reelix/engine/aspi_selection.h"

class QComboBox;

namespace psx::reelix::app {

inline constexpr const char* kAspiErrorBox = "ASPIエラー";
inline constexpr const char* kNoAdapterBox = "ホストアダプタがありません";
inline constexpr const char* kDriveUnusableBox = "このドライブでは動作しそうにありません";
inline constexpr const char* kVendorName = "TOSHIBA";
inline constexpr int kMaxRows = 7;

class DriveSelectModel {
 public:
  struct HostRow {
    std::uint8_t host = 0;
    std::string name;  // the adapter's identifier, at most 15 characters
  };
  struct DriveRow {
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
    std::string name;  // vendor and product, 24 characters
  };
  enum class Outcome { Close, StayOpen, Cancelled };

  explicit DriveSelectModel(AspiSelection& aspi);

  // Remembers the selection and lists the adapters; the boxes to show, if any.
  std::vector<platform::Notice> open();
  const std::vector<HostRow>& hosts() const { return hosts_; }
  // Selects the row's adapter and lists its CD-ROM drives, one LUN per target.
  void choose_host(int row);
  const std::vector<DriveRow>& drives() const { return drives_; }
  // Tests the drive of the chosen rows (READ CD, else MODE SELECT with the vendor's or the
  // plain density); the boxes go to `notices`. Without a chosen adapter and drive there
  // is nothing to test: Cancelled, as if cancel() had been chosen.
  Outcome ok(int host_row, int drive_row, std::vector<platform::Notice>& notices);
  // Puts the remembered host, target and LUN back.
  void cancel();
  // What the command does once more when the dialog did not end with OK.
  void restore_host_and_target();

 private:
  AspiSelection& aspi_;
  std::uint8_t saved_host_ = 0, saved_target_ = 0, saved_lun_ = 0;
  std::vector<HostRow> hosts_;
  std::vector<DriveRow> drives_;
};

// Lists 1014 (adapters) and 1012 (drives), OK (1) and "ｷｬﾝｾﾙ" (2).
class DriveSelectDialog : public QDialog {
  Q_OBJECT

 public:
  DriveSelectDialog(DriveSelectModel& model, QWidget* owner);
  // Shows the model's opening boxes, then runs the dialog.
  int exec() override;

 public slots:
  void accept() override;
  void reject() override;

 private:
  void fill_drives(int host_row);

  DriveSelectModel& model_;
  QComboBox* hosts_ = nullptr;
  QComboBox* drives_ = nullptr;
};

}  // namespace psx::reelix::app
