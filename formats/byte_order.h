// Multi-byte fields read from and written to bytes. Sectors, frames, TIM, Targa, BMP and
// AVI fields are little-endian; SCSI commands and parameter lists, and the second copy of
// ISO 9660's both-endian fields, are big-endian. Nothing is read through casts, so the
// host's own byte order and alignment never matter.
//
// Each works on any one-byte element type (std::uint8_t, char, std::byte); the caller
// makes sure the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace psx {

template <class B>
concept OneByte = sizeof(B) == 1 && (std::is_integral_v<B> || std::is_same_v<std::remove_cv_t<B>, std::byte>);

namespace byte_order_detail {
template <class B>
constexpr std::uint32_t at(const B* p, int i) {
  return static_cast<std::uint8_t>(p[i]);
}
template <class B>
constexpr void put(B* p, int i, std::uint64_t v) {
  p[i] = static_cast<B>(static_cast<std::uint8_t>(v));
}
}  // namespace byte_order_detail

template <OneByte B>
constexpr std::uint16_t read_le16(const B* p) {
  using byte_order_detail::at;
  return static_cast<std::uint16_t>(at(p, 0) | (at(p, 1) << 8));
}
template <OneByte B>
constexpr std::uint32_t read_le32(const B* p) {
  using byte_order_detail::at;
  return at(p, 0) | (at(p, 1) << 8) | (at(p, 2) << 16) | (at(p, 3) << 24);
}
template <OneByte B>
constexpr std::uint64_t read_le64(const B* p) {
  return read_le32(p) | (std::uint64_t{read_le32(p + 4)} << 32);
}
template <OneByte B>
constexpr std::uint16_t read_be16(const B* p) {
  using byte_order_detail::at;
  return static_cast<std::uint16_t>((at(p, 0) << 8) | at(p, 1));
}
template <OneByte B>
constexpr std::uint32_t read_be24(const B* p) {
  using byte_order_detail::at;
  return (at(p, 0) << 16) | (at(p, 1) << 8) | at(p, 2);
}
template <OneByte B>
constexpr std::uint32_t read_be32(const B* p) {
  using byte_order_detail::at;
  return (at(p, 0) << 24) | read_be24(p + 1);
}

template <OneByte B>
constexpr void write_le16(B* p, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) byte_order_detail::put(p, i, v >> (8 * i));
}
template <OneByte B>
constexpr void write_le32(B* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) byte_order_detail::put(p, i, v >> (8 * i));
}
template <OneByte B>
constexpr void write_le64(B* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) byte_order_detail::put(p, i, v >> (8 * i));
}
template <OneByte B>
constexpr void write_be16(B* p, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) byte_order_detail::put(p, i, v >> (8 - 8 * i));
}
// The low 24 bits of `v` (MODE SELECT block lengths).
template <OneByte B>
constexpr void write_be24(B* p, std::uint32_t v) {
  for (int i = 0; i < 3; ++i) byte_order_detail::put(p, i, v >> (16 - 8 * i));
}
template <OneByte B>
constexpr void write_be32(B* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) byte_order_detail::put(p, i, v >> (24 - 8 * i));
}

}  // namespace psx
