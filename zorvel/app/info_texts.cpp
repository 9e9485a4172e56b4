/*
 * Turns the player's facts into the strings of the Info box. Caption, audio and picture size are
 * written for any stream; the remaining figures need the index, so an unindexed stream returns
 * before them.
 */
#include "zorvel/app/info_texts.h"

#include <cstdarg>
#include <cstdio>

#include "formats/xa_adpcm_zorvel.h"

namespace psx::zorvel::app {

namespace {
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
  // vsnprintf cuts longer text to 255 characters and still ends it with a zero.
  char text[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}
}  // namespace

InfoTexts info_texts(const InfoFacts& f) {
  InfoTexts t;
  t.caption = f.title + "の情報";
  // The box once said stereo for every stream; a mono stream is named as such.
  t.audio = format("%6.3fkHz\n%s", f.rate * 0.001, f.channels == 2 ? "ステレオ" : "モノラル");

  const PictureGeometry& g = f.geometry;
  const int shown = g.shown_height();
  if (!f.indexed) {
    // With line doubling, a width of 320 and a shown height of 480 read "320x480 (org.320x240)".
    t.video = g.line_doubling ? format("%dx%d (org.%dx%d)", g.width, shown, g.width, shown / 2)
                              : format("%dx%d", g.width, g.height);
    return t;
  }
  const std::uint64_t per_sector = xa::zorvel::samples_per_sector(f.channels);
  // The product is 64-bit and the result is cut to whole seconds. With 2016 samples per sector at
  // 37800 Hz, 1140 sectors last 60.8 s and count as 60; 900 frames then give 15 fps.
  const int seconds = f.rate == 0 ? 0 : static_cast<int>(f.audio_sectors * per_sector / f.rate);
  const double fps = static_cast<double>(f.frames) / seconds;
  t.playing_time = format("%d 分 %d 秒", seconds / 60, seconds % 60);
  t.video = g.line_doubling ? format("%dx%d (org.%dx%d)\n%dフレーム\n%6.3fフレーム/秒", g.width, shown,
                                     g.width, shown / 2, static_cast<int>(f.frames), fps)
                            : format("%dx%d\n%dフレーム\n%6.3fフレーム/秒", g.width, g.height,
                                     static_cast<int>(f.frames), fps);
  // The share of frames that were shown: 90 dropped out of 900 leave 0.9, so 15 fps becomes 13.5.
  const double kept = 1.0 - static_cast<double>(f.dropped) / f.frames;
  t.performance = format("%d脱落フレーム\n%6.3fフレーム/秒", static_cast<int>(f.dropped), kept * fps);
  // The interval is counted in samples: 2520 at 37800 Hz are 66.667 ms, or 15 fps.
  const double ms = f.rate == 0 ? 0.0 : f.last_interval * 1000.0 / f.rate;
  t.timing = format("%6.3f ms\n%6.3f fps", ms, 1000.0 / ms);
  return t;
}

}  // namespace psx::zorvel::app
