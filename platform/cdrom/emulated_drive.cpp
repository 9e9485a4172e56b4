/*
 * Answers SCSI commands from a disc image, on the thread that calls start() unless a hang fault
 * parks the command. start() takes the lock, logs the CDB and goes to run(), which checks the CDB
 * length and picks a handler; the handler completes the command as good, with sense through
 * fail(), or as a data overrun. MODE SELECT sets the block length that READ CAPACITY reports and
 * READ(10) cuts blocks by, whereas READ CD goes by the field bits in its CDB. The adapter owns the
 * drives in a target-by-LUN grid and never empties a place, so drive pointers last as long as it
 * does.
 */
#include "platform/cdrom/emulated_drive.h"

#include <algorithm>
#include <cstring>

#include "formats/byte_order.h"

namespace psx::platform::cdrom {

namespace {

constexpr std::size_t kInquiryLength = 36;

// The field gets no terminating zero. Longer text is cut to the width, and shorter text is padded:
// "1.0" in 4 bytes becomes "1.0 ".
void put_text(std::uint8_t* out, std::size_t width, std::string_view text) {
  std::memset(out, ' ', width);
  std::memcpy(out, text.data(), std::min(width, text.size()));
}

// The fields of a raw data sector in their order, with where each lies for a sector kind.
struct Field {
  std::uint16_t offset;
  std::uint16_t length;
};
struct SectorFields {
  Field sync, header, subheader, user, edc;
};

// Fields lie back to back and add up to 2352 for each kind, e.g. Mode 1: 12 + 4 + 0 + 2048 + 288.
// Length 0 marks a field the kind lacks, which then adds nothing to a READ CD answer even when
// selected.
SectorFields fields_of(SectorKind kind) {
  switch (kind) {
    case SectorKind::audio: return {{0, 0}, {0, 0}, {0, 0}, {0, 2352}, {0, 0}};
    case SectorKind::mode1: return {{0, 12}, {12, 4}, {16, 0}, {16, 2048}, {2064, 288}};
    case SectorKind::mode2_formless: return {{0, 12}, {12, 4}, {16, 0}, {16, 2336}, {2352, 0}};
    case SectorKind::mode2_form1: return {{0, 12}, {12, 4}, {16, 8}, {24, 2048}, {2072, 280}};
    case SectorKind::mode2_form2: return {{0, 12}, {12, 4}, {16, 8}, {24, 2324}, {2348, 4}};
  }
  return {};
}

// What READ CD byte 9 asks for.
struct FieldSelection {
  bool sync = false, header = false, subheader = false, user = false, edc = false;
  std::uint16_t c2_bytes = 0;
};

// Nothing when the combination leaves a hole in the sector (sync with user data but no
// header, header with EDC but no user data, ...), which MMC drives refuse.
std::optional<FieldSelection> parse_selection(std::uint8_t flags) {
  FieldSelection s;
  s.sync = (flags & 0x80) != 0;
  // A two-bit code: 1 is the header, 2 the subheader, 3 both.
  const int headers = (flags >> 5) & 3;
  s.header = headers == 1 || headers == 3;
  s.subheader = headers == 2 || headers == 3;
  s.user = (flags & 0x10) != 0;
  s.edc = (flags & 0x08) != 0;
  const int c2 = (flags >> 1) & 3;
  if (c2 == 3) return std::nullopt;
  // One error bit for each of the 2352 sector bytes makes 294 bytes; the other form has two more.
  s.c2_bytes = c2 == 1 ? 294 : c2 == 2 ? 296 : 0;
  const bool chosen[] = {s.sync, s.header, s.subheader, s.user, s.edc};
  // Counts the unbroken runs of chosen fields. 0xF8 picks all five, one run, and passes; 0x90
  // picks sync and user data with a gap between them, two runs, and is refused. Choosing nothing
  // gives no runs and is allowed.
  int runs = 0;
  for (int i = 0; i < 5; ++i) {
    if (chosen[i] && (i == 0 || !chosen[i - 1])) ++runs;
  }
  if (runs > 1) return std::nullopt;
  return s;
}

std::size_t selected_length(SectorKind kind, const FieldSelection& s) {
  const SectorFields f = fields_of(kind);
  // An audio sector is user data throughout, so the other field bits add nothing: 0xF8 gives 2352
  // bytes and 0x80 gives none.
  if (kind == SectorKind::audio) return (s.user ? 2352u : 0u) + s.c2_bytes;
  return (s.sync ? f.sync.length : 0) + (s.header ? f.header.length : 0) +
         (s.subheader ? f.subheader.length : 0) + (s.user ? f.user.length : 0) + (s.edc ? f.edc.length : 0) +
         s.c2_bytes;
}

// Copies the selected fields of one sector; `out` holds selected_length() bytes.
void copy_selected(SectorKind kind, const FieldSelection& s, std::span<const std::uint8_t> raw,
                   std::uint8_t* out) {
  const SectorFields f = fields_of(kind);
  // Each copy moves `out` forward, so the order of the calls below is the order of the fields in
  // the answer.
  auto put = [&](bool wanted, Field field) {
    if (!wanted || field.length == 0) return;
    std::memcpy(out, raw.data() + field.offset, field.length);
    out += field.length;
  };
  if (kind == SectorKind::audio) {
    put(s.user, {0, 2352});
  } else {
    put(s.sync, f.sync);
    put(s.header, f.header);
    put(s.subheader, f.subheader);
    put(s.user, f.user);
    put(s.edc, f.edc);
  }
  std::memset(out, 0, s.c2_bytes);  // no C2 errors on an image
}

// READ CD byte 1 bits 2-4.
bool sector_type_matches(std::uint8_t expected, SectorKind kind) {
  switch (expected) {
    case 0: return true;
    case 1: return kind == SectorKind::audio;
    case 2: return kind == SectorKind::mode1;
    case 3: return kind == SectorKind::mode2_formless;
    case 4: return kind == SectorKind::mode2_form1;
    case 5: return kind == SectorKind::mode2_form2;
    default: return false;
  }
}

// The bytes READ(10) returns for one sector at a block length; nothing when the drive
// cannot serve this sector at this length.
std::optional<Field> block_of(SectorKind kind, std::uint32_t block_length) {
  // A 2048-byte block exists only where the user data has that size, so Form 2 with its 2324 bytes
  // is refused. Length 2336 takes what follows the header, including the EDC/ECC area of a Mode 1
  // sector.
  switch (block_length) {
    case 2048:
      if (kind == SectorKind::mode1) return Field{16, 2048};
      if (kind == SectorKind::mode2_form1) return Field{24, 2048};
      return std::nullopt;
    case 2336:
      if (kind == SectorKind::audio) return std::nullopt;
      return Field{16, 2336};
    case 2352: return Field{0, 2352};
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<DensityRule> plain_drive_densities() {
  return {{0x00, {2048, 2336, 2352}}, {0x01, {2048}}, {0x02, {2336}}, {0x04, {2352}}};
}

std::vector<DensityRule> vendor_drive_densities() {
  // Density 0 with 2048 has to stay in the list if a caller is to select again the state that
  // insert() sets.
  return {{0x00, {2048}}, {0x02, {2336}}, {0x81, {2048, 2336, 2352}}};
}

EmulatedDriveConfig vendor_drive_config() {
  EmulatedDriveConfig config;
  config.vendor = "TOSHIBA";
  config.product = "CD-ROM XM-EMU";
  config.densities = vendor_drive_densities();
  return config;
}

EmulatedDrive::EmulatedDrive(EmulatedDriveConfig config) : config_(std::move(config)) {}

// A new disc drops the mode chosen for the previous one. The stored sense, the faults and the log
// carry over.
void EmulatedDrive::insert(std::unique_ptr<DiscImage> image) {
  std::lock_guard lock(mutex_);
  disc_ = std::move(image);
  block_length_ = 2048;
  density_ = 0;
}

// The file is opened without the lock, and a failure returns before insert(), so the current disc
// stays in place. insert() takes the lock itself; holding it here as well would deadlock.
ImageResult EmulatedDrive::insert_file(const std::filesystem::path& path) {
  ImageResult opened = open_disc_image(path);
  if (!opened.image) return opened;
  insert(std::move(opened.image));
  return {};
}

// Block length and density keep their values until the next insert().
void EmulatedDrive::eject() {
  std::lock_guard lock(mutex_);
  disc_.reset();
}

bool EmulatedDrive::has_disc() const {
  std::lock_guard lock(mutex_);
  return disc_ != nullptr;
}

std::uint32_t EmulatedDrive::block_length() const {
  std::lock_guard lock(mutex_);
  return block_length_;
}

std::uint8_t EmulatedDrive::density() const {
  std::lock_guard lock(mutex_);
  return density_;
}

void EmulatedDrive::set_faults(Faults faults) {
  std::lock_guard lock(mutex_);
  faults_ = std::move(faults);
}

Faults EmulatedDrive::faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

std::vector<CommandRecord> EmulatedDrive::log() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}

void EmulatedDrive::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void EmulatedDrive::set_longest_wait(std::chrono::milliseconds longest) {
  std::lock_guard lock(mutex_);
  // This part of config_ changes after construction, so it is written and read under the lock.
  config_.longest_wait = longest;
}

std::chrono::milliseconds EmulatedDrive::longest_wait() const {
  std::lock_guard lock(mutex_);
  return config_.longest_wait;
}

void EmulatedDrive::start(const std::shared_ptr<Command>& command) {
  std::lock_guard lock(mutex_);
  const auto cdb = command->cdb();
  // The command is logged before the fault check and before it runs, so hung and refused commands
  // show up in the log too. The outgoing data is copied, which keeps the record independent of the
  // command's buffer.
  CommandRecord record{{cdb.begin(), cdb.end()}, {}};
  if (command->request().direction == DataDirection::out) {
    const auto data = command->data();
    record.data_out.assign(data.begin(), data.end());
  }
  log_.push_back(std::move(record));
  if (log_.size() > kLogLimit) log_.pop_front();
  if (faults_.hang_all || (faults_.hang_opcode && *faults_.hang_opcode == cdb[0])) {
    // The shared pointer keeps the command alive while it is parked. Nothing completes it here, so
    // the issuer waits until release_hung() or its own timeout or abort.
    hung_.push_back(command);
    return;
  }
  run(*command);
}

void EmulatedDrive::release_hung() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Command>> hung = std::move(hung_);
  hung_.clear();
  // Calls run() rather than start(): start() would take the lock again, log the command twice and
  // park it again if the fault is still set. Detached commands are dropped without being run.
  for (const auto& command : hung) {
    if (!command->detached()) run(*command);
  }
}

namespace {

// CDB length each command needs.
std::size_t needed_cdb_length(std::uint8_t code) {
  switch (code) {
    case opcode::kReadCapacity:
    case opcode::kRead10: return 10;
    case opcode::kReadCd: return 12;
    // Unknown opcodes get the shortest length, so with six bytes or more they reach the
    // invalid-opcode answer in run().
    default: return 6;
  }
}

}  // namespace

void EmulatedDrive::fail(Command& command, SenseCode code, std::uint32_t transferred) {
  // The sense is kept for a later REQUEST SENSE. Good completions and data overruns do not come
  // through here and leave the stored sense as it was.
  last_sense_ = code;
  command.complete_check_condition(code, transferred);
}

void EmulatedDrive::run(Command& command) {
  const std::uint8_t code = command.cdb()[0];
  // The handlers index the CDB without checks of their own, up to byte 10 in READ CD, and rely on
  // this test. A new command that needs more than 6 bytes must be added to needed_cdb_length().
  if (command.cdb().size() < needed_cdb_length(code)) return fail(command, sense::kInvalidFieldInCdb);
  switch (code) {
    case opcode::kInquiry: return run_inquiry(command);
    case opcode::kTestUnitReady: return run_test_unit_ready(command);
    case opcode::kRequestSense: return run_request_sense(command);
    case opcode::kReadCapacity: return run_read_capacity(command);
    case opcode::kRead10: return run_read10(command);
    case opcode::kReadCd: return run_read_cd(command);
    case opcode::kModeSelect6: return run_mode_select6(command);
    default: return fail(command, sense::kInvalidOpcode);
  }
}

void EmulatedDrive::run_inquiry(Command& command) {
  const auto cdb = command.cdb();
  if (cdb[1] & 0x01) return fail(command, sense::kInvalidFieldInCdb);  // no vital product data
  std::array<std::uint8_t, kInquiryLength> answer{};
  answer[0] = kPeripheralCdRom;
  answer[1] = 0x80;  // removable medium
  answer[2] = 0x02;
  answer[3] = 0x02;  // response data format
  // Counts the bytes that follow this one: 36 - 5 = 31.
  answer[4] = kInquiryLength - 5;
  put_text(&answer[8], 8, config_.vendor);
  put_text(&answer[16], 16, config_.product);
  put_text(&answer[32], 4, config_.revision);
  const std::size_t allocation = read_be16(&cdb[3]);
  // The answer is cut to the smallest of the allocation length, the 36 bytes and the buffer. An
  // allocation of 8 returns the first 8 bytes and still completes as good.
  const std::size_t n = std::min({allocation, answer.size(), command.data().size()});
  std::copy_n(answer.data(), n, command.data().data());  // the buffer may be empty
  command.complete_good(static_cast<std::uint32_t>(n));
}

void EmulatedDrive::run_test_unit_ready(Command& command) {
  if (!disc_) return fail(command, sense::kNoMedium);
  command.complete_good(0);
}

void EmulatedDrive::run_request_sense(Command& command) {
  const auto bytes = sense::fixed_sense(last_sense_);
  // Reporting the sense clears it, so a second REQUEST SENSE in a row gets the default code. The
  // answer is built first for that reason.
  last_sense_ = {};
  const std::size_t n = std::min<std::size_t>({command.cdb()[4], bytes.size(), command.data().size()});
  std::copy_n(bytes.data(), n, command.data().data());
  command.complete_good(static_cast<std::uint32_t>(n));
}

void EmulatedDrive::run_read_capacity(Command& command) {
  if (!disc_) return fail(command, sense::kNoMedium);
  std::array<std::uint8_t, 8> answer{};
  // The answer is the last address, not the count: 1000 sectors give 999.
  write_be32(&answer[0], disc_->sector_count() - 1);
  write_be32(&answer[4], block_length_);
  const std::size_t n = std::min(answer.size(), command.data().size());
  std::copy_n(answer.data(), n, command.data().data());
  command.complete_good(static_cast<std::uint32_t>(n));
}

bool EmulatedDrive::reads_fail_at(std::uint32_t lba, std::uint32_t count) const {
  auto it = faults_.failing_lbas.lower_bound(lba);
  // lower_bound() gives the first failing address at or after lba, so the subtraction cannot wrap.
  // With a fault at 105 and lba 100, a count of 6 touches it (5 < 6) and a count of 5 does not.
  return it != faults_.failing_lbas.end() && *it - lba < count;
}

void EmulatedDrive::run_read10(Command& command) {
  const auto cdb = command.cdb();
  if (!disc_) return fail(command, sense::kNoMedium);
  const std::uint32_t lba = read_be32(&cdb[2]);
  const std::uint32_t count = read_be16(&cdb[7]);
  // Comparing with the sectors left avoids a wrap in lba + count. On 1000 sectors, lba 990 takes a
  // count of 10 and refuses 11. A count of 0 at a valid address passes and completes with no data.
  if (lba >= disc_->sector_count() || count > disc_->sector_count() - lba) {
    return fail(command, sense::kLbaOutOfRange);
  }
  std::span<std::uint8_t> out = command.data();
  std::array<std::uint8_t, kRawSector> raw{};
  std::size_t done = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = lba + i;
    // Sectors are handled one by one, so those before the bad one are already in the buffer and
    // `done` reports their bytes with the error.
    if (reads_fail_at(at, 1) || disc_->read_raw(at, raw) != ReadStatus::ok) {
      return fail(command, sense::kUnrecoveredReadError, static_cast<std::uint32_t>(done));
    }
    // The kind is worked out anew for each sector, so a read that runs into a sector of another
    // kind can fail partway.
    const auto block = block_of(sector_kind(disc_->mode_at(at), raw), block_length_);
    if (!block) return fail(command, sense::kIllegalModeForTrack, static_cast<std::uint32_t>(done));
    // `done` never exceeds the buffer size, so the subtraction cannot wrap. A 3000-byte buffer
    // with 2048-byte blocks takes one whole block and 952 bytes of the next, then reports an
    // overrun with 3000 transferred. The target status stays good, as the drive itself did not
    // fail.
    if (out.size() - done < block->length) {
      std::copy_n(raw.data() + block->offset, out.size() - done, out.data() + done);  // out may be empty
      return command.complete(RequestStatus::error, host_status::kDataOverrun, target_status::kGood,
                              static_cast<std::uint32_t>(out.size()), {});
    }
    std::copy_n(raw.data() + block->offset, block->length, out.data() + done);
    done += block->length;
  }
  command.complete_good(static_cast<std::uint32_t>(done));
}

void EmulatedDrive::run_read_cd(Command& command) {
  // Tested before the disc, so the refusal is the same with an empty drive.
  if (faults_.refuse_read_cd) return fail(command, sense::kInvalidOpcode);
  const auto cdb = command.cdb();
  if (!disc_) return fail(command, sense::kNoMedium);
  const std::uint8_t expected = (cdb[1] >> 2) & 0x07;
  const auto selection = parse_selection(cdb[9]);
  if (expected > 5 || !selection || (cdb[10] & 0x07) != 0) {
    return fail(command, sense::kInvalidFieldInCdb);  // no sub-channel data on an image
  }
  const std::uint32_t lba = read_be32(&cdb[2]);
  const std::uint32_t count = read_be24(&cdb[6]);
  if (lba >= disc_->sector_count() || count > disc_->sector_count() - lba) {
    return fail(command, sense::kLbaOutOfRange);
  }
  std::span<std::uint8_t> out = command.data();
  std::array<std::uint8_t, kRawSector> raw{};
  // Holds the largest answer for one sector: 2352 bytes and the longer error block, 2648 in all.
  std::array<std::uint8_t, kRawSector + 296> one{};
  std::size_t done = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = lba + i;
    if (reads_fail_at(at, 1) || disc_->read_raw(at, raw) != ReadStatus::ok) {
      return fail(command, sense::kUnrecoveredReadError, static_cast<std::uint32_t>(done));
    }
    const SectorKind kind = sector_kind(disc_->mode_at(at), raw);
    if (!sector_type_matches(expected, kind)) {
      return fail(command, sense::kIllegalModeForTrack, static_cast<std::uint32_t>(done));
    }
    // The length can differ between sectors of one read. With flags 0x10, a Form 1 sector gives
    // 2048 bytes and a Form 2 sector 2324, packed with no padding, so a caller cannot find sector
    // n by multiplying.
    const std::size_t length = selected_length(kind, *selection);
    // Building the sector in `one` first lets an overrun cut it at any byte, even inside a field.
    copy_selected(kind, *selection, raw, one.data());
    if (out.size() - done < length) {
      std::copy_n(one.data(), out.size() - done, out.data() + done);
      return command.complete(RequestStatus::error, host_status::kDataOverrun, target_status::kGood,
                              static_cast<std::uint32_t>(out.size()), {});
    }
    std::copy_n(one.data(), length, out.data() + done);
    done += length;
  }
  command.complete_good(static_cast<std::uint32_t>(done));
}

void EmulatedDrive::run_mode_select6(Command& command) {
  const auto cdb = command.cdb();
  const std::size_t list_length = cdb[4];
  // An empty parameter list is a success that changes nothing.
  if (list_length == 0) return command.complete_good(0);
  const std::span<const std::uint8_t> list = command.data();
  // The four-byte header must be present before list[3] is read. The buffer may be longer than the
  // list but not shorter.
  if (list_length < 4 || list.size() < list_length) return fail(command, sense::kParameterListLengthError);
  const std::size_t descriptor_length = list[3];
  if (descriptor_length == 0) return command.complete_good(static_cast<std::uint32_t>(list_length));
  if (descriptor_length != 8) return fail(command, sense::kInvalidFieldInParameterList);
  // Header and descriptor together take 4 + 8 = 12 bytes, which the reads at list[4] and list[9]
  // depend on.
  if (list_length < 12) return fail(command, sense::kParameterListLengthError);
  const std::uint8_t density = list[4];
  const std::uint32_t length = read_be24(&list[9]);
  const bool refused = faults_.refused_densities.count(density) != 0;
  const auto rule = std::find_if(config_.densities.begin(), config_.densities.end(),
                                 [&](const DensityRule& r) { return r.density == density; });
  // Density and length are accepted only as a pair: the plain drive takes 0x04 with 2352 but
  // refuses 0x01 with 2352, though it knows both values.
  if (refused || rule == config_.densities.end() ||
      std::find(rule->block_lengths.begin(), rule->block_lengths.end(), length) ==
          rule->block_lengths.end()) {
    return fail(command, sense::kInvalidFieldInParameterList);
  }
  // Both values are stored only after all checks, so a refused command leaves the earlier mode in
  // force.
  density_ = density;
  block_length_ = length;
  command.complete_good(static_cast<std::uint32_t>(list_length));
}

EmulatedDrive* EmulatedHostAdapter::add_drive(EmulatedDriveConfig config) {
  for (std::uint8_t target = 0; target < kTargets; ++target) {
    // Only LUN 0 is looked at, so a target whose other LUNs are in use still counts as free.
    if (!drives_[target][0]) return add_drive_at(target, 0, std::move(config));
  }
  return nullptr;
}

EmulatedDrive* EmulatedHostAdapter::add_drive_at(std::uint8_t target, std::uint8_t lun,
                                                 EmulatedDriveConfig config) {
  // The range tests come first because the last test indexes the grid. A taken place is refused,
  // not replaced, which keeps pointers handed out earlier valid.
  if (target >= kTargets || lun >= kLuns || drives_[target][lun]) return nullptr;
  drives_[target][lun] = std::make_unique<EmulatedDrive>(std::move(config));
  return drives_[target][lun].get();
}

EmulatedDrive* EmulatedHostAdapter::drive(std::uint8_t target, std::uint8_t lun) const {
  if (target >= kTargets || lun >= kLuns) return nullptr;
  return drives_[target][lun].get();
}

HostAdapterInfo EmulatedHostAdapter::info() const {
  return make_host_adapter_info("PSXMEDIA", "DISC IMAGES", kAdapterScsiId, 8);
}

}  // namespace psx::platform::cdrom
