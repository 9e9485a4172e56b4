// The helpers every decoder and file test builds on: bit order and word layout of the MDEC
// writer, the frame header, and a temporary folder that leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "testsupport/mdec_bit_writer.h"
#include "testsupport/temp_dir.h"

namespace psx::testsupport {
namespace {

TEST(MdecBitWriter, MostSignificantBitFirstInLittleEndianWords) {
  MdecBitWriter w;
  w.put("1000 0000 0000 0001  1").put(0x5, 3);  // spaces are skipped; 20 bits in all
  EXPECT_EQ(w.size(), 20u);
  EXPECT_EQ(w.bytes(), (std::vector<std::uint8_t>{0x01, 0x80, 0x00, 0xD0}));
  EXPECT_EQ(w.frame(0x0102, 3),
            (std::vector<std::uint8_t>{0, 0, 0x00, 0x38, 0x02, 0x01, 3, 0, 0x01, 0x80, 0x00, 0xD0}));
}

TEST(MdecBitWriter, BlocksAndPaddedFrames) {
  MdecBitWriter w;
  put_block(w, -1, {{2, -512}});  // DC 0x3FF, escape, run 2, level 0x200, end of block
  MdecBitWriter expected;
  expected.put("1111111111 000001 000010 1000000000 10");
  EXPECT_EQ(w.bytes(), expected.bytes());
  const auto f = padded_frame(w, 1, 2);
  ASSERT_EQ(f.size(), 8u + 2 * (3 + 16));  // 34 bits take 3 words, then 16 zero words
  EXPECT_EQ(f[0], 19);
  EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 8, f.begin() + 14), expected.bytes());
  EXPECT_TRUE(std::all_of(f.begin() + 14, f.end(), [](std::uint8_t b) { return b == 0; }));
  w.put(0, 100);  // more zeros than a value holds
  EXPECT_EQ(w.size(), 134u);
}

TEST(TempDir, OwnFolderRemovedWithItsFiles) {
  std::filesystem::path kept;
  {
    const TempDir a("psx-support"), b("psx-support");
    EXPECT_NE(a.path(), b.path());
    const auto file = a.write("sub/x.bin", {1, 2, 3});
    EXPECT_EQ(read_bytes(file), (std::vector<std::uint8_t>{1, 2, 3}));
    write_text(a / "t.txt", "text");
    EXPECT_EQ(read_text(a.file("t.txt")), "text");
    kept = a.path();
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_TRUE(read_bytes(kept / "none").empty());
}

}  // namespace
}  // namespace psx::testsupport
