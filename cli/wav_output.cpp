/*
 * Sends decoded sound to its destination through one sink interface with two implementations. A
 * decode callback sets the format and appends samples without knowing which one it has. For a
 * regular or new file the samples go out as they arrive and the header is finished after the
 * callback returns; for other outputs they are collected in memory and written as one complete
 * WAV.
 */
#include "cli/wav_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "authoring/file_output.h"
#include "authoring/wav_file.h"
#include "cli/commands.h"

namespace psx::cli {
namespace {

class HeldWav final : public WavSink {
 public:
  void set_format(int sample_rate, int channels) override {
    pcm.sample_rate = sample_rate;
    pcm.channels = channels;
  }
  void append(std::span<const std::int16_t> s) override {
    pcm.samples.insert(pcm.samples.end(), s.begin(), s.end());
  }
  std::uint64_t samples() const override { return pcm.samples.size(); }
  authoring::PcmAudio pcm;
};

class StreamedWav final : public WavSink {
 public:
  explicit StreamedWav(std::FILE* f) : writer(f) {}
  void set_format(int sample_rate, int channels) override { writer.set_format(sample_rate, channels); }
  void append(std::span<const std::int16_t> s) override { writer.append(s); }
  std::uint64_t samples() const override { return writer.samples(); }
  authoring::WavStreamWriter writer;
};

// A regular file, existing or new, can seek back for the header; standard output, or a
// pipe or device named as OUT, cannot.
bool takes_the_header_last(const std::string& path) {
  if (path == "-") return false;
  struct stat st {};
  // A failing stat is taken to mean that the file does not exist yet, and a new file can take its
  // header last.
  return stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace

int write_wav_output(const std::string& out_path,
                     const std::function<std::optional<std::string>(WavSink&)>& decode) {
  std::optional<std::string> error;
  if (takes_the_header_last(out_path)) {
    const authoring::WriteError e = authoring::write_file_with(out_path, [&](std::FILE* f) {
      StreamedWav wav(f);
      error = decode(wav);
      // The header is completed only if decoding succeeded; returning false reports the file as
      // failed.
      return !error && wav.writer.finish();
    });
    // The decoder's error is looked at first, because it also makes the callback return false and
    // is the real cause.
    if (error) return fail(*error);
    if (e != authoring::WriteError::None) return fail(out_path + ": " + authoring::write_error_text(e));
    return 0;
  }
  HeldWav wav;
  if ((error = decode(wav))) return fail(*error);
  if (out_path != "-") {
    if (const auto e = authoring::write_wav(out_path, wav.pcm); e != authoring::WriteError::None)
      return fail(out_path + ": " + authoring::write_error_text(e));
    return 0;
  }
  const std::vector<std::uint8_t> bytes = authoring::wav_bytes(wav.pcm);
  // The flush brings out write errors that buffering would otherwise hide until after the success
  // status was returned.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    return fail("standard output: " + system_error_text(errno));
  return 0;
}

}  // namespace psx::cli
