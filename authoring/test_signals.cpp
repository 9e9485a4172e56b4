#include "authoring/test_signals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace psx::authoring {

namespace {

// 3 x 5 digit glyphs, one row per 3 bits (most significant bit on the left).
constexpr std::uint16_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                          {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                          {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

void set(RgbPicture& p, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  std::uint8_t* px = p.pixel(x, y);
  px[0] = r;
  px[1] = g;
  px[2] = b;
}

void fill_rect(RgbPicture& p, int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) set(p, x, y, r, g, b);
  }
}

// Draws the decimal digits of `value` (at least `digits` of them) at `scale`.
void draw_number(RgbPicture& p, int x0, int y0, unsigned value, int digits, int scale) {
  char text[16];
  int n = 0;
  do {
    text[n++] = static_cast<char>(value % 10);
    value /= 10;
  } while ((value != 0 || n < digits) && n < 15);
  for (int i = 0; i < n; ++i) {
    const int d = text[n - 1 - i];
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (((kDigits[d][row] >> (2 - col)) & 1) == 0) continue;
        fill_rect(p, x0 + (i * 4 + col) * scale, y0 + row * scale, scale, scale, 250, 250, 240);
      }
    }
  }
}

// Pseudo-random lattice values for a smooth texture (value noise), like the grain and
// surfaces of filmed material; -1..1.
double lattice(int x, int y, std::uint32_t salt) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^ salt;
  h ^= h >> 13;
  h *= 0x85EBCA6Bu;
  h ^= h >> 16;
  return (h & 0xFFFF) / 32767.5 - 1.0;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

// One row of value noise at pixels offset .. offset + width - 1: the lattice is blended
// vertically once per lattice column, then horizontally per pixel.
void value_noise_row(int y, int cell, std::uint32_t salt, int offset, std::vector<double>& out) {
  const int y0 = y / cell;
  const double sy = smooth(static_cast<double>(y % cell) / cell);
  const int first = offset / cell;
  const int last = (offset + static_cast<int>(out.size())) / cell + 1;
  std::vector<double> column(static_cast<std::size_t>(last - first + 1));
  for (int c = first; c <= last; ++c) {
    column[static_cast<std::size_t>(c - first)] =
        lattice(c, y0, salt) * (1 - sy) + lattice(c, y0 + 1, salt) * sy;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int x = offset + static_cast<int>(i);
    const auto c = static_cast<std::size_t>(x / cell - first);
    const double sx = smooth(static_cast<double>(x % cell) / cell);
    out[i] = column[c] * (1 - sx) + column[c + 1] * sx;
  }
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

RgbPicture test_picture(int width, int height, int frame) {
  RgbPicture p(std::max(width, 0), std::max(height, 0));
  if (p.empty()) return p;
  const double t = frame * 0.08;

  // Gradients that drift with time, with a texture that pans slowly across them.
  const auto w = static_cast<std::size_t>(width);
  std::vector<double> red(w), column_cos(w), column_sin(w), coarse(w), fine(w);
  for (std::size_t x = 0; x < w; ++x) {
    const double a = 2 * std::numbers::pi * static_cast<double>(x) / width;
    red[x] = 128 + 100 * std::sin(a + t);
    column_cos[x] = std::cos(a - t);
    column_sin[x] = std::sin(a - t);
  }
  const int pan = std::max(frame, 0);
  for (int y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / height;
    const double row_cos = std::cos(2 * std::numbers::pi * v), row_sin = std::sin(2 * std::numbers::pi * v);
    value_noise_row(y, 8, 1, pan, coarse);
    value_noise_row(y, 3, 2, pan, fine);
    for (std::size_t x = 0; x < w; ++x) {
      const double grain = 22 * coarse[x] + 12 * fine[x];
      // cos(2 pi (u + v) - t) from the column's and the row's parts.
      const double blue = 128 + 90 * (column_cos[x] * row_cos - column_sin[x] * row_sin);
      set(p, static_cast<int>(x), y, to_byte(red[x] + grain), to_byte(40 + 180 * v + grain),
          to_byte(blue + grain));
    }
  }
  // Colour bars with hard edges along the top.
  constexpr std::uint8_t kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                        {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
  // Bar edges fall on even pixels, where colour is sampled in 2 x 2 groups.
  const int bar_h = std::max(2, height / 8) & ~1;
  for (int i = 0; i < 8; ++i) {
    const int x0 = (i * width / 8) & ~1, x1 = i == 7 ? width : ((i + 1) * width / 8) & ~1;
    fill_rect(p, x0, 0, x1 - x0, bar_h, kBars[i][0], kBars[i][1], kBars[i][2]);
  }
  // A text panel: the frame number large, lines of small digits below it.
  const int panel_x = (width / 16) & ~1, panel_y = (bar_h + height / 16) & ~1;
  fill_rect(p, panel_x, panel_y, (width * 3 / 8) & ~1, (height / 4) & ~1, 24, 24, 40);
  draw_number(p, panel_x + 4, panel_y + 4, static_cast<unsigned>(frame), 5, 2);
  std::uint32_t seed = 0x9E3779B9u;
  for (int line = 0; line < 3; ++line) {
    seed = seed * 1664525u + 1013904223u;
    draw_number(p, panel_x + 4, panel_y + 18 + line * 7, seed % 100000000u, 8, 1);
  }
  // One-pixel stripes, vertical and horizontal.
  const int patch_x = width * 5 / 8, patch_y = bar_h + height / 16, patch = std::max(8, width / 10);
  for (int y = 0; y < patch / 2; ++y) {
    for (int x = 0; x < patch; ++x) {
      const bool on = x < patch / 2 ? (x & 1) : (y & 1);
      const std::uint8_t v = on ? 220 : 30;
      set(p, patch_x + x, patch_y + y, v, v, v);
    }
  }
  // Moving shapes: a disc crossing the picture and a square bouncing vertically.
  const int radius = std::max(4, height / 10);
  const int cx = (frame * 5) % (width + 2 * radius) - radius, cy = height * 5 / 8;
  for (int y = cy - radius; y <= cy + radius; ++y) {
    for (int x = cx - radius; x <= cx + radius; ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) set(p, x, y, 250, 200, 40);
    }
  }
  const int side = std::max(4, height / 8);
  const int travel = std::max(1, height - side - bar_h);
  const int phase = (frame * 3) % (2 * travel);
  const int sy = bar_h + (phase < travel ? phase : 2 * travel - phase);
  fill_rect(p, width * 3 / 4, sy, side, side, 40, 90, 230);
  return p;
}

namespace {

// The tone computed as it is read: a chord on the left (and mono) channel, a rising sweep on
// the right whose phase carries from frame to frame.
class ToneReader final : public PcmReader {
 public:
  ToneReader(int sample_rate, int channels, std::size_t frames)
      : rate_(sample_rate), channels_(std::clamp(channels, 1, 2)), frames_(frames) {}
  int sample_rate() const override { return rate_; }
  int channels() const override { return channels_; }
  std::uint64_t frames() const override { return frames_; }

  std::size_t read(std::span<std::int16_t> out) override {
    const auto ch = static_cast<std::size_t>(channels_);
    const std::size_t n = std::min(out.size() / ch, frames_ - next_);
    for (std::size_t k = 0; k < n; ++k) {
      std::int16_t* frame = out.data() + k * ch;
      if (rate_ <= 0) {
        std::fill_n(frame, ch, std::int16_t{0});
        continue;
      }
      const double time = static_cast<double>(next_ + k) / rate_;
      double chord = 0;
      for (double f : kChord) chord += std::sin(2 * std::numbers::pi * f * time);
      frame[0] = static_cast<std::int16_t>(std::lround(chord * 6000));
      if (ch == 2) {
        const double position = std::fmod(time, kSweepSeconds) / kSweepSeconds;
        const double f = kSweepLow * std::pow(kSweepHigh / kSweepLow, position);
        sweep_phase_ = std::fmod(sweep_phase_ + 2 * std::numbers::pi * f / rate_, 2 * std::numbers::pi);
        frame[1] = static_cast<std::int16_t>(std::lround(std::sin(sweep_phase_) * 12000));
      }
    }
    next_ += n;
    return n;
  }

 private:
  static constexpr double kChord[3] = {440.0, 554.37, 659.26};
  static constexpr double kSweepSeconds = 2.0, kSweepLow = 200.0, kSweepHigh = 3000.0;
  int rate_;
  int channels_;
  std::size_t frames_;
  std::size_t next_ = 0;
  double sweep_phase_ = 0;
};

}  // namespace

std::unique_ptr<PcmReader> test_tone_reader(int sample_rate, int channels, std::size_t frames) {
  return std::make_unique<ToneReader>(sample_rate, channels, frames);
}

PcmAudio test_tone(int sample_rate, int channels, std::size_t frames) {
  return read_all(*test_tone_reader(sample_rate, channels, frames));
}

}  // namespace psx::authoring
