// Sound read a block at a time: the conversion's values, and the same samples whatever the
// reader's block size (the conversion's window and the tone's phase carry across blocks).
#include "authoring/pcm_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "authoring/test_signals.h"

namespace psx::authoring {
namespace {

PcmAudio pcm_of(int rate, int channels, std::vector<std::int16_t> samples) {
  PcmAudio p;
  p.sample_rate = rate;
  p.channels = channels;
  p.samples = std::move(samples);
  return p;
}

TEST(PcmReader, ConversionInterpolatesAndMapsChannels) {
  struct Case {
    const char* name;
    PcmAudio in;
    int rate, channels;
    std::vector<std::int16_t> expected;
  };
  const Case cases[] = {
      // Twice the rate: halfway values, the last frame held; mono goes to both sides.
      {"up, mono to stereo", pcm_of(2, 1, {0, 1000}), 4, 2, {0, 0, 500, 500, 1000, 1000, 1000, 1000}},
      // Stereo averaged, rounded to nearest.
      {"stereo to mono", pcm_of(8, 2, {3, 4, -3, -4, 100, 0}), 8, 1, {4, -4, 50}},
      // A third of the rate: every third frame, the count rounded up.
      {"down", pcm_of(9, 1, {1, 2, 3, 4, 5, 6, 7}), 3, 1, {1, 4, 7}},
      {"nothing usable", pcm_of(8, 1, {}), 4, 1, {}},
  };
  for (const Case& c : cases) {
    const PcmAudio out = convert_pcm(c.in, c.rate, c.channels);
    EXPECT_EQ(out.samples, c.expected) << c.name;
    EXPECT_EQ(out.sample_rate, c.rate) << c.name;
    EXPECT_EQ(out.channels, c.channels) << c.name;
  }
}

TEST(PcmReader, BlockSizeDoesNotChangeTheSamples) {
  const PcmAudio stereo = test_tone(44100, 2, 30001);
  const PcmAudio mono = test_tone(18900, 1, 12345);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<PcmReader>()> make;
  };
  const Case cases[] = {
      {"tone", [] { return test_tone_reader(37800, 2, 25000); }},
      {"44.1 kHz stereo to 37.8 kHz mono",
       [&] { return in_format(std::make_unique<MemoryPcmReader>(stereo), 37800, 1); }},
      {"18.9 kHz mono to 37.8 kHz stereo",
       [&] { return in_format(std::make_unique<MemoryPcmReader>(mono), 37800, 2); }},
  };
  for (const Case& c : cases) {
    const auto whole_reader = c.make();
    const PcmAudio whole = read_all(*whole_reader);
    ASSERT_EQ(whole.frames(), whole_reader->frames()) << c.name;
    for (std::size_t frames_per_block : {1u, 7u, 4096u, 5000u}) {
      const auto reader = c.make();
      const auto ch = static_cast<std::size_t>(reader->channels());
      std::vector<std::int16_t> block(frames_per_block * ch), got;
      while (const std::size_t n = reader->read(block))
        got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n * ch));
      EXPECT_EQ(got, whole.samples) << c.name << ", blocks of " << frames_per_block;
    }
  }
}

}  // namespace
}  // namespace psx::authoring
