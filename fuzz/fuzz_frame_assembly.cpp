// Frame assembly over raw 2352-byte sectors, the movie identified by its first sector.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/frame_assembly.h"
#include "fuzz/fuzz_support.h"

namespace {

// Walks the sectors in memory. The vector never changes after construction, so a pointer from
// current() stays valid across advance(); past the last sector current() gives null.
class Sectors final : public psx::SectorSource {
 public:
  explicit Sectors(std::vector<psx::RawSector> sectors) : sectors_(std::move(sectors)) {}
  const psx::RawSector* current() override { return next_ < sectors_.size() ? &sectors_[next_] : nullptr; }
  void advance() override { ++next_; }
  std::uint64_t position() const override { return next_; }

 private:
  std::vector<psx::RawSector> sectors_;
  std::size_t next_ = 0;
};

class CountingSink final : public psx::AudioSectorSink {
 public:
  void queue_audio(const psx::RawSector&) override { ++count; }
  std::size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace psx;
  fuzz::Input in(data, size);
  // The frame buffer: from one sector's payload up to 64 of them.
  const std::size_t buffer_size = (1 + std::size_t{in.u8()} % 64) * 2016;
  const auto bytes = in.rest();
  // Rounds up, so a partial tail still makes a sector: 2353 bytes give two, the second with one
  // input byte copied in.
  std::vector<RawSector> sectors((bytes.size() + kRawSectorSize - 1) / kRawSectorSize);
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    const std::size_t n = std::min(kRawSectorSize, bytes.size() - i * kRawSectorSize);
    std::memcpy(sectors[i].bytes.data(), bytes.data() + i * kRawSectorSize, n);
  }
  // front() below needs at least one sector.
  if (sectors.empty()) return 0;
  // Must come before the move, which takes the sectors away from this vector.
  const MovieIdentity movie = MovieIdentity::from_sector(sectors.front());
  Sectors source(std::move(sectors));
  CountingSink audio;
  std::vector<std::uint8_t> buffer(buffer_size);
  while (const RawSector* s = source.current()) {
    const std::uint64_t before = source.position();
    const AssembledFrame frame = assemble_frame(source, movie, buffer, &audio);
    // The collected count must never exceed the buffer, even at its smallest, 2016 bytes.
    if (frame.collected > buffer.size()) __builtin_trap();
    // When assembly consumes nothing, s is still the current sector; stepping over it here
    // guarantees that the loop ends.
    if (source.position() == before) {
      can_start_frame(*s, movie);
      source.advance();
    }
  }
  return 0;
}
