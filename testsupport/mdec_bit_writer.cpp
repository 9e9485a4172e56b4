/*
 * Builds MDEC bitstreams for tests. The put calls append single bits to bits_, highest first;
 * bytes() packs them into 16-bit words stored low byte first, and frame() puts an eight-byte
 * header before them. The free functions write whole blocks, fixed or random, through the same
 * calls.
 */
#include "testsupport/mdec_bit_writer.h"

#include <iterator>

#include "formats/mdec_tables.h"

namespace psx::testsupport {

MdecBitWriter& MdecBitWriter::put(std::string_view bits) {
  // Characters other than 0 and 1 are skipped, so a pattern may contain spaces.
  for (char c : bits)
    if (c == '0' || c == '1') bits_.push_back(c == '1');
  return *this;
}

MdecBitWriter& MdecBitWriter::put(std::uint64_t value, int count) {
  // Positions from 64 up give zero bits, as shifting a 64-bit value that far is undefined; this
  // lets put(0, 256) write long padding.
  for (int i = count - 1; i >= 0; --i) bits_.push_back(i < 64 && ((value >> i) & 1u) != 0);
  return *this;
}

std::vector<std::uint8_t> MdecBitWriter::bytes() const {
  // Rounds up to whole words: 17 bits give 32 / 16 * 2 = 4 bytes.
  std::vector<std::uint8_t> out((bits_.size() + 15) / 16 * 2, 0);
  for (std::size_t i = 0; i < bits_.size(); ++i)
    if (bits_[i]) {
      const std::size_t word = i / 16;
      const unsigned bit = 15 - static_cast<unsigned>(i % 16);
      // Bit 0 of the stream goes to the top of byte 1, and bit 8 to the top of byte 0.
      out[2 * word + (bit >= 8 ? 1 : 0)] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
  return out;
}

std::vector<std::uint8_t> MdecBitWriter::frame(std::uint16_t scale, std::uint16_t version,
                                               std::uint16_t words) const {
  std::vector<std::uint8_t> f;
  for (const unsigned v : {unsigned{words}, 0x3800u, unsigned{scale}, unsigned{version}}) {
    f.push_back(static_cast<std::uint8_t>(v));
    f.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  const auto body = bytes();
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

void put_block(MdecBitWriter& w, int dc, const std::vector<std::pair<int, int>>& ac) {
  // The masks keep the low ten bits, so -1 is written as 0x3FF.
  w.put(static_cast<unsigned>(dc) & 0x3FFu, 10);
  for (const auto& [run, level] : ac)
    w.put("000001").put(static_cast<unsigned>(run) & 0x3Fu, 6).put(static_cast<unsigned>(level) & 0x3FFu, 10);
  w.put("10");
}

void put_random_code_blocks(MdecBitWriter& w, std::mt19937& rng, int blocks) {
  for (int b = 0; b < blocks; ++b) {
    w.put(rng(), 10);
    const int codes = static_cast<int>(rng() % 40);
    for (int c = 0; c < codes; ++c) {
      const unsigned kind = rng() % 16;
      if (kind < 11) {
        // Kinds 0 to 7 draw from the first eight codes only, 8 to 10 from the whole table; the
        // extra bit is a random sign.
        const auto& code = mdec::kAcCodes[rng() % (kind < 8 ? 8 : std::size(mdec::kAcCodes))];
        w.put(code.code.bits, code.code.length).put(rng() & 1, 1);
      } else if (kind < 13) {
        w.put(mdec::kEscape.bits, mdec::kEscape.length).put(rng(), 16);
      } else if (kind == 13) {
        // One to eight stray bits shift everything after them off the code boundaries.
        w.put(rng(), 1 + static_cast<int>(rng() % 8));
      } else if (kind == 14 && rng() % 8 == 0) {
        w.put(0, 12);
      }
    }
    // About one block in sixteen gets no end code, so a reader runs on into the next block's bits.
    if (rng() % 16 != 0) w.put(mdec::kEndOfBlock.bits, mdec::kEndOfBlock.length);
  }
}

// The writer is taken by value, so the 256 padding bits stay out of the caller's copy; the word
// count includes them.
std::vector<std::uint8_t> padded_frame(MdecBitWriter w, std::uint16_t scale, std::uint16_t version) {
  w.put(0, 16 * 16);
  return w.frame(scale, version, static_cast<std::uint16_t>(w.bytes().size() / 2));
}

}  // namespace psx::testsupport
