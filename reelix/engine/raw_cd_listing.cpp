/*
 * Lists the directory tree from the root with a stack in place of recursion. expand() reads one
 * directory and stacks its children; the loop pops an entry, emits it and expands it if it is a
 * directory.
 */
#include "reelix/engine/raw_cd_listing.h"

#include <algorithm>

#include "formats/byte_order.h"
#include "reelix/engine/iso9660_walk.h"

namespace psx::reelix {

namespace {

constexpr std::uint16_t kXaForm2 = 0x1000;
constexpr std::uint16_t kXaInterleaved = 0x2000;

bool has_xa_stream_attribute(std::span<const std::uint8_t> su) {
  if (su.size() < 14 || su[6] != 'X' || su[7] != 'A') return false;
  // The attribute word is big-endian: bytes 0x15 0x55 give 0x1555, which has the Form 2 bit, while
  // 0x0D55 has neither bit.
  const std::uint16_t attributes = read_be16(&su[4]);
  return (attributes & (kXaForm2 | kXaInterleaved)) != 0;
}

}  // namespace

bool list_raw_cd(AspiSelection& aspi, std::vector<RawCdEntry>& out) {
  DiscDirectoryWalk walk(aspi);
  if (!walk.read_volume()) return false;
  // Pre-order with an explicit stack: a hostile disc cannot make the recursion deep.
  std::vector<RawCdEntry> pending;
  auto expand = [&](const DiscExtent& dir, const std::string& prefix) {
    std::vector<RawCdEntry> children;
    const auto result = walk.for_each_record(dir, [&](const iso9660::DirectoryRecord& r) {
      // The one-byte names 0 and 1 are the directory itself and its parent; following them would
      // walk in circles.
      if (r.name.size() == 1 && (r.name[0] == '\0' || r.name[0] == '\1')) return true;
      children.push_back({prefix + "/" + std::string(r.name), r.extent_le, r.data_length_le, r.directory(),
                          !r.directory() && has_xa_stream_attribute(r.system_use)});
      return true;
    });
    // Reversed so that the first child ends on top: for A, B the stack gets B, A, and everything
    // under A comes out before B.
    pending.insert(pending.end(), children.rbegin(), children.rend());
    return result == DiscDirectoryWalk::Result::finished;
  };
  if (!expand(walk.root(), "")) return false;
  while (!pending.empty()) {
    RawCdEntry e = std::move(pending.back());
    pending.pop_back();
    out.push_back(e);
    if (e.directory && !expand({e.lba, e.data_length / 2048}, e.path)) return false;
  }
  return true;
}

}  // namespace psx::reelix
