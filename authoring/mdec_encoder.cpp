#include "authoring/mdec_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "formats/mdec_tables.h"

namespace psx::authoring {

namespace {

using psx::mdec::Vlc;

// The decoder turns samples back into colour with these factors (units of 1/4096):
// R = Y + 5743 Cr, G = Y - 1409 Cb - 2924 Cr, B = Y + 7257 Cb + 5 Cr. Chroma comes from
// the exact inverse of that matrix; luma is then fitted to the chroma the decoder sees.
constexpr int kCrToRed = 5743;
constexpr int kCbToGreen = -1409;
constexpr int kCrToGreen = -2924;
constexpr int kCbToBlue = 7257;
constexpr int kCrToBlue = 5;

struct ColourInverse {
  std::array<std::array<double, 3>, 3> m{};  // rows: Y, Cb, Cr; columns: R, G, B
};

constexpr ColourInverse make_colour_inverse() {
  constexpr double k = 4096.0;
  const double a[3][3] = {{1.0, 0.0, kCrToRed / k},
                          {1.0, kCbToGreen / k, kCrToGreen / k},
                          {1.0, kCbToBlue / k, kCrToBlue / k}};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  ColourInverse inv;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Cofactor of a[c][r] (transposed), divided by the determinant.
      const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
      inv.m[r][c] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  }
  return inv;
}

constexpr ColourInverse kColourInverse = make_colour_inverse();

// What the decoder adds to luma for each colour, from chroma samples rounded as they will
// decode: trunc((4096 Y + k Cb + l Cr) / 4096) is Y + floor((k Cb + l Cr) / 4096) for
// every result that is not clamped to 0.
struct ChromaTerms {
  int red, green, blue;
};

ChromaTerms chroma_terms(double cb, double cr) {
  const int b = static_cast<int>(std::clamp(std::lround(cb), -128L, 127L));
  const int r = static_cast<int>(std::clamp(std::lround(cr), -128L, 127L));
  return {(kCrToRed * r) >> 12, (kCbToGreen * b + kCrToGreen * r) >> 12,
          (kCbToBlue * b + kCrToBlue * r) >> 12};
}

// Orthonormal 8-point DCT basis: [u][k] = c(u) cos((2k + 1) u pi / 16).
const std::array<std::array<double, 8>, 8>& dct_basis() {
  static const auto basis = [] {
    std::array<std::array<double, 8>, 8> b{};
    for (int u = 0; u < 8; ++u) {
      const double cu = u == 0 ? std::sqrt(0.125) : 0.5;
      for (int k = 0; k < 8; ++k) b[u][k] = cu * std::cos((2 * k + 1) * u * std::numbers::pi / 16);
    }
    return b;
  }();
  return basis;
}

// The decoder's two integer IDCT passes scale by 32 and its output by 1/512, so a
// coefficient value F gives samples of IDCT(F) / 16: F = 16 x DCT(sample - 128).
constexpr double kCoefficientScale = 16.0;

// The decoder truncates toward zero after the IDCT, so a centred sample x comes out as
// trunc(x). Pushing it half a step away from zero makes the truncation round instead.
inline double pre_round(double x) { return x > 0 ? x + 0.5 : (x < 0 ? x - 0.5 : 0.0); }

void forward_dct(const double in[64], double* out) {
  const auto& b = dct_basis();
  double rows[64];
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int k = 0; k < 8; ++k) s += b[u][k] * in[y * 8 + k];
      rows[y * 8 + u] = s;
    }
  }
  for (int x = 0; x < 8; ++x) {
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int k = 0; k < 8; ++k) s += b[v][k] * rows[k * 8 + x];
      out[v * 8 + x] = s * kCoefficientScale;
    }
  }
}

// Packs codes into 16-bit little-endian words, most significant bit first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(std::uint32_t bits, int length) {
    acc_ = (acc_ << length) | (bits & ((1u << length) - 1));
    count_ += length;
    while (count_ >= 16) {
      count_ -= 16;
      const auto word = static_cast<std::uint16_t>(acc_ >> count_);
      out_.push_back(static_cast<std::uint8_t>(word));
      out_.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    acc_ &= (1u << count_) - 1;
  }
  void put(const Vlc& code) { put(code.bits, code.length); }
  // Zero bits up to the end of the current word.
  void flush() {
    if (count_ > 0) put(0, 16 - count_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t acc_ = 0;
  int count_ = 0;
};

constexpr int kMaxTableRun = 31;
constexpr int kMaxTableLevel = 40;

// The AC code of (run, level), or length 0 where only the escape can say it.
const auto& ac_code_lookup() {
  static const auto table = [] {
    std::array<std::array<Vlc, kMaxTableLevel + 1>, kMaxTableRun + 1> t{};
    for (const auto& c : psx::mdec::kAcCodes) t[c.run][c.level] = c.code;
    return t;
  }();
  return table;
}

constexpr int kLevelMin = -512;
constexpr int kLevelMax = 511;

int bits_for_magnitude(int v) {
  int n = 0;
  for (unsigned m = static_cast<unsigned>(v < 0 ? -v : v); m != 0; m >>= 1) ++n;
  return n;
}

class FrameCoder {
 public:
  FrameCoder(std::vector<std::uint8_t>& out, int quantiser, int version) : bits_(out), version_(version) {
    for (int r = 1; r < 64; ++r) {
      // The decoder keeps the low 16 bits of level x step: keep every product in range.
      const int step = 2 * psx::mdec::kBaseQuant[r] * quantiser;
      inverse_step_[r] = 1.0 / step;
      level_max_[r] = std::min(kLevelMax, 32767 / step);
      level_min_[r] = std::max(kLevelMin, -32768 / step);
    }
  }

  // component: 0 Cr, 1 Cb, 2 luma (the predictor shared by Y0..Y3).
  void code_block(const double* f, int component) {
    code_dc(f[0], component);
    int run = 0;
    for (int n = 1; n < 64; ++n) {
      const int r = psx::mdec::kZigzagToRaster[n];
      const long level = std::clamp(std::lround(f[r] * inverse_step_[r]), static_cast<long>(level_min_[r]),
                                    static_cast<long>(level_max_[r]));
      if (level == 0) {
        ++run;
        continue;
      }
      code_ac(run, static_cast<int>(level));
      run = 0;
    }
    bits_.put(psx::mdec::kEndOfBlock);
    codes_ += 1;
  }

  std::size_t run_length_codes() const { return codes_; }
  BitWriter& bits() { return bits_; }

 private:
  // The DC value is dequantised as 32 x DC + 16.
  void code_dc(double f0, int component) {
    const double target = (f0 - 16.0) / 32.0;
    codes_ += 1;
    if (version_ < 3) {
      const long dc =
          std::clamp(std::lround(target), static_cast<long>(kLevelMin), static_cast<long>(kLevelMax));
      bits_.put(static_cast<std::uint32_t>(dc) & 0x3FF, 10);
      return;
    }
    // Version 3 codes the difference to the predictor in steps of 4.
    int& pred = predictor_[component];
    const long lo = (kLevelMin - pred) / 4;   // pred is a multiple of 4: exact
    const long hi = (kLevelMax - pred) >> 2;  // keep pred + 4 diff in -512..511
    const long diff = std::clamp(std::lround((target - pred) / 4.0), lo, hi);
    pred += static_cast<int>(4 * diff);
    const int size = bits_for_magnitude(static_cast<int>(diff));
    bits_.put(component == 2 ? psx::mdec::kDcSizeLuma[size] : psx::mdec::kDcSizeChroma[size]);
    if (size > 0) {
      const long v = diff > 0 ? diff : diff + (1L << size) - 1;
      bits_.put(static_cast<std::uint32_t>(v), size);
    }
  }

  void code_ac(int run, int level) {
    codes_ += 1;
    const int magnitude = level < 0 ? -level : level;
    if (run <= kMaxTableRun && magnitude <= kMaxTableLevel) {
      const Vlc& code = ac_code_lookup()[run][magnitude];
      if (code.length != 0) {
        bits_.put(code);
        bits_.put(level < 0 ? 1 : 0, 1);
        return;
      }
    }
    bits_.put(psx::mdec::kEscape);
    bits_.put(static_cast<std::uint32_t>(run), psx::mdec::kEscapeRunBits);
    bits_.put(static_cast<std::uint32_t>(level) & 0x3FF, psx::mdec::kEscapeLevelBits);
  }

  BitWriter bits_;
  int version_;
  std::array<double, 64> inverse_step_{};
  std::array<int, 64> level_min_{};
  std::array<int, 64> level_max_{};
  std::array<int, 3> predictor_{};
  std::size_t codes_ = 0;
};

constexpr std::size_t kHeaderSize = 8;

void store_le16(std::vector<std::uint8_t>& out, std::size_t at, unsigned v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The colour planes of one macroblock as the encoder wants the decoder to rebuild them.
struct MacroblockColour {
  double rgb[16][16][3];
  double cb[8][8];
  double cr[8][8];
  double luma[16][16];

  void load(const RgbPicture& picture, int mx, int my) {
    for (int y = 0; y < 16; ++y) {
      // Past the picture's edge the last row and column repeat.
      const int py = std::min(my * 16 + y, picture.height - 1);
      for (int x = 0; x < 16; ++x) {
        const std::uint8_t* p = picture.pixel(std::min(mx * 16 + x, picture.width - 1), py);
        for (int c = 0; c < 3; ++c) rgb[y][x][c] = p[c];
      }
    }
    subsample_chroma();
    fit_luma();
  }

  // Chroma: the mean over each 2x2 group of the exact inverse.
  void subsample_chroma() {
    const auto& m = kColourInverse.m;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double sum_cb = 0, sum_cr = 0;
        for (int i = 0; i < 4; ++i) {
          const double* v = rgb[2 * y + (i >> 1)][2 * x + (i & 1)];
          sum_cb += m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2];
          sum_cr += m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2];
        }
        cb[y][x] = sum_cb / 4;
        cr[y][x] = sum_cr / 4;
      }
    }
  }

  // Luma: with the group's chroma fixed, the value closest to the pixel's red, green and
  // blue (least squares), so colour edges inside a group cost little. The chroma terms
  // are those the decoder will add: integer samples, products truncated.
  void fit_luma() {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const ChromaTerms terms = chroma_terms(cb[y / 2][x / 2], cr[y / 2][x / 2]);
        const double* v = rgb[y][x];
        luma[y][x] = (v[0] - terms.red + v[1] - terms.green + v[2] - terms.blue) / 3;
      }
    }
  }
};

// The 8x8 block at (ox, oy) of a plane, centred by `offset`, into coefficient values.
template <std::size_t N>
void transform_block(const double (&plane)[N][N], int ox, int oy, double offset, double* out) {
  double block[64];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) block[y * 8 + x] = pre_round(plane[oy + y][ox + x] - offset);
  }
  forward_dct(block, out);
}

}  // namespace

TransformedPicture TransformedPicture::from_rgb(const RgbPicture& picture) {
  TransformedPicture t;
  if (picture.empty()) return t;
  t.width_ = picture.width;
  t.height_ = picture.height;
  t.mb_columns_ = (picture.width + 15) / 16;
  t.mb_rows_ = (picture.height + 15) / 16;
  t.coefficients_.resize(static_cast<std::size_t>(t.macroblock_count()) * 6 * 64);

  MacroblockColour mb;
  double* out = t.coefficients_.data();
  for (int mx = 0; mx < t.mb_columns_; ++mx) {
    for (int my = 0; my < t.mb_rows_; ++my) {
      mb.load(picture, mx, my);
      for (const auto* plane : {&mb.cr, &mb.cb}) {
        transform_block(*plane, 0, 0, 0.0, out);
        out += 64;
      }
      for (int b = 0; b < 4; ++b) {
        transform_block(mb.luma, (b & 1) * 8, (b >> 1) * 8, 128.0, out);
        out += 64;
      }
    }
  }
  return t;
}

std::vector<std::uint8_t> encode_mdec_frame(const TransformedPicture& picture, int quantiser, int version) {
  std::vector<std::uint8_t> out;
  if (!valid_quantiser(quantiser) || !valid_mdec_version(version) || picture.macroblock_count() == 0) {
    return out;
  }
  out.reserve(static_cast<std::size_t>(picture.macroblock_count()) * 6 * 16 + 64);
  out.resize(kHeaderSize);
  FrameCoder coder(out, quantiser, version);
  constexpr int kComponent[6] = {0, 1, 2, 2, 2, 2};
  const auto blocks = static_cast<std::size_t>(picture.macroblock_count()) * 6;
  for (std::size_t i = 0; i < blocks; ++i) coder.code_block(picture.block(i), kComponent[i % 6]);
  // Version 2 frames close with a DC value that no picture uses.
  if (version < 3) coder.bits().put(0x1FF, 10);
  coder.bits().flush();
  if (out.size() % 4 != 0) out.resize(out.size() + 2, 0);

  // Word 0 announces the run-length data the console's decoder receives: 32-bit words,
  // rounded up to whole 32-word transfers.
  const std::size_t words = (coder.run_length_codes() + 1) / 2;
  const std::size_t announced = std::min<std::size_t>((words + 31) / 32 * 32, 0xFFFF);
  store_le16(out, 0, static_cast<unsigned>(announced));
  store_le16(out, 2, psx::mdec::kHeaderMarker);
  store_le16(out, 4, static_cast<unsigned>(quantiser));
  store_le16(out, 6, static_cast<unsigned>(version));
  return out;
}

EncodedFrame encode_mdec_frame_to_fit(const TransformedPicture& picture, std::size_t max_bytes, int version) {
  // Frame size falls as the scale grows. Scales that fit are usually small, so double the
  // scale until it fits, then halve the gap to the last one that did not.
  EncodedFrame best;
  int too_big = 0;
  for (int q = kMinQuantiser;; q = std::min(2 * q, kMaxQuantiser)) {
    best.bytes = encode_mdec_frame(picture, q, version);
    best.quantiser = q;
    if (best.bytes.empty()) return best;
    if (best.bytes.size() <= max_bytes) break;
    if (q == kMaxQuantiser) {
      best.fits = false;
      return best;
    }
    too_big = q;
  }
  int lo = too_big + 1, hi = best.quantiser;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    auto bytes = encode_mdec_frame(picture, mid, version);
    if (bytes.size() <= max_bytes) {
      hi = mid;
      best.bytes = std::move(bytes);
      best.quantiser = mid;
    } else {
      lo = mid + 1;
    }
  }
  return best;
}

std::vector<std::uint8_t> encode_mdec_picture(const RgbPicture& picture, int quantiser, int version) {
  return encode_mdec_frame(TransformedPicture::from_rgb(picture), quantiser, version);
}

}  // namespace psx::authoring
