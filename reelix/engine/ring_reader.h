// The readers of 2352-byte sectors (the RIFF file, the raw CD file, the archive): sectors
// come from a SectorStore through a ring of 27, a seek looks up the frame log or searches
// from an estimate, and each queued audio sector decodes on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/frame_assembly.h"
#include "reelix/engine/sector_store.h"
#include "reelix/engine/source_reader.h"

namespace psx::reelix {

class RingReader : public SourceReader {
 public:
  static constexpr std::size_t kRingSlots = 27;

  explicit RingReader(bool accelerated_audio) : accelerated_audio_(accelerated_audio) {}
  // Closing the CD file restores the drive's block size.
  ~RingReader() override { store_.close(); }

  void allocate() override { ring_.assign(kRingSlots, RawSector{}); }
  std::uint64_t rewind() override;
  bool position_at(std::uint32_t frame, const FrameLog& frames) override;
  std::size_t audio_buffer_size() const override;
  std::size_t decode_audio(AudioQueue& audio, std::span<std::uint8_t> out) override;
  void raw_block_size(bool on) override { store_.raw_block_size(on); }

 protected:
  // What the seek search asks of a sector, in the kind's own fields.
  virtual bool is_video(const RawSector& s) const = 0;
  // The first sector of frame `frame`.
  virtual bool is_target(const RawSector& s, std::uint32_t frame) const = 0;
  // At or before the first sector of frame `frame`: the target lies ahead.
  virtual bool before_target(const RawSector& s, std::uint32_t frame) const = 0;

  bool read_sector(std::uint64_t index, RawSector& out) { return store_.read(index, out); }

  // The ring as a sector source for the frame assembly.
  class Cursor final : public SectorSource {
   public:
    explicit Cursor(RingReader& r) : r_(r) {}
    const RawSector* current() override { return r_.current_sector(); }
    void advance() override { r_.step_sector(); }
    std::uint64_t position() const override { return r_.current_position(); }

   private:
    RingReader& r_;
  };

  // The sector at the read position, loading the ring when it is used up; null at the end.
  const RawSector* current_sector();
  void step_sector() {
    if (ring_ready_ > 0) --ring_ready_;
  }
  std::uint64_t current_position() const { return next_ - ring_ready_; }

  SectorStore store_;

 private:
  bool refill_ring();
  void load_ring_at(std::uint64_t sector);
  bool search_frame(std::uint32_t frame);

  bool accelerated_audio_;
  std::uint64_t next_ = 0;  // the next sector to load into the ring
  std::vector<RawSector> ring_;
  std::size_t ring_ready_ = 0;  // slots not yet consumed, at the end of the ring
  bool ring_dry_ = false;       // a short read ended the source
};

}  // namespace psx::reelix
