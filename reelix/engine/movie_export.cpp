/*
 * Saves the shown frame as a BMP and converts the open movie to an AVI file or to a sink the
 * caller supplies. Both conversions run export_frames(), which reads the source from its start,
 * decodes each picture to 24-bit rows and passes pictures and sound to two callbacks; what the
 * callbacks do with them is where the conversions differ. They borrow the engine's source,
 * pipeline and first slot, so they refuse to start during playback and rewind the engine
 * afterwards. The shared `written` flag carries the first failed write out of the loop.
 */
#include "reelix/engine/movie_export.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/avi/avi_writer.h"
#include "platform/image/bmp.h"

namespace psx::reelix {
namespace {

// Everything before the last '.' of the file name (the folders keep their dots).
std::string without_extension(const std::string& path) {
  const std::size_t name = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: "disc.1/movie" comes back whole, while
  // "disc.1/movie.str" becomes "disc.1/movie".
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) return path;
  return path.substr(0, dot);
}

// The export made the file; a device named as the output is never removed.
void remove_created(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link given as the output is left in place as well.
  // Errors land in `ec` and are ignored: a failed removal does not change the export's result.
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
    std::filesystem::remove(path, ec);
}

std::span<const std::byte> bytes_of(std::span<const std::uint8_t> v) { return std::as_bytes(v); }

// The decoding buffer of an export: the pipeline's layout, decoded to BGRX.
struct WorkingPicture {
  std::vector<std::uint8_t> bgrx;
  // Reused from frame to frame; the span that decode() returns points into it and holds only until
  // the next decode().
  std::vector<std::uint8_t> rows;

  explicit WorkingPicture(const PicturePipeline& p) : bgrx(p.buffer_size(), 0) {}
  std::span<const std::uint8_t> decode(PicturePipeline& p, std::span<const std::uint8_t> frame) {
    p.decode_frame_into(frame, bgrx, false);
    bgr24_rows(bgrx, p.width16(), p.height16(), p.width(), p.height(), rows);
    return rows;
  }
};

using PictureWrite = std::function<bool(std::uint32_t frame, std::span<const std::uint8_t> rows)>;
using SoundWrite =
    std::function<bool(std::uint64_t position, std::uint32_t samples, std::span<const std::uint8_t> pcm)>;

// The export's run over the movie: each frame decoded and written, then its sound; the
// first failed write ends it with `written` false.
platform::TaskEnd export_frames(PlaybackEngine& engine, const platform::WaveFormatEx& sound_format,
                                AviExportReport& report, bool& written, const PictureWrite& write_picture,
                                const SoundWrite& write_sound) {
  PicturePipeline& p = engine.pipeline();
  MovieSource& source = engine.source();
  // 0 means the number of frames is not known: no progress range is set, and the loop runs until
  // the source gives no more data.
  const std::uint32_t limit = engine.frame_count();
  WorkingPicture work(p);
  const std::span<std::uint8_t> frame = engine.first_slot();
  std::vector<std::uint8_t> pcm(source.audio_buffer_size());
  return engine.run_task({}, [&](platform::TaskProgress& progress) {
    if (limit != 0) progress.set_range(limit);
    progress.report(kConvertingText, 0);
    // Paired with the call after the loop. Failed writes, the end of the data and cancelling all
    // leave by the loop condition or a break, so the drive goes back to normal blocks in each
    // case.
    source.raw_block_size(true);
    source.start();
    for (std::uint32_t k = 0; written && (limit == 0 || k < limit); ++k) {
      const std::size_t size = source.read_frame(frame);
      if (size == 0) break;
      // The decoder gets 16 bytes more than the frame, rounded down to a multiple of 4 and capped
      // at the slot: a size of 1001 gives 1016.
      const auto rows = work.decode(p, frame.first(std::min(frame.size(), (size + 16) / 4 * 4)));
      written = write_picture(k, rows);
      // A block_align of 0 means no sound and would divide by zero below. Otherwise the loop
      // drains what reading this frame queued, up to the fixed limit.
      for (int n = 0; written && n < kMaxSoundSectorsPerFrame && sound_format.block_align != 0; ++n) {
        const std::size_t bytes = source.decode_audio(pcm);
        if (bytes == 0) break;
        const auto samples = static_cast<std::uint32_t>(bytes / sound_format.block_align);
        // The position is the count before this block is added. With 4-byte blocks, 8064 bytes are
        // 2016 samples: the first write goes to position 0, the second to 2016.
        written = write_sound(report.audio_samples, samples, std::span(pcm).first(bytes));
        report.audio_samples += samples;
      }
      // A frame counts only once its picture and its sound are both written.
      if (written) report.frames = k + 1;
      char text[64];
      std::snprintf(text, sizeof text, "%s %u", kConvertingText, k);
      progress.report(text, k + 1);
      // Looked at after the frame is finished, so a cancelled export ends on a whole frame.
      if (progress.cancelled()) break;
    }
    source.raw_block_size(false);
  });
}

}  // namespace

// Tries movie.bmp, then movie0001.bmp up to movie9999.bmp. When all are taken the last name is
// returned although it exists, so the caller cannot take the result for a free name.
std::string propose_bmp_name(const std::string& source_path,
                             const std::function<bool(const std::string&)>& exists) {
  const std::string base = without_extension(source_path);
  std::string name = base + ".bmp";
  for (int n = 1; exists(name) && n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    name = base + number + ".bmp";
  }
  return name;
}

std::string propose_avi_name(const std::string& source_path) {
  return without_extension(source_path) + ".avi";
}

// The picture sits in the last rows and columns of the decoder's buffer: for a height of 180 in
// 192, the first 12 rows are skipped. The buffer must be at least as large as the picture both
// ways, or the offsets go negative.
void bgr24_rows(std::span<const std::uint8_t> bgrx, int width16, int height16, int width, int height,
                std::vector<std::uint8_t>& out) {
  const std::size_t stride = platform::bmp_row_stride(width);
  // Rows are padded to a multiple of 4 bytes, so a width of 322 takes 968 bytes for 966 of pixels;
  // filling with 0 gives the padding a fixed value.
  out.assign(stride * static_cast<std::size_t>(height), 0);
  const auto in_stride = static_cast<std::size_t>(width16) * 4;
  for (int i = 0; i < height; ++i) {
    const std::uint8_t* in = bgrx.data() + static_cast<std::size_t>(height16 - height + i) * in_stride +
                             static_cast<std::size_t>(width16 - width) * 4;
    std::uint8_t* o = out.data() + static_cast<std::size_t>(i) * stride;
    // Copies blue, green and red and drops the fourth byte of each pixel.
    for (int x = 0; x < width; ++x, in += 4, o += 3) std::memcpy(o, in, 3);
  }
}

ExportResult save_bmp(PlaybackEngine& engine, const std::filesystem::path& path) {
  // A paused movie is allowed, since its last frame stays put; a running one could replace the
  // frame during the decoding.
  if (!engine.loaded() || (engine.playing() && !engine.paused())) return ExportResult::kNotReady;
  if (!engine.showing_frame()) return ExportResult::kNoFrame;
  PicturePipeline& p = engine.pipeline();
  // The frame is decoded again into a buffer of its own, which leaves the picture on display
  // alone.
  WorkingPicture work(p);
  const auto rows = work.decode(p, engine.last_frame());
  platform::PictureView view;
  view.bytes = rows;
  view.width = p.width();
  view.height = p.height();
  view.stride = platform::bmp_row_stride(p.width());
  view.layout = platform::PixelLayout::Bgr24;
  view.order = platform::RowOrder::BottomUp;
  return platform::write_bmp24(path, view) == platform::BmpWriteResult::Ok ? ExportResult::kOk
                                                                           : ExportResult::kFileFailed;
}

platform::AviStreamInfo video_stream_info(const PlaybackEngine& engine, platform::FourCC handler) {
  const PicturePipeline& p = engine.pipeline();
  platform::AviStreamInfo v;
  v.type = platform::FourCC{"vids"};
  v.handler = handler;
  // AVI takes rate / scale as frames per second, so the numerator goes into the rate and the
  // denominator into the scale.
  v.scale = static_cast<std::uint32_t>(engine.rate_denominator());
  v.rate = static_cast<std::uint32_t>(engine.rate_numerator());
  v.length = engine.frame_count();
  v.suggested_buffer_size =
      static_cast<std::uint32_t>(platform::bmp_row_stride(p.width()) * static_cast<std::size_t>(p.height()));
  v.frame = {0, 0, p.width(), p.height()};
  v.edit_count = 0;
  v.format_change_count = 1;
  v.name = kVideoStreamName;
  return v;
}

platform::AviStreamInfo audio_stream_info(const platform::AviStreamInfo& video,
                                          const platform::WaveFormatEx& format, std::uint32_t buffer_size) {
  // Starts as a copy of the video stream, so a field set there for video must be overwritten here;
  // the edit and format change counts are meant to carry over.
  platform::AviStreamInfo a = video;
  a.type = platform::FourCC{"auds"};
  a.handler = platform::FourCC::from_u32(0);
  // One unit of the stream is one sample block: for 16-bit stereo at 44100 Hz, 176400 / 4 gives
  // 44100 units per second, which matches the positions export_frames() counts.
  a.scale = format.block_align;
  a.rate = format.average_bytes_per_second;
  a.length = 0;
  a.suggested_buffer_size = buffer_size;
  a.sample_size = format.block_align;
  a.frame = {};
  a.name = kAudioStreamName;
  return a;
}

platform::WaveFormatEx export_audio_format(const platform::WaveFormatEx& source) {
  platform::WaveFormatEx f = source;
  // Tag 1 is PCM. Any other source format is decoded before it is written, so the file must
  // declare 16-bit PCM instead.
  if (f.format_tag != 1) {
    f.format_tag = 1;
    f.bits_per_sample = 16;
  }
  // Derived again, since the source's values may describe compressed blocks: 2 channels x 16 bits
  // / 8 = 4 bytes. No channels give 0, which makes export_frames() skip the sound.
  f.block_align = static_cast<std::uint16_t>(f.channels * f.bits_per_sample / 8);
  f.average_bytes_per_second = f.samples_per_second * f.block_align;
  f.extra_size = 0;
  return f;
}

AviExportReport export_avi(PlaybackEngine& engine, const std::filesystem::path& path,
                           const platform::CompressorChoice& choice) {
  AviExportReport report;
  if (!engine.loaded() || engine.playing()) return report;
  PicturePipeline& p = engine.pipeline();
  MovieSource& source = engine.source();
  const platform::BitmapInfoHeader input = platform::rgb24_header(p.width(), p.height());

  // A compressor other than full frames must take the 24-bit pictures before anything is made.
  const bool full_frames = choice.handler == platform::kDibHandler;
  // Stays null for full frames. Once it is set, each way out below has to call end() on it.
  std::unique_ptr<platform::VideoCompressor> compressor;
  if (!full_frames) {
    platform::CompressorOpenResult opened = platform::open_compressor(choice);
    if (opened.result != platform::CompressorResult::ok || !opened.compressor ||
        opened.compressor->start(input) != platform::CompressorResult::ok) {
      report.result = ExportResult::kCodecRefused;
      return report;
    }
    compressor = std::move(opened.compressor);
  }

  // Set ahead of time, so the early returns below report a file failure without setting it
  // themselves.
  report.result = ExportResult::kFileFailed;
  platform::AviWriter::CreateResult created = platform::AviWriter::create(path);
  if (created.result != platform::AviResult::ok) {
    if (compressor) compressor->end();
    return report;
  }
  platform::AviWriter& avi = *created.writer;
  const platform::AviStreamInfo video_info = video_stream_info(engine, choice.handler);
  const platform::WaveFormatEx sound_format = export_audio_format(source.wave_format());
  // Full frames are described by the plain 24-bit header; otherwise the compressor names its own
  // output, which it can do because start() has already accepted the input.
  const auto video_format = full_frames ? [&] {
    const auto b = input.to_bytes();
    return std::vector<std::byte>(b.begin(), b.end());
  }() : compressor->output_format();
  const auto sound_bytes = sound_format.to_bytes();
  int video = 0, audio = 0;
  // The order matters: create_stream() gives the stream number that set_format() needs next, and
  // the first failure skips the rest.
  if (avi.create_stream(video_info, video) != platform::AviResult::ok ||
      avi.set_format(video, video_format) != platform::AviResult::ok ||
      avi.create_stream(audio_stream_info(video_info, sound_format,
                                          static_cast<std::uint32_t>(source.audio_buffer_size())),
                        audio) != platform::AviResult::ok ||
      avi.set_format(audio, sound_bytes) != platform::AviResult::ok) {
    // Closed before it is removed, because some systems refuse to delete an open file.
    avi.close();
    remove_created(path);
    if (compressor) compressor->end();
    return report;
  }

  bool written = true;
  const platform::TaskEnd end = export_frames(
      engine, sound_format, report, written,
      [&](std::uint32_t k, std::span<const std::uint8_t> rows) {
        // An uncompressed picture depends on no other, so each one is marked as a key frame; a
        // compressor decides that for itself.
        if (full_frames) return avi.write(video, k, 1, bytes_of(rows), true) == platform::AviResult::ok;
        platform::CompressedFrame out;
        return compressor->compress(bytes_of(rows), out) == platform::CompressorResult::ok &&
               avi.write(video, k, 1, out.bytes, out.key_frame) == platform::AviResult::ok;
      },
      [&](std::uint64_t position, std::uint32_t samples, std::span<const std::uint8_t> pcm) {
        return avi.write(audio, position, samples, bytes_of(pcm), true) == platform::AviResult::ok;
      });
  engine.front_end().set_status(0, kConvertedText);
  // Closing can fail as well, and then the file counts as failed even if each write succeeded.
  const bool closed = avi.close() == platform::AviResult::ok;
  if (compressor) compressor->end();
  // The export has used up the source's position, so the engine is put back to the start whatever
  // the outcome.
  engine.stop_and_rewind();
  // Cancelling keeps the shortened file, as this returns before the removal below. If a write or
  // the close failed too, the failure wins and the file goes.
  if (end == platform::TaskEnd::Cancelled && written && closed) {
    report.result = ExportResult::kCancelled;
    return report;
  }
  report.result = !(written && closed) ? ExportResult::kFileFailed
                  : report.frames == 0 ? ExportResult::kNoFrame
                                       : ExportResult::kOk;
  // A file cut short by a failed write, or one without a picture, is worth nothing.
  if (report.result != ExportResult::kOk) remove_created(path);
  return report;
}

}  // namespace psx::reelix

namespace psx::reelix {

AviExportReport export_movie(PlaybackEngine& engine, const std::filesystem::path& path,
                             const platform::MovieSinkFactory& make_sink) {
  AviExportReport report;
  if (!engine.loaded() || engine.playing()) return report;
  report.result = ExportResult::kFileFailed;
  const PicturePipeline& p = engine.pipeline();
  const platform::AviStreamInfo video_info = video_stream_info(engine, platform::kDibHandler);
  const platform::WaveFormatEx sound_format = export_audio_format(engine.source().wave_format());
  platform::MovieSinkSetup setup;
  setup.path = path;
  setup.width = p.width();
  setup.height = p.height();
  setup.scale = video_info.scale;
  setup.rate = video_info.rate;
  // The sinks take 16-bit sound only.
  setup.channels = sound_format.bits_per_sample == 16 ? sound_format.channels : 0;
  setup.sample_rate = sound_format.samples_per_second;
  // An empty factory and one that returns null end alike, as a file failure.
  const std::unique_ptr<platform::MovieSink> sink = make_sink ? make_sink(setup) : nullptr;
  if (!sink) return report;

  bool written = true;
  std::vector<std::int16_t> samples16;
  const platform::TaskEnd end = export_frames(
      engine, sound_format, report, written,
      [&](std::uint32_t k, std::span<const std::uint8_t> rows) {
        return sink->write_picture(k, bytes_of(rows)) == platform::AviResult::ok;
      },
      [&](std::uint64_t position, std::uint32_t samples, std::span<const std::uint8_t> pcm) {
        if (setup.channels == 0) return true;
        samples16.resize(pcm.size() / 2);
        // Copied, not cast: the PCM arrives as bytes, which need not be aligned for 16-bit values.
        std::memcpy(samples16.data(), pcm.data(), samples16.size() * 2);
        return sink->write_sound(position, samples16, samples) == platform::AviResult::ok;
      });
  engine.front_end().set_status(0, kConvertedText);
  const bool closed = sink->close() == platform::AviResult::ok;
  engine.stop_and_rewind();
  // As in export_avi(), cancelling is reported as such only if the writes and the close went well.
  if (end == platform::TaskEnd::Cancelled && written && closed) {
    report.result = ExportResult::kCancelled;
    return report;
  }
  report.result = written && closed ? ExportResult::kOk : ExportResult::kFileFailed;
  return report;
}

}  // namespace psx::reelix
