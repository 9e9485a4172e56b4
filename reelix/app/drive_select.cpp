/*
 * Lets the user pick a host adapter and one of its CD-ROM drives, and tests that drive before
 * accepting it. The model works directly on the shared AspiSelection: open() saves the current
 * address, choose_host() overwrites it while probing, and ok() or cancel() leaves the final one.
 * open() therefore has to run before the other calls. The dialog passes combo box indexes straight
 * to the model as row numbers, so both lists must keep the same order as the model's vectors.
 */
#include "reelix/app/drive_select.h"

#include <QComboBox>

#include <algorithm>
#include <array>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/message_box.h"
#include "reelix/app/drive_check.h"

namespace psx::reelix::app {
namespace {

constexpr std::uint32_t kCdRomType = 5;
constexpr std::uint8_t kTargets = 7;
constexpr std::uint8_t kLuns = 7;
constexpr std::uint8_t kInquiryLength = 36;
constexpr std::size_t kAdapterIdOffset = 16;  // after the manager's identifier
constexpr std::size_t kAdapterNameChars = 15;
constexpr std::size_t kDriveNameChars = 24;  // vendor and product

platform::Notice error_box(const char* text) { return {platform::NoticeIcon::Error, "", text}; }

// Text up to the first NUL, at most `limit` characters.
std::string text_of(const std::uint8_t* bytes, std::size_t limit) {
  std::string s;
  for (std::size_t i = 0; i < limit && bytes[i] != 0; ++i) s.push_back(static_cast<char>(bytes[i]));
  return s;
}

}  // namespace

DriveSelectModel::DriveSelectModel(AspiSelection& aspi) : aspi_(aspi) {}

std::vector<platform::Notice> DriveSelectModel::open() {
  // Saved ahead of the early returns, so cancel() has the right address to put back even when
  // open() ends with an error box.
  saved_host_ = aspi_.host_adapter;
  saved_target_ = aspi_.target;
  saved_lun_ = aspi_.lun;
  hosts_.clear();
  drives_.clear();
  const std::uint32_t info = aspi_.get_support_info();
  if ((info & ~0xFFu) != 0x100) return {error_box(kAspiErrorBox)};
  const std::uint32_t count = info & 0x0F;
  if (count == 0) return {error_box(kNoAdapterBox)};
  for (std::uint32_t host = 0; host < count && hosts_.size() < kMaxRows; ++host) {
    std::array<std::uint8_t, 48> answer{};
    const std::uint32_t r = aspi_.host_adapter_inquiry(static_cast<std::uint8_t>(host), answer);
    // The low byte is the status, and a value of 8 or more in the bits above it also drops the
    // adapter. Rows can thus differ from adapter numbers, which is why each row stores its own: if
    // adapter 1 of 0 to 2 fails, row 1 is adapter 2.
    if ((r & 0xFF) != kStatusCompleted || (r >> 8) >= 8) continue;
    hosts_.push_back(
        {static_cast<std::uint8_t>(host), text_of(answer.data() + kAdapterIdOffset, kAdapterNameChars)});
  }
  return {};
}

void DriveSelectModel::choose_host(int row) {
  // Cleared before the row check, so an invalid row leaves an empty list and not the previous
  // adapter's drives.
  drives_.clear();
  if (row < 0 || row >= static_cast<int>(hosts_.size())) return;
  aspi_.host_adapter = hosts_[static_cast<std::size_t>(row)].host;
  for (std::uint8_t target = 0; target < kTargets && drives_.size() < kMaxRows; ++target) {
    for (std::uint8_t lun = 0; lun < kLuns; ++lun) {
      // inquiry() takes no address and works on the selection, so each probe has to store its own
      // there. After the loops the selection holds the last address probed, not a chosen drive.
      aspi_.target = target;
      aspi_.lun = lun;
      std::array<std::uint8_t, kInquiryLength> answer{};
      if (aspi_.inquiry(answer, kInquiryLength) != kStatusCompleted || answer[0] != kCdRomType) continue;
      // Takes all 24 characters, including padding or NULs; bytes 8 to 31 fit in the 36-byte
      // answer.
      std::string name(reinterpret_cast<const char*>(answer.data() + 8), kDriveNameChars);
      drives_.push_back({target, lun, std::move(name)});
      break;
    }
  }
}

DriveSelectModel::Outcome DriveSelectModel::ok(int host_row, int drive_row,
                                               std::vector<platform::Notice>& notices) {
  // Index -1, an empty choice in either combo box, ends up here too.
  if (host_row < 0 || host_row >= static_cast<int>(hosts_.size()) || drive_row < 0 ||
      drive_row >= static_cast<int>(drives_.size())) {
    cancel();
    return Outcome::Cancelled;
  }
  const DriveRow& d = drives_[static_cast<std::size_t>(drive_row)];
  aspi_.host_adapter = hosts_[static_cast<std::size_t>(host_row)].host;
  aspi_.target = d.target;
  aspi_.lun = d.lun;
  aspi_.raw_mode = 1;
  std::vector<std::uint8_t> sector;
  if (read_block_16(aspi_, sector)) {
    if (!starts_with_sync(sector))
      notices.push_back({platform::NoticeIcon::Warning, "", kPartlyWorkingMessage});
    return Outcome::Close;
  }
  aspi_.raw_mode = 0;
  std::array<std::uint8_t, kInquiryLength> answer{};
  aspi_.inquiry(answer, kInquiryLength);
  // Compares the seven characters of kVendorName with bytes 8 to 14 of the answer. An answer still
  // at its zeros does not match, so the plain density is used.
  const bool vendor = std::equal(answer.begin() + 8, answer.begin() + 15, kVendorName);
  aspi_.test_unit_ready();
  if (aspi_.mode_select(block_size_list(true, vendor)) != kStatusCompleted) {
    notices.push_back(error_box(kDriveUnusableBox));
    // The refused drive must not stay selected while the dialog remains open. The saved address is
    // untouched, so a later cancel() still restores the earlier drive.
    aspi_.host_adapter = aspi_.target = AspiSelection::kNone;
    return Outcome::StayOpen;
  }
  aspi_.mode_select(block_size_list(false, vendor));
  return Outcome::Close;
}

void DriveSelectModel::cancel() {
  aspi_.host_adapter = saved_host_;
  aspi_.target = saved_target_;
  aspi_.lun = saved_lun_;
}

// Leaves the LUN alone; directly after cancel() it changes nothing.
void DriveSelectModel::restore_host_and_target() {
  aspi_.host_adapter = saved_host_;
  aspi_.target = saved_target_;
}

DriveSelectDialog::DriveSelectDialog(DriveSelectModel& model, QWidget* owner)
    : QDialog(owner), model_(model) {
  using platform::ui::ControlKind;
  const platform::ui::DialogSpec dialog_spec{
      "Drive Select",
      130,
      89,
      "ＭＳ Ｐゴシック",
      9,
      {{platform::ui::kIdStatic, ControlKind::Label, "Host Adapter", 5, 5, 80, 8},
       {1014, ControlKind::ComboBox, "", 5, 15, 120, 50},
       {platform::ui::kIdStatic, ControlKind::Label, "CD DRIVE", 5, 35, 32, 8},
       {1012, ControlKind::ComboBox, "", 5, 45, 120, 45},
       {platform::ui::kIdOk, ControlKind::DefaultButton, "OK", 25, 70, 30, 14},
       {platform::ui::kIdCancel, ControlKind::Button, "ｷｬﾝｾﾙ", 75, 70, 25, 14}}};
  auto controls = platform::ui::build_dialog(this, dialog_spec);
  hosts_ = static_cast<QComboBox*>(controls.at(1014));
  drives_ = static_cast<QComboBox*>(controls.at(1012));
  // activated fires on a user's choice and not on setCurrentIndex(), so filling the list in exec()
  // starts no drive probing.
  connect(hosts_, &QComboBox::activated, this, &DriveSelectDialog::fill_drives);
}

int DriveSelectDialog::exec() {
  for (const platform::Notice& n : model_.open()) platform::ui::show_notice(nullptr, n);
  for (const auto& h : model_.hosts()) hosts_->addItem(QString::fromStdString(h.name));
  hosts_->setCurrentIndex(-1);
  return QDialog::exec();
}

void DriveSelectDialog::fill_drives(int host_row) {
  drives_->clear();
  model_.choose_host(host_row);
  for (const auto& d : model_.drives())
    drives_->addItem(QString::fromLatin1(d.name.data(), static_cast<qsizetype>(d.name.size())));
  // With no drives the index becomes -1, which ok() treats as a cancel.
  drives_->setCurrentIndex(model_.drives().empty() ? -1 : 0);
}

void DriveSelectDialog::accept() {
  std::vector<platform::Notice> notices;
  const auto outcome = model_.ok(hosts_->currentIndex(), drives_->currentIndex(), notices);
  for (const platform::Notice& n : notices) platform::ui::show_notice(nullptr, n);
  // The base class is named because a plain accept() would call this override again. StayOpen
  // matches neither test and keeps the dialog running. Cancelled bypasses our own reject(), as
  // ok() has already restored the selection.
  if (outcome == DriveSelectModel::Outcome::Close) QDialog::accept();
  if (outcome == DriveSelectModel::Outcome::Cancelled) QDialog::reject();
}

// Escape arrives here as well as the cancel button, so both restore the selection.
void DriveSelectDialog::reject() {
  model_.cancel();
  QDialog::reject();
}

}  // namespace psx::reelix::app
