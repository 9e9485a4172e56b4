/*
 * Checks parsing of single directory records and the walk over a directory's sectors, using images
 * built in memory. One helper writes records into zero-filled sectors; the parser is then called
 * on a sector and offset directly, or the walk fetches sectors through a reader callback and hands
 * parsed records to a visitor, whose returned step steers it. The fixtures log which sectors were
 * requested and which names and faults were delivered, so the tests can compare order as well as
 * outcome.
 */
#include "formats/iso9660.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "formats/byte_order.h"

namespace psx::iso9660 {
namespace {

using Sector = std::array<std::uint8_t, kSectorSize>;

// Writes a record at `at` with distinct little- and big-endian copies, so a test sees which
// copy a field came from. Returns the record's length.
std::size_t put_record(Sector& s, std::size_t at, std::string_view name, std::uint32_t extent,
                       std::size_t system_use = 0, bool directory = false) {
  const std::size_t length = record_length(name.size(), system_use);
  // The length is stored in one byte, so name and system use together must keep the record at 255
  // bytes or less.
  s[at] = static_cast<std::uint8_t>(length);
  write_le32(&s[at + field::kExtentLe], extent);
  write_be32(&s[at + field::kExtentBe], extent + 1000);
  write_le32(&s[at + field::kDataLengthLe], 2048 * 3);
  write_be32(&s[at + field::kDataLengthBe], 2048 * 5);
  s[at + field::kFlags] = directory ? kFlagDirectory : 0;
  s[at + field::kNameLength] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), s.begin() + static_cast<std::ptrdiff_t>(at + field::kName));
  // System use is placed back from the record's end, so a pad byte after an even-length name keeps
  // the sector's zero.
  for (std::size_t i = 0; i < system_use; ++i)
    s[at + length - system_use + i] = static_cast<std::uint8_t>(0xA0 + i);
  return length;
}

TEST(Iso9660Record, ParsesFieldsNameAndSystemUse) {
  Sector s{};
  const std::size_t first = put_record(s, 0, "AB.STR;1", 20, 14, true);  // even name: one pad byte
  // The first record takes 33 + 8 + 1 + 14 = 56 bytes, so this one starts at offset 56.
  put_record(s, first, "C", 30);
  const ParsedRecord a = parse_directory_record(s, 0);
  ASSERT_EQ(a.status, RecordStatus::ok);
  EXPECT_EQ(a.record.length, 33 + 8 + 1 + 14);
  EXPECT_EQ(a.record.name, "AB.STR;1");
  EXPECT_EQ(a.record.extent_le, 20u);
  EXPECT_EQ(a.record.extent_be, 1020u);
  EXPECT_EQ(a.record.data_length_le, 2048u * 3);
  EXPECT_EQ(a.record.data_length_be, 2048u * 5);
  EXPECT_TRUE(a.record.directory());
  ASSERT_EQ(a.record.system_use.size(), 14u);
  // 0xA0 is the first system use byte written; a parser that forgot the pad byte would see 0 here.
  EXPECT_EQ(a.record.system_use[0], 0xA0);
  const ParsedRecord b = parse_directory_record(s, first);
  ASSERT_EQ(b.status, RecordStatus::ok);
  EXPECT_EQ(b.record.name, "C");
  EXPECT_FALSE(b.record.directory());
  EXPECT_TRUE(b.record.system_use.empty());
}

TEST(Iso9660Record, BrokenRecordsAreRejected) {
  struct Case {
    const char* name;
    std::size_t offset;
    // Gets the zeroed sector and the offset to be parsed; it must leave the sector alone when the
    // offset is the sector end, where there is no byte to write.
    std::function<void(Sector&, std::size_t)> make;
    RecordStatus expected;
  };
  const std::vector<Case> cases = {
      {"zero length is padding", 100, [](Sector&, std::size_t) {}, RecordStatus::end_of_sector},
      {"offset at the sector end", kSectorSize, [](Sector&, std::size_t) {}, RecordStatus::end_of_sector},
      {"shorter than the fixed fields", 100, [](Sector& s, std::size_t at) { s[at] = 32; },
       RecordStatus::too_short},
      {"one byte record", 100, [](Sector& s, std::size_t at) { s[at] = 1; }, RecordStatus::too_short},
      {"crosses the sector end", kSectorSize - 30, [](Sector& s, std::size_t at) { s[at] = 34; },
       RecordStatus::past_sector_end},
      {"fixed fields past the sector end", kSectorSize - 10, [](Sector& s, std::size_t at) { s[at] = 40; },
       RecordStatus::past_sector_end},
      {"name length past the record", 100,
       [](Sector& s, std::size_t at) {
         // The record itself stays valid at 33 + 4 + 1 = 38 bytes and lies well inside the sector,
         // so only the name length of 200 can cause the rejection.
         put_record(s, at, "NAME", 7);
         s[at + field::kNameLength] = 200;
       },
       RecordStatus::name_past_record},
  };
  for (const Case& c : cases) {
    Sector s{};
    c.make(s, c.offset);
    EXPECT_EQ(parse_directory_record(s, c.offset).status, c.expected) << c.name;
  }
  // A record that ends exactly at the sector end is whole.
  Sector s{};
  // 33 fixed bytes and a one-byte name make 34, with no pad byte for an odd name.
  put_record(s, kSectorSize - 34, "X", 7);
  EXPECT_EQ(parse_directory_record(s, kSectorSize - 34).status, RecordStatus::ok);
}

TEST(Iso9660Record, RootRecordComesFromTheVolumeDescriptor) {
  Sector pvd{};
  // The explicit length keeps the single zero byte as the name; built from the bare literal, the
  // view would have length 0.
  put_record(pvd, pvd::kRootRecord, std::string_view("\0", 1), 22);
  const DirectoryRecord root = root_directory_record(pvd);
  EXPECT_EQ(root.length, kRootRecordSize);
  EXPECT_EQ(root.extent_le, 22u);
  EXPECT_EQ(root.extent_be, 1022u);
  EXPECT_EQ(root.data_length_le, 2048u * 3);
}

// A directory of sectors held in memory; reads of sectors it lacks fail.
struct Directory {
  // Indexing a missing sector creates it zero-filled, which gives the tests their padding.
  // References to sectors stay valid when others are added.
  std::map<std::uint32_t, Sector> sectors;
  std::vector<std::uint32_t> reads;
  SectorReader reader() {
    // The callback holds a pointer to this object, which must outlive it and stay in place.
    return [this](std::uint32_t lba, std::span<std::uint8_t, kSectorSize> out) {
      // Logged before the lookup, so failed reads are listed too.
      reads.push_back(lba);
      const auto it = sectors.find(lba);
      if (it == sectors.end()) return false;
      std::copy(it->second.begin(), it->second.end(), out.begin());
      return true;
    };
  }
};

struct Seen {
  std::vector<std::string> names;
  std::vector<RecordStatus> broken;
  RecordVisitor visitor(std::string_view stop_at = "") {
    // Captures this object and a view of the stop name, so both must outlive the walk.
    return [this, stop_at](const ParsedRecord& p) {
      if (p.status != RecordStatus::ok) {
        // Asks to go on even after a broken record; whether the rest of the sector can still be
        // read is left to the walk.
        broken.push_back(p.status);
        return Step::next;
      }
      names.emplace_back(p.record.name);
      return p.record.name == stop_at ? Step::stop : Step::next;
    };
  }
};

TEST(Iso9660Walk, VisitsEverySectorInOrderAndSkipsPaddingAtSectorEnds) {
  Directory d;
  std::size_t at = put_record(d.sectors[50], 0, "A", 1);
  put_record(d.sectors[50], at, "B", 2);  // the rest of sector 50 is zero padding
  put_record(d.sectors[51], 0, "C", 3);
  Seen seen;
  EXPECT_EQ(walk_directory(50, 2, d.reader(), seen.visitor()), WalkEnd::finished);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(d.reads, (std::vector<std::uint32_t>{50, 51}));
}

TEST(Iso9660Walk, ABrokenRecordEndsItsSectorUnlessOnlyItsNameIsBroken) {
  Directory d;
  Sector& s = d.sectors[10];
  std::size_t at = put_record(s, 0, "A", 1);
  const std::size_t bad_name = at;
  at += put_record(s, at, "BAD", 2);
  s[bad_name + field::kNameLength] = 100;  // passed over: the walk goes on after it
  at += put_record(s, at, "B", 3);
  s[at] = 20;  // too short: the rest of this sector is not read
  // Sits exactly where a walk that trusted the length of 20 would land, so following that length
  // would expose the name.
  put_record(s, at + 20, "HIDDEN", 4);
  Sector& t = d.sectors[11];
  std::size_t end = 0;
  while (end + 255 < kSectorSize) end += put_record(t, end, "C", 5, 221);  // 255-byte records
  t[end] = 255;                                                            // crosses the sector end
  put_record(d.sectors[12], 0, "D", 6);
  Seen seen;
  EXPECT_EQ(walk_directory(10, 3, d.reader(), seen.visitor()), WalkEnd::finished);
  std::vector<std::string> expected = {"A", "B"};
  expected.insert(expected.end(), end / 255, "C");
  expected.push_back("D");
  EXPECT_EQ(seen.names, expected);
  // The zero padding after D adds no entry: reaching the end of a sector is not reported to the
  // visitor as a broken record.
  EXPECT_EQ(seen.broken, (std::vector<RecordStatus>{RecordStatus::name_past_record, RecordStatus::too_short,
                                                    RecordStatus::past_sector_end}));
}

TEST(Iso9660Walk, StepsAndReadFailuresEndTheWalk) {
  Directory d;
  std::size_t at = put_record(d.sectors[10], 0, "A", 1);
  put_record(d.sectors[10], at, "B", 2);
  put_record(d.sectors[11], 0, "C", 3);
  {
    Seen seen;
    EXPECT_EQ(walk_directory(10, 2, d.reader(), seen.visitor("A")), WalkEnd::stopped);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"A"}));
  }
  {
    std::vector<std::string> names;
    // Leaves each sector after its first record, so B is passed over; asking for the next sector
    // in the last one ends the walk as finished.
    const auto next_sector = [&](const ParsedRecord& p) {
      names.emplace_back(p.record.name);
      return Step::next_sector;
    };
    EXPECT_EQ(walk_directory(10, 2, d.reader(), next_sector), WalkEnd::finished);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
  }
  EXPECT_EQ(walk_directory(10, 2, d.reader(), [](const ParsedRecord&) { return Step::fail; }),
            WalkEnd::failed);
  Seen seen;
  // Names from sectors 10 and 11 have been delivered by the time the read fails, so a visitor can
  // hold partial results when the walk reports failure.
  EXPECT_EQ(walk_directory(10, 3, d.reader(), seen.visitor()), WalkEnd::read_failed);  // sector 12 is missing
  EXPECT_EQ(seen.names, (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
}  // namespace psx::iso9660
