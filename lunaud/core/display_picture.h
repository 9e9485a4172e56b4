// The player's 256 x 34 picture: 24-bit pixels (blue, green, red), rows stored bottom-up
// as in a window bitmap, so row 0 is the bottom row and the views count rows upward.
// Text positions given to the front end are device coordinates (y down from the top).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace psx::lunaud {

struct Bgr {
  std::uint8_t b = 0, g = 0, r = 0;
  bool operator==(const Bgr&) const = default;
};

inline constexpr Bgr kBlack{0, 0, 0};
inline constexpr Bgr kGreen{0, 255, 0};
inline constexpr Bgr kYellow{0, 255, 255};
inline constexpr Bgr kRed{0, 0, 255};

class DisplayPicture {
 public:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 34;
  static constexpr std::size_t kStride = kWidth * 3;  // 768
  static constexpr int kViewColumns = 128;            // the views use the left half
  static constexpr int kTimeX = 148;                  // where the time text starts
  static constexpr int kTimeY = 0;

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

  void clear() { bytes_.fill(0); }
  // Columns [0, 128) of every row to black.
  void clear_view_columns();
  void set(int x, int row, Bgr colour);
  Bgr at(int x, int row) const;

 private:
  std::array<std::uint8_t, kStride * kHeight> bytes_{};
};

}  // namespace psx::lunaud
