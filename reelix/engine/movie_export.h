// The two exports of the loaded movie: the picture shown last as a 24-bit BMP file, and
// the whole movie as an AVI file with one video stream (full frames or through a
// compressor) and one PCM sound stream. Both decode frames themselves to BGRX, whatever
// the view displays; the caller chooses the file name (and the compressor) and shows any
// message. Called on the user-interface thread, with playback stopped (Save BMP: or
// paused); the AVI export's conversion runs through the front end's task host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/avi/movie_sink.h"
#include "platform/avi/video_compressor.h"
#include "reelix/engine/playback_engine.h"

namespace psx::reelix {

inline constexpr const char* kCodecRefusedMessage = "このCODECには変換できません";
inline constexpr const char* kConvertingText = "変換中(操作不可)";
inline constexpr const char* kConvertedText = "変換終了";
inline constexpr const char* kVideoStreamName = "PlayStation Movie";
inline constexpr const char* kAudioStreamName = "PlayStaion Audio #1";
inline constexpr int kMaxSoundSectorsPerFrame = 4;

// The source path without its extension plus ".bmp"; while that file exists, the same
// with a number 0001, 0002, ... before ".bmp", the first that does not.
std::string propose_bmp_name(const std::string& source_path,
                             const std::function<bool(const std::string&)>& exists);
// The source path without its extension plus ".avi".
std::string propose_avi_name(const std::string& source_path);

// The W x H picture inside a decoded W16 x H16 bottom-up BGRX buffer (its top H lines,
// its right W columns) as bottom-up 24-bit rows of (3W rounded up to 4) bytes.
void bgr24_rows(std::span<const std::uint8_t> bgrx, int width16, int height16, int width, int height,
                std::vector<std::uint8_t>& out);

enum class ExportResult {
  kOk,
  kNotReady,      // no movie loaded, or playing
  kCodecRefused,  // the compressor is missing or refuses 24-bit input: kCodecRefusedMessage
  kFileFailed,    // the file, a stream, a format or a write failed (no message); no file is left
  kNoFrame,       // the movie gave no frame to write: no file is left
  kCancelled,     // stopped by the user: the file holds the frames written until then
};

// Decodes the frame shown last and writes it as a BMP file.
ExportResult save_bmp(PlaybackEngine& engine, const std::filesystem::path& path);

// The streams as the export describes them.
platform::AviStreamInfo video_stream_info(const PlaybackEngine& engine, platform::FourCC handler);
platform::AviStreamInfo audio_stream_info(const platform::AviStreamInfo& video,
                                          const platform::WaveFormatEx& format, std::uint32_t buffer_size);
// The source's sound format as the audio stream stores it: PCM with 16 bits unless it is
// PCM already, block align and byte rate derived.
platform::WaveFormatEx export_audio_format(const platform::WaveFormatEx& source);

struct AviExportReport {
  ExportResult result = ExportResult::kNotReady;
  std::uint32_t frames = 0;         // video frames written
  std::uint64_t audio_samples = 0;  // sound sample frames written
};

// Converts the whole movie (up to its frame count, or until the source ends when the count
// is unknown) as cancellable long work whose text line is status pane 0's: "変換中(操作不可)",
// then "変換中(操作不可) %d" after each frame; pane 0 then shows "変換終了". Afterwards
// playback stands stopped at the first frame.
AviExportReport export_avi(PlaybackEngine& engine, const std::filesystem::path& path,
                           const platform::CompressorChoice& compressor);

// The same run into the sink `make_sink` makes for the movie's picture size, frame rate and
// sound (another container); kFileFailed when it makes none or a write fails.
AviExportReport export_movie(PlaybackEngine& engine, const std::filesystem::path& path,
                             const platform::MovieSinkFactory& make_sink);

}  // namespace psx::reelix
