/*
 * Writes a conversion's pictures and sound either to an AVI file or to a sink made by a factory.
 * The calls build on each other: open(), create_streams(), plan_pictures() if wanted, then
 * pictures and sound, and close() at the end. With a plan, other threads may put picture bytes in
 * place under place_mutex_ while the owner records the pictures through write_picture(). A failed
 * write sets a flag that close() reads to decide whether the file stays.
 */
#include "vidmora/core/avi_output.h"

#include <bit>
#include <cstring>
#include <vector>

#include "vidmora/core/messages.h"

namespace psx::vidmora {

using platform::AviResult;

// Closes earlier output first, so one object can serve several conversions. With a factory, 0 only
// means that path and factory are kept; a sink that cannot be made shows up in create_streams().
int AviOutput::open(const std::filesystem::path& path, FrontEnd& front, platform::MovieSinkFactory sink) {
  close();
  if (sink) {
    // The sink needs the streams' set-up, so it is made with them.
    sink_path_ = path;
    sink_factory_ = std::move(sink);
    return 0;
  }
  auto created = platform::AviWriter::create(path);
  switch (created.result) {
    case AviResult::ok:
      writer_ = std::move(created.writer);
      path_ = path;
      write_failed_ = false;
      return 0;
    case AviResult::file_open: front.notify(error_notice(text::kAviFileOpen)); break;
    case AviResult::invalid_argument: front.notify(error_notice(text::kAviBadFormat)); break;
    default: break;
  }
  return -1;
}

// The compressed stream was built on *writer_, so it is dropped before the writer.
void AviOutput::release() {
  sink_factory_ = nullptr;
  sink_.reset();
  compressed_.reset();
  writer_.reset();
  picture_at_.clear();
  video_stream_ = audio_stream_ = -1;
}

int AviOutput::create_streams(const OutputPicture& picture, int frame_rate, std::int64_t output_frames,
                              const AudioTrack& audio, int samples_per_frame, const AviOptions& options,
                              FrontEnd& front) {
  // After this nothing is held any more: is_open() answers false and a new open() is needed.
  const auto fail = [&](const char* message) {
    front.notify(error_notice(message));
    release();
    return -1;
  };
  if (sink_factory_) {
    platform::MovieSinkSetup setup;
    setup.path = sink_path_;
    setup.width = picture.width();
    setup.height = picture.height();
    setup.scale = video_scale(frame_rate);
    setup.rate = 1000000;
    // For a sink this count is also the mark for sound, since audio_stream_ stays -1 there: 0
    // makes has_sound() false.
    channels_ = audio.present() ? audio.channels : 0;
    setup.channels = static_cast<std::uint16_t>(channels_);
    setup.sample_rate = kOutputSampleRate;
    sink_ = sink_factory_(setup);
    sink_factory_ = nullptr;
    if (!sink_) return fail(text::kAviFileOpen);
    path_ = sink_path_;  // removed at close when writing fails, as an AVI file is
    write_failed_ = false;
    return 0;
  }
  if (!writer_) return -1;
  platform::AviStreamInfo video;
  video.type = platform::FourCC{"vids"};
  video.handler = platform::FourCC::from_u32(options.fcc_handler);
  // Rate divided by scale is the frame rate. At 15 frames per second the scale is 1000000 / 15 =
  // 66666, the fraction being dropped.
  video.scale = video_scale(frame_rate);
  video.rate = 1000000;
  video.length = static_cast<std::uint32_t>(video.scale * static_cast<std::uint64_t>(output_frames));
  video.suggested_buffer_size = static_cast<std::uint32_t>(picture.image_size());
  video.frame = {0, 0, picture.width(), picture.height()};
  // Kept as the one size that plan_pictures() reckons with and place_locked() insists on.
  picture_bytes_ = picture.rows().size();
  if (writer_->create_stream(video, video_stream_) != AviResult::ok) return fail(text::kCreateStreamFailed);

  const auto header = picture.header();
  std::vector<std::byte> format(header.size());
  std::memcpy(format.data(), header.data(), header.size());
  if (options.compressing()) {
    platform::CompressorChoice choice;
    choice.handler = platform::FourCC::from_u32(options.fcc_handler);
    choice.quality = options.quality;
    // A setting whose flag bit is clear is passed as 0. The default flags, 2 + 4 + 8, have both
    // bits set, so the defaults pass a key frame every 4 frames and 307200 bytes per second.
    choice.key_frame_every = (options.flags & AviOptions::kKeyFramesSet) ? options.key_frame_every : 0;
    choice.bytes_per_second = (options.flags & AviOptions::kDataRateSet) ? options.bytes_per_second : 0;
    auto opened = platform::open_compressor(choice);
    if (opened.result != platform::CompressorResult::ok) return fail(text::kMakeCompressedFailed);
    compressed_ = std::make_unique<platform::CompressedVideoStream>(*writer_, video_stream_,
                                                                    std::move(opened.compressor));
    const auto parsed = platform::BitmapInfoHeader::parse(format);
    if (!parsed || compressed_->set_input_format(*parsed) != AviResult::ok)
      return fail(text::kSetFormatFailed);
  } else if (writer_->set_format(video_stream_, format) != AviResult::ok) {
    return fail(text::kSetFormatFailed);
  }

  if (audio.present()) {
    channels_ = audio.channels;
    platform::AviStreamInfo sound;
    sound.type = platform::FourCC{"auds"};
    sound.priority = 1;
    sound.scale = 1;
    sound.rate = kOutputSampleRate;
    sound.length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(samples_per_frame) *
                                              static_cast<std::uint64_t>(output_frames));
    // One sample spans all channels at two bytes each, so stereo gives 4.
    sound.sample_size = static_cast<std::uint32_t>(channels_ * 2);
    if (writer_->create_stream(sound, audio_stream_) != AviResult::ok) return fail(text::kCreateStreamFailed);
    const auto wave =
        platform::pcm16_format(static_cast<std::uint16_t>(channels_), kOutputSampleRate).to_bytes();
    if (writer_->set_format(audio_stream_, wave) != AviResult::ok) return fail(text::kSetFormatFailed);
  }
  return 0;
}

namespace {

std::span<const std::byte> picture_bytes(const OutputPicture& picture) {
  const auto rows = picture.rows();
  return {reinterpret_cast<const std::byte*>(rows.data()), rows.size()};
}

}  // namespace

void AviOutput::plan_pictures(std::int64_t frames, int samples_per_frame) {
  picture_at_.clear();
  // For a sink, a compressor or no frames the plan stays empty, and write_picture() then writes
  // each picture in sequence.
  if (!writer_ || compressed_ || frames <= 0 || video_stream_ < 0) return;
  // Bytes of sound that follow each picture: 1470 samples in stereo are 1470 * 2 * 2 = 5880.
  const std::size_t sound_bytes = audio_stream_ >= 0 && samples_per_frame > 0
                                      ? static_cast<std::size_t>(samples_per_frame * channels_) * 2
                                      : 0;
  const std::size_t chunks_per_frame = sound_bytes > 0 ? 2 : 1;
  std::vector<platform::PlannedChunk> chunks;
  chunks.reserve(static_cast<std::size_t>(frames) * chunks_per_frame);
  for (std::int64_t i = 0; i < frames; ++i) {
    // The positions hold only if the owner later writes in this same order and with these sizes:
    // picture 0, sound 0, picture 1, sound 1 and so on.
    chunks.push_back({video_stream_, picture_bytes_});
    if (sound_bytes > 0) chunks.push_back({audio_stream_, sound_bytes});
  }
  const platform::AviPlan plan = writer_->plan(chunks);
  picture_at_.reserve(static_cast<std::size_t>(frames));
  // The plan has one position per chunk. With sound the pictures are chunks 0, 2, 4 and so on, so
  // a step of two leaves the sound positions out.
  for (std::size_t c = 0; c < plan.data_at.size(); c += chunks_per_frame)
    picture_at_.push_back(plan.data_at[c]);
  writer_->reserve(plan.end);
}

std::optional<AviResult> AviOutput::try_place_picture(std::int64_t index,
                                                      const OutputPicture& picture) const {
  std::unique_lock lock(place_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return place_locked(index, picture);
}

// The caller holds place_mutex_. That lock does not cover picture_at_, which plan_pictures() and
// close() change, so other threads may place pictures only between those two calls. A picture of
// another size is refused, as it would not fit the space planned for it.
AviResult AviOutput::place_locked(std::int64_t index, const OutputPicture& picture) const {
  const auto bytes = picture_bytes(picture);
  if (index < 0 || static_cast<std::size_t>(index) >= picture_at_.size() || bytes.size() != picture_bytes_)
    return AviResult::bad_position;
  return writer_->write_at(picture_at_[static_cast<std::size_t>(index)], bytes);
}

AviResult AviOutput::write_picture(std::int64_t index, const OutputPicture& picture,
                                   std::optional<AviResult> placed) {
  if (!writer_ && !sink_) return AviResult::closed;
  const auto bytes = picture_bytes(picture);
  const auto position = static_cast<std::uint64_t>(index);
  // Frames past the plan (none in a conversion) follow in sequence.
  if (index >= 0 && static_cast<std::size_t>(index) < picture_at_.size()) {
    AviResult put;
    if (placed) {
      put = *placed;
    } else {
      // Unlike try_place_picture() this waits for the lock, because the picture has to be in the
      // file before it is recorded below.
      std::lock_guard lock(place_mutex_);
      put = place_locked(index, picture);
    }
    if (put != AviResult::ok) return note(put);
    // The bytes are already in the file, so only their position and size are handed over here.
    return note(writer_->write_placed(video_stream_, position, 1,
                                      picture_at_[static_cast<std::size_t>(index)], bytes.size(), true));
  }
  if (sink_) return note(sink_->write_picture(position, bytes));
  if (compressed_) return note(compressed_->write_frame(position, bytes));
  return note(writer_->write(video_stream_, position, 1, bytes, true));
}

AviResult AviOutput::write_sound(std::int64_t position, std::span<const std::int16_t> interleaved,
                                 int samples) {
  if (sink_ && channels_ > 0)
    return note(sink_->write_sound(static_cast<std::uint64_t>(position), interleaved,
                                   static_cast<std::uint32_t>(samples)));
  // Sound for a movie without a sound stream is answered with closed but not noted, so it does not
  // mark the file as failed.
  if (!writer_ || audio_stream_ < 0) return AviResult::closed;
  // PCM in the file is little-endian, as the samples are held on this machine.
  static_assert(std::endian::native == std::endian::little, "samples are written as held");
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(interleaved.data()),
                                         static_cast<std::size_t>(samples * channels_) * 2);
  return note(writer_->write(audio_stream_, static_cast<std::uint64_t>(position),
                             static_cast<std::uint32_t>(samples), bytes, true));
}

// One failure sticks: later successes do not clear the flag, so close() still learns of it.
AviResult AviOutput::note(AviResult result) {
  if (result != AviResult::ok) write_failed_ = true;
  return result;
}

bool AviOutput::close() {
  bool complete = true;
  // The sink's close() stands first so that it runs even after a failed write; with the flag
  // tested first, && would skip it. The writer's line below relies on the same order.
  if (sink_) complete = sink_->close() == AviResult::ok && !write_failed_;
  sink_.reset();
  sink_factory_ = nullptr;
  // The compressor's stream is ended while the writer is still open, since it was built on that
  // writer.
  if (compressed_) compressed_->end();
  compressed_.reset();
  if (writer_) complete = writer_->close() == AviResult::ok && !write_failed_;
  writer_.reset();
  picture_at_.clear();
  video_stream_ = audio_stream_ = -1;
  if (!complete) {
    // Only a file this run created is removed; never a device named as the output.
    std::error_code ec;
    // symlink_status() does not follow links, so an output path that is itself a symbolic link is
    // left alone, as a device is.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path_, ec)))
      std::filesystem::remove(path_, ec);
  }
  write_failed_ = false;
  path_.clear();
  return complete;
}

}  // namespace psx::vidmora
