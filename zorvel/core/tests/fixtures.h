// Streams, files and CD-ROM drives for the tests of the reader and the playback engine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "authoring/disc/iso9660_builder.h"
#include "authoring/movie_author.h"
#include "authoring/stream_writer.h"
#include "authoring/test_signals.h"
#include "formats/sector.h"
#include "platform/cdrom/emulated_drive.h"
#include "platform/cdrom/scsi_manager.h"
#include "testsupport/movie_sectors.h"
#include "testsupport/temp_dir.h"
#include "zorvel/core/frame_decoder.h"
#include "zorvel/core/stream_source.h"

namespace psx::zorvel::testing {

using testsupport::TempDir;
using testsupport::write_movie;

// The recipe author_sectors turns into a movie. The picture rate is not a field: the audio length
// is worked out for 15 pictures per second, so the defaults describe 12 / 15 = 0.8 seconds.
struct MovieShape {
  int width = 64;
  int height = 48;
  int frames = 12;  // at 15 per second
  int rate = 37800;
  bool stereo = true;
  authoring::AudioStart audio_start = authoring::AudioStart::BeforeFirstPicture;
  authoring::EndOfFileMark end_mark = authoring::EndOfFileMark::LastSector;
};

inline std::vector<RawSector> author_sectors(const MovieShape& shape) {
  authoring::MovieOptions o;
  o.stream.width = static_cast<std::uint16_t>(shape.width);
  o.stream.height = static_cast<std::uint16_t>(shape.height);
  o.stream.audio_format = {shape.rate, shape.stereo};
  o.stream.audio_start = shape.audio_start;
  o.stream.end_of_file = shape.end_mark;
  o.frame_count = shape.frames;
  // The tone lasts as long as the pictures: with the defaults 37800 * 12 / 15 = 30240. Multiplying
  // before dividing matters, since 12 / 15 alone would be 0 in integers; a remainder is dropped.
  const std::vector<authoring::PcmAudio> tone = {
      authoring::test_tone(shape.rate, shape.stereo ? 2 : 1,
                           static_cast<std::size_t>(shape.rate) * static_cast<std::size_t>(shape.frames) /
                               15)};
  const authoring::AuthoredStream movie = author_movie(
      o, [&](int f) { return authoring::test_picture(shape.width, shape.height, f); }, tone);
  // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns a
  // value. After a failure the sectors are still returned, so callers may go on with an incomplete
  // list.
  EXPECT_TRUE(movie.ok()) << author_error_text(movie);
  return movie.sectors;
}

// Hand-made sectors with just the fields the players look at.
inline RawSector audio_sector(std::uint8_t coding, std::uint8_t channel = 1, std::uint8_t submode = 0x64) {
  RawSector s;
  // The four-byte subheader is written twice in a row, and both copies must agree.
  XaSubheader{1, channel, submode, coding}.store(s.bytes.data() + kSubheaderOffset);
  XaSubheader{1, channel, submode, coding}.store(s.bytes.data() + kSubheaderOffset + 4);
  return s;
}
inline RawSector movie_sector(std::uint16_t index, std::uint16_t count, std::uint16_t width,
                              std::uint16_t height, std::uint8_t submode = 0x48) {
  RawSector s;
  XaSubheader{1, 1, submode, 0}.store(s.bytes.data() + kSubheaderOffset);
  XaSubheader{1, 1, submode, 0}.store(s.bytes.data() + kSubheaderOffset + 4);
  StrSectorHeader h;
  h.status = StrSectorHeader::kStatus;
  h.type = StrSectorHeader::kTypeMdec;
  h.sector_index = index;
  h.sector_count = count;
  // Fixed, so sectors made with different indexes all claim to belong to the same frame. Index and
  // count are stored unchecked, which lets a test build sets that are incomplete or contradictory.
  h.frame_number = 1;
  h.width = width;
  h.height = height;
  h.store(s.user_data());
  return s;
}

// CD-ROM drives on one host adapter of their own, after an empty adapter 0, with discs
// built from files.
struct CdRig {
  CdRig() {
    manager.add_adapter(std::make_unique<platform::cdrom::EmulatedHostAdapter>());  // no drives
    auto adapter = std::make_unique<platform::cdrom::EmulatedHostAdapter>();
    // Taken before the move, which leaves `adapter` null; the adapter object itself stays at the
    // same address.
    drives = adapter.get();
    manager.add_adapter(std::move(adapter));
  }
  platform::cdrom::EmulatedDrive* add_drive(platform::cdrom::EmulatedDriveConfig config = {}) {
    // Replaces any wait the caller put in `config`.
    config.longest_wait = std::chrono::milliseconds(100);  // a hung command costs tests little
    return drives->add_drive(std::move(config));
  }
  // Writes a BIN/CUE image holding the XA files and puts it into `drive`.
  void insert(platform::cdrom::EmulatedDrive* drive, const TempDir& dir,
              const std::vector<std::pair<std::string, std::vector<RawSector>>>& files) {
    authoring::DiscImageBuilder builder;
    // A failing ASSERT leaves only insert(), not the calling test, which then continues without
    // the new disc in the drive.
    for (const auto& [path, sectors] : files)
      ASSERT_EQ(builder.add_xa_file(path, sectors), authoring::DiscBuildError::None);
    // The counter gives each disc of this rig its own file names, so a later insert into the same
    // directory does not overwrite an earlier image.
    const std::string name = "disc" + std::to_string(discs++);
    ASSERT_EQ(builder.write_bin_cue(dir.file(name + ".bin"), dir.file(name + ".cue")),
              authoring::DiscBuildError::None);
    ASSERT_TRUE(drive->insert_file(dir.file(name + ".cue")).error.empty());
  }
  std::function<const platform::cdrom::ScsiManager*()> binder() {
    // Captures the rig by address: it must outlive the returned function and stay where it is.
    return [this] { return &manager; };
  }

  platform::cdrom::ScsiManager manager;
  // Not owned; the manager holds the adapter.
  platform::cdrom::EmulatedHostAdapter* drives = nullptr;
  int discs = 0;
};

// The window bitmap as frame `n` of the stream alone decodes to, read through `index`.
inline std::vector<std::uint8_t> frame_alone(const std::string& path, const FrameIndex& index,
                                             const FrameDecoder& decoder, const PictureGeometry& geometry,
                                             std::uint32_t n) {
  StreamSource s;
  EXPECT_EQ(s.open(path), OpenError::None);
  // Set after opening and before read_frame, so that frame `n` is looked up through the caller's
  // index.
  s.index() = index;
  std::vector<std::uint8_t> buffer(kFrameBufferSize);
  const std::size_t size = s.read_frame(n, buffer);
  WindowBitmap bitmap;
  bitmap.create(geometry);
  BitmapTarget target(bitmap);
  // Only the `size` bytes read are handed over, so the unused rest of the buffer is not taken for
  // frame data.
  decode_frame(decoder, {buffer.data(), size}, geometry, target);
  return {bitmap.bytes().begin(), bitmap.bytes().end()};
}

}  // namespace psx::zorvel::testing
