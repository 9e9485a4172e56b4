/*
 * Authors short movies and sound files from generated pictures and tones, then reads them back as
 * a player would and compares them with the input. The main path runs from options and tracks
 * through the authoring call to a list of sectors, which is split again into frames for the
 * picture decoder and sound for one decoder per channel. Further tests compare files on disk with
 * the sectors made in memory, and check that bad options, unwritable paths and sound that ends
 * early give the expected error. Sectors must be read in stream order, because the sound decoders
 * carry state from one to the next.
 */
#include "authoring/movie_author.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "authoring/stream_writer.h"
#include "authoring/test_signals.h"
#include "authoring/tests/measures.h"
#include "formats/frame_assembly.h"
#include "formats/mdec_decoder.h"
#include "formats/sector_file.h"
#include "formats/xa_adpcm.h"
#include "testsupport/temp_dir.h"

namespace psx::authoring {
namespace {

// Decodes the sound of one channel the way a player does.
class ChannelDecoder : public AudioSectorSink {
 public:
  ChannelDecoder(std::uint8_t channel, bool stereo) : channel_(channel), stereo_(stereo) {}
  // Ignores other channels, so every decoder can be offered every audio sector. Samples are
  // appended in arrival order, with left and right interleaved when the channel is stereo.
  void queue_audio(const RawSector& s) override {
    if (s.subheader().channel != channel_) return;
    std::array<std::int16_t, psx::xa::kSamplesPerSector> out{};
    // `n` counts single 16-bit values, not stereo pairs, and only that part of the buffer is kept.
    const std::size_t n = psx::xa::decode_sector(s.bytes, stereo_, state_, out);
    pcm.insert(pcm.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  }
  std::vector<std::int16_t> pcm;

 private:
  std::uint8_t channel_;
  bool stereo_;
  // ADPCM predicts each sample from earlier ones, so this must last across sectors and must not be
  // shared between channels.
  psx::xa::DecoderState state_;
};

// A quantiser of 0 is accepted here although the picture encoder refuses it as a scale; the scale
// used for each frame is reported in `frame_quantisers`.
struct MovieCase {
  const char* name;
  std::uint16_t width, height;
  FrameRate rate;
  int version;
  int quantiser;
  XaFormat audio;
  std::vector<std::uint8_t> channels;
  std::size_t expected_sectors;
};

class AuthoredMovie : public ::testing::TestWithParam<MovieCase> {};

TEST_P(AuthoredMovie, PlaysBackAsAuthored) {
  const MovieCase& c = GetParam();
  MovieOptions o;
  o.stream.width = c.width;
  o.stream.height = c.height;
  o.stream.frame_rate = c.rate;
  o.stream.audio_format = c.audio;
  o.mdec_version = c.version;
  o.quantiser = c.quantiser;
  o.audio_channels = c.channels;
  // The same 20 is written into `seconds` below and into the expected sector counts, so change
  // them together.
  o.frame_count = 20;
  std::vector<PcmAudio> tracks;
  for (std::size_t i = 0; i < c.channels.size(); ++i) {
    // Each track different (and at another rate than the stream's): resampled on the way.
    PcmAudio t = test_tone(44100, 2, 44100 * 2);
    // The second track is half as loud as the first, so swapped channels would fail the
    // signal-to-noise check.
    for (auto& v : t.samples) v = static_cast<std::int16_t>(v / static_cast<int>(i + 1));
    tracks.push_back(std::move(t));
  }
  const auto pictures = [&](int f) { return test_picture(c.width, c.height, f); };
  const AuthoredStream movie = author_movie(o, pictures, tracks);
  ASSERT_TRUE(movie.ok()) << author_error_text(movie);
  EXPECT_EQ(movie.sectors.size(), c.expected_sectors);
  EXPECT_EQ(movie.frames_over_budget, 0);

  // Holds a reference to the sectors, so `movie` must outlive it.
  testing::VectorSource source(movie.sectors);
  // The identity has to come from a picture sector. With sound the stream is expected to open with
  // an audio sector, so the second sector is used.
  const MovieIdentity identity = MovieIdentity::from_sector(movie.sectors[c.channels.empty() ? 0 : 1]);
  std::vector<ChannelDecoder> sound;
  for (std::uint8_t ch : c.channels) sound.emplace_back(ch, c.audio.stereo);
  // Passes each audio sector to all the decoders and leaves it to them to pick their own channel.
  struct AllChannels : AudioSectorSink {
    std::vector<ChannelDecoder>* decoders;
    void queue_audio(const RawSector& s) override {
      for (auto& d : *decoders) d.queue_audio(s);
    }
  } sink;
  sink.decoders = &sound;

  std::vector<std::uint8_t> buffer(64 * kVideoPayloadSize);
  psx::mdec::ReferenceDecoder decoder(c.width, c.height);
  for (int f = 0; f < o.frame_count; ++f) {
    // Moves the source past the frame's sectors and hands the audio sectors met on the way to the
    // sink, so pictures and sound are gathered in one pass.
    const AssembledFrame frame = assemble_frame(source, identity, buffer, &sink);
    ASSERT_GT(frame.size, 0u) << f;
    decoder.decode_frame(std::span(buffer).first(frame.size));
    EXPECT_GE(testing::bitmap_psnr(pictures(f), decoder.bitmap(), decoder.width16(), decoder.height16()),
              30.0)
        << "frame " << f << " at scale " << movie.frame_quantisers[f];
  }
  // Sound can follow the last sector of the last picture. Without this loop those samples would be
  // missing from the length check below.
  while (source.current()) {
    if (is_audio_sector(*source.current())) sink.queue_audio(*source.current());
    source.advance();
  }
  for (std::size_t i = 0; i < sound.size(); ++i) {
    // The comparison needs the track in the stream's own rate and channel count, since that is
    // what the decoders produce.
    const PcmAudio expected = convert_pcm(tracks[i], c.audio.sample_rate, c.audio.channels());
    // Sound covers the movie's time, whatever the length of the track given.
    const double seconds = 20.0 * c.rate.denominator / c.rate.numerator;
    // At 15 frames per second, 20 frames last 1.33 s, which at 37800 Hz stereo is 100800 values.
    // This is a lower bound because sound comes in whole sectors.
    EXPECT_GE(sound[i].pcm.size(), seconds * c.audio.sample_rate * c.audio.channels()) << i;
    EXPECT_GE(testing::snr_db(expected.samples, sound[i].pcm), 25.0) << "channel " << int(c.channels[i]);
  }
}

// Every case works out at 150 sectors a second: 20 frames at 10 per second last 2 s and take 300
// sectors, and at 30 per second they take 100. The names become part of the test names, so they
// must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, AuthoredMovie,
    ::testing::Values(
        // 20 frames of 10 sectors: 200 sectors.
        MovieCase{"Stereo15fps", 320, 240, {15, 1}, 2, 0, {37800, true}, {1}, 200},
        MovieCase{"Version3TwoChannels", 320, 240, {15, 1}, 3, 0, {37800, true}, {1, 2}, 200},
        MovieCase{"FixedScaleOddSizeMono", 250, 190, {10, 1}, 3, 6, {18900, false}, {0}, 300},
        MovieCase{"Silent30fps", 160, 112, {30, 1}, 2, 0, {37800, true}, {}, 100}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MovieAuthor, LengthComesFromTheSoundWhenNotGiven) {
  // The frame count, frame rate and channel list keep their defaults, and the expected 15 frames
  // depend on them.
  MovieOptions o;
  o.stream.width = 64;
  o.stream.height = 48;
  const std::vector<PcmAudio> tone = {test_tone(37800, 2, 37800)};  // 1 s: 15 frames
  const AuthoredStream movie = author_movie(
      o, [](int f) { return test_picture(64, 48, f); }, tone);
  ASSERT_TRUE(movie.ok());
  EXPECT_EQ(movie.frame_quantisers.size(), 15u);
}

TEST(MovieAuthor, BadOptionsAreReported) {
  const auto picture = [](int f) { return test_picture(32, 32, f); };
  const std::vector<PcmAudio> one = {test_tone(37800, 2, 1000)};
  struct Case {
    const char* name;
    void (*change)(MovieOptions&);
    bool with_sound;
    AuthorError expected;
  };
  // Each entry spoils one setting of an otherwise valid movie, so the error can have only one
  // cause. The entry without sound leaves nothing to take a length from, and the channel entry
  // names two channels for one track.
  const Case cases[] = {
      {"width", [](MovieOptions& o) { o.stream.width = 641; }, true, AuthorError::BadPictureSize},
      {"height", [](MovieOptions& o) { o.stream.height = 0; }, true, AuthorError::BadPictureSize},
      {"version", [](MovieOptions& o) { o.mdec_version = 4; }, true, AuthorError::BadVersion},
      {"quantiser", [](MovieOptions& o) { o.quantiser = 64; }, true, AuthorError::BadQuantiser},
      {"channels",
       [](MovieOptions& o) {
         o.audio_channels = {1, 2};
       },
       true, AuthorError::TrackCountMismatch},
      {"no length", [](MovieOptions& o) { o.frame_count = 0; }, false, AuthorError::BadFrameCount},
      {"rate", [](MovieOptions& o) { o.stream.audio_format.sample_rate = 44100; }, true,
       AuthorError::Interleave},
  };
  for (const Case& c : cases) {
    MovieOptions o;
    o.stream.width = o.stream.height = 32;
    o.frame_count = 2;
    c.change(o);
    const AuthoredStream r =
        author_movie(o, picture, c.with_sound ? std::span(one) : std::span<const PcmAudio>());
    EXPECT_EQ(r.error, c.expected) << c.name;
    // A refused movie must not hand back part of its sectors.
    EXPECT_TRUE(r.sectors.empty()) << c.name;
    EXPECT_FALSE(author_error_text(r).empty());
  }
}

// The file is written while the movie is made; it must hold exactly the sectors made in
// memory, in every form, with sound read in place and sound converted first.
TEST(MovieAuthor, MovieFileHoldsTheSectorsMadeInMemory) {
  MovieOptions o;
  o.stream.width = 48;
  o.stream.height = 32;
  o.stream.audio_start = AudioStart::AfterFirstPicture;
  o.stream.end_of_file = EndOfFileMark::LastSector;
  o.frame_count = 9;
  o.audio_channels = {0, 3};
  // The tracks differ in both rate and channel count, so at most one can match the stream and the
  // other has to be converted.
  const std::vector<PcmAudio> tracks = {test_tone(37800, 2, 9000), test_tone(44100, 1, 30000)};
  const auto picture = [](int f) { return test_picture(48, 32, f); };
  const AuthoredStream memory = author_movie(o, picture, tracks);
  ASSERT_TRUE(memory.ok()) << author_error_text(memory);

  testsupport::TempDir dir;
  for (SectorForm form : {SectorForm::Riff, SectorForm::Raw2352, SectorForm::Raw2336}) {
    // All forms write to the same path, so each pass must replace the earlier file completely.
    // Bytes left over from a longer form would break the comparison below.
    const std::string path = dir.file("movie.str");
    const AuthoredStream file = author_movie_file(path, form, o, picture, tracks);
    ASSERT_TRUE(file.ok()) << author_error_text(file);
    EXPECT_EQ(file.sector_count, memory.sectors.size());
    EXPECT_EQ(file.frame_quantisers, memory.frame_quantisers);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(read_file(path, bytes));
    EXPECT_EQ(bytes, serialize_sectors(memory.sectors, form)) << sector_form_name(form);
  }

  // The parent folder does not exist, so the file cannot be opened for writing.
  const std::string bad_path = dir.file("no/such/folder.str");
  EXPECT_EQ(author_movie_file(bad_path, SectorForm::Riff, o, picture, tracks).error, AuthorError::Write);
  // Options have to be checked before the file is created; otherwise a refused movie would leave
  // an empty file behind.
  o.stream.width = 0;
  const std::string unused = dir.file("unused.str");
  EXPECT_EQ(author_movie_file(unused, SectorForm::Riff, o, picture, tracks).error,
            AuthorError::BadPictureSize);
  EXPECT_FALSE(std::filesystem::exists(unused));
}

// Sound that stops short of its stated length, as a WAV file cut while it is read.
class ShortReader final : public PcmReader {
 public:
  int sample_rate() const override { return 37800; }
  int channels() const override { return 2; }
  // Promises 20000 frames, while `read` stops after 5000.
  std::uint64_t frames() const override { return 20000; }
  std::size_t read(std::span<std::int16_t> out) override {
    // `out` is measured in values and a stereo frame takes two. Requests for 4096 values yield
    // 2048, 2048 and 904 frames, then 0.
    const std::size_t n = std::min<std::size_t>(out.size() / 2, 5000 - given_);
    std::fill_n(out.begin(), 2 * n, std::int16_t{100});
    given_ += n;
    return n;
  }
  // Turns true as soon as the last of the 5000 frames is handed out, so a caller has to ask after
  // reading and not just at the start.
  bool failed() const override { return given_ == 5000; }

 private:
  std::size_t given_ = 0;
};

TEST(MovieAuthor, SoundThatEndsEarlyFailsAndLeavesNoFile) {
  testsupport::TempDir dir;
  // Builds a new reader for each call, because a reader remembers how much it has given and cannot
  // be rewound.
  const auto short_track = [] {
    PcmTracks t;
    t.push_back(std::make_unique<ShortReader>());
    return t;
  };
  MovieOptions o;
  o.stream.width = 48;
  o.stream.height = 32;
  const std::string movie = dir.file("movie.str");
  const auto picture = [](int f) { return test_picture(48, 32, f); };
  EXPECT_EQ(author_movie_file(movie, SectorForm::Riff, o, picture, short_track()).error,
            AuthorError::AudioRead);
  // The error appears only once sound is being read, so a file already begun by then must be gone
  // as well.
  EXPECT_FALSE(std::filesystem::exists(movie));
  const std::string xa = dir.file("sound.xa");
  const std::vector<std::uint8_t> channel = {1};
  EXPECT_EQ(author_xa_file(xa, SectorForm::Raw2352, o.stream, channel, short_track()).error,
            AuthorError::AudioRead);
  EXPECT_FALSE(std::filesystem::exists(xa));
}

TEST(MovieAuthor, XaFileWithSeveralChannelsInEveryForm) {
  InterleaveOptions stream;
  stream.audio_format = {37800, false};  // one sector in 16
  const std::vector<std::uint8_t> channels = {0, 1, 5};
  std::vector<PcmAudio> tracks;
  // A mono sector holds 4032 samples, so the tracks fill exactly 3, 4 and 5 sectors. That lets the
  // decoded length be compared for equality below, with no padding to allow for.
  for (int i = 0; i < 3; ++i) tracks.push_back(test_tone(37800, 1, 4032u * (3 + i)));
  tracks[1].samples.assign(tracks[1].samples.rbegin(), tracks[1].samples.rend());

  testsupport::TempDir dir;
  for (SectorForm form : {SectorForm::Riff, SectorForm::Raw2352, SectorForm::Raw2336}) {
    const std::string path = dir.file("sound.xa");
    const AuthoredStream xa = author_xa_file(path, form, stream, channels, tracks);
    ASSERT_TRUE(xa.ok()) << author_error_text(xa);
    SectorFile file;
    ASSERT_EQ(file.open(path), SectorFileError::None);
    ASSERT_EQ(file.sector_count(), xa.sector_count);
    EXPECT_TRUE(xa.sectors.empty());  // straight to the file
    // Fresh decoders for each form, since both the collected samples and the prediction state
    // would otherwise carry over.
    std::vector<ChannelDecoder> decoders;
    for (std::uint8_t ch : channels) decoders.emplace_back(ch, false);
    RawSector s;
    for (std::uint64_t i = 0; i < file.sector_count(); ++i) {
      ASSERT_TRUE(file.read(i, s));
      // Three channels at one sector in 16 each leave most sectors without sound.
      if (!is_audio_sector(s)) continue;
      for (auto& d : decoders) d.queue_audio(s);
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
      EXPECT_EQ(decoders[i].pcm.size(), tracks[i].samples.size());
      // The limit is tighter than for the movies because these tracks already have the stream's
      // rate and channel count, so only the ADPCM coding adds noise.
      EXPECT_GE(testing::snr_db(tracks[i].samples, decoders[i].pcm), 40.0);
    }
  }
  const AuthoredStream bad = author_xa_file(dir.file("x/y.xa"), SectorForm::Riff, stream, channels, tracks);
  EXPECT_EQ(bad.error, AuthorError::Write);
  // Three channels with two tracks must be refused.
  EXPECT_EQ(author_xa(stream, channels, std::span(tracks).first(2)).error, AuthorError::TrackCountMismatch);
}

TEST(TestSignals, DeterministicMovingAndAudible) {
  // Other tests generate a picture a second time to compare against, which works only if equal
  // arguments give equal pixels.
  EXPECT_EQ(test_picture(96, 64, 5).rgb, test_picture(96, 64, 5).rgb);
  EXPECT_NE(test_picture(96, 64, 5).rgb, test_picture(96, 64, 6).rgb);
  const PcmAudio tone = test_tone(37800, 2, 3780);
  EXPECT_EQ(tone.samples, test_tone(37800, 2, 3780).samples);
  double left = 0, right = 0;
  for (std::size_t i = 0; i < tone.samples.size(); i += 2) {
    left += std::abs(tone.samples[i]);
    right += std::abs(tone.samples[i + 1]);
  }
  // Each side has 3780 samples, so this is the mean absolute level. Testing the sides separately
  // catches one that is silent.
  EXPECT_GT(left / 3780, 3000);
  EXPECT_GT(right / 3780, 3000);
}

}  // namespace
}  // namespace psx::authoring
