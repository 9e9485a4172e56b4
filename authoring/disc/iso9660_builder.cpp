/*
 * Turns a tree of named files and directories into the bytes of an ISO 9660 disc image, as
 * 2048-byte blocks or as full Mode 2 sectors. The add calls build the tree. Both plan and build
 * then run make_plan, which sorts the tree and gives each directory and file its sector address
 * inside the nodes themselves. The writers of records, path tables and the volume descriptor read
 * those addresses, so they work only after a plan. Finally build sends the sectors through
 * SectorEmitter in exactly the order in which make_plan handed out addresses; the two must change
 * together.
 */
#include "authoring/disc/iso9660_builder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "authoring/file_output.h"
#include "formats/byte_order.h"
#include "formats/iso9660.h"
#include "formats/sector_ecc.h"

namespace psx::authoring {
namespace {

constexpr std::size_t kBlock = iso9660::kSectorSize;
constexpr std::uint32_t kPvdLba = iso9660::kPrimaryVolumeDescriptorLba;
// Has to stay two above kPvdLba: build emits the volume descriptor there, then the terminator,
// then the first path table.
constexpr std::uint32_t kFirstPathTableLba = 18;
// This system-use field takes the last 14 bytes of a directory record; put_record fills it and
// record_length makes room for it.
constexpr std::size_t kXaFieldSize = 14;

// Subheader submodes of the sectors we write ourselves.
constexpr std::uint8_t kSubmodeData = submode::kData;
// Marks the closing sector of an extent or file; the sectors before it carry kSubmodeData alone.
constexpr std::uint8_t kSubmodeLastData = submode::kData | submode::kEndOfRecord | submode::kEndOfFile;

// XA attribute bits (big-endian in the system-use field).
constexpr std::uint16_t kXaPermissions = 0x0555;  // read + execute for owner, group, world
constexpr std::uint16_t kXaForm1 = 0x0800;
constexpr std::uint16_t kXaForm2 = 0x1000;
constexpr std::uint16_t kXaInterleaved = 0x2000;
constexpr std::uint16_t kXaDirectory = 0x8000;

// One file or directory of the tree. Parents own children through unique_ptr, so a node's address
// survives sorting and growth of the vector, and the raw parent pointers and the plan's node lists
// stay valid.
struct Node {
  std::string name;  // upper-case, without version
  bool directory = false;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  std::vector<std::uint8_t> contents;
  // Set only for XA files, whose contents stay empty; build rewinds and reads it again for each
  // image.
  std::unique_ptr<XaSectorSource> xa_sectors;
  // Taken from the source when the file is added; both the layout and the number of sectors read
  // at build time rest on it.
  std::uint32_t xa_count = 0;
  std::uint16_t xa_attributes = 0;  // of its directory record
  std::uint8_t xa_first_file = 0;   // the first sector's file number
  bool xa = false;
  bool form2_edc = true;
  // Placement, filled by each plan.
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  // In bytes, unlike sectors. For directories and XA files it is sectors x 2048, for ordinary
  // files the exact size.
  std::uint32_t data_length = 0;
  std::uint16_t number = 0;  // path-table number of a directory, from 1

  // The name as recorded on the disc: "A.TXT" gives "A.TXT;1", "README" gives "README.;1", and a
  // directory keeps its plain name. Record lengths must be computed from this, not from name.
  std::string identifier() const {
    if (directory) return name;
    const bool has_dot = name.find('.') != std::string::npos;
    return name + (has_dot ? ";1" : ".;1");
  }
};

// ISO 9660 ordering: name, then extension, each padded with spaces.
bool identifier_less(const Node& a, const Node& b) {
  // Splits at the first dot, so "A.B.C" compares as name "A" and extension "B.C"; without a dot
  // the extension is empty.
  auto split = [](const std::string& n) {
    const auto dot = n.find('.');
    if (dot == std::string::npos) return std::pair{n, std::string{}};
    return std::pair{n.substr(0, dot), n.substr(dot + 1)};
  };
  // A space sorts below every character valid_name_char accepts, so a shorter name comes before
  // its longer forms. "A.TXT" thus precedes "A-B.TXT", as "A" is padded and ' ' < '-'; comparing
  // whole strings would reverse them, since '-' < '.'.
  auto padded_less = [](const std::string& x, const std::string& y) {
    const std::size_t n = std::max(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : ' ';
      const unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : ' ';
      if (cx != cy) return cx < cy;
    }
    return false;
  };
  const auto [an, ae] = split(a.name);
  const auto [bn, be] = split(b.name);
  if (padded_less(an, bn)) return true;
  if (padded_less(bn, an)) return false;
  return padded_less(ae, be);
}

bool valid_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Cuts a path into upper-cased components, then checks each one. "\data\movie.str;1" as a file
// gives "DATA" and "MOVIE.STR". On an error out may hold a partial result, so callers must not use
// it.
DiscBuildError split_path(std::string_view path, bool file, std::vector<std::string>& out) {
  out.clear();
  std::string current;
  auto finish = [&]() -> DiscBuildError {
    // Rejects doubled and trailing separators as well as an empty path: "A//B", "A/" and "/" all
    // end here with BadPath.
    if (current.empty()) return DiscBuildError::BadPath;
    out.push_back(current);
    current.clear();
    return DiscBuildError::None;
  };
  std::size_t i = 0;
  // Skips one leading separator only; a second one would close an empty component.
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) i = 1;
  for (; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/' || c == '\\') {
      if (auto e = finish(); e != DiscBuildError::None) return e;
      continue;
    }
    current.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // Has to come before the character check, which refuses ';'. A bare ";1" is left alone and fails
  // there, as does a version on a directory.
  if (file && current.size() > 2 && current.ends_with(";1")) current.resize(current.size() - 2);
  if (auto e = finish(); e != DiscBuildError::None) return e;
  for (std::size_t k = 0; k < out.size(); ++k) {
    const std::string& name = out[k];
    // In a file path each component but the last is a directory, so "A.B/C.TXT" is refused for the
    // dot in "A.B".
    const bool is_dir = !file || k + 1 < out.size();
    if (name == "." || name == "..") return DiscBuildError::BadPath;
    if (name.size() > DiscImageBuilder::kMaxNameLength) return DiscBuildError::NameTooLong;
    if (!std::all_of(name.begin(), name.end(), valid_name_char)) return DiscBuildError::BadName;
    if (is_dir && name.find('.') != std::string::npos) return DiscBuildError::BadName;
  }
  return DiscBuildError::None;
}

// An exact comparison is enough, because split_path has already upper-cased both the stored names
// and the one looked for.
Node* find_child(Node& dir, const std::string& name) {
  for (auto& c : dir.children)
    if (c->name == name) return c.get();
  return nullptr;
}

// The both-endian fields of ISO 9660: little-endian copy first.
void put_both16(std::uint8_t* p, std::uint16_t v) {
  // The value 0x0102 becomes the bytes 02 01 01 02.
  write_le16(p, v);
  write_be16(p + 2, v);
}
void put_both32(std::uint8_t* p, std::uint32_t v) {
  write_le32(p, v);
  write_be32(p + 4, v);
}
// Fills the whole width: short text is padded with spaces and longer text is cut off without an
// error.
void put_padded(std::uint8_t* p, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) {
    char c = i < text.size() ? text[i] : ' ';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    p[i] = static_cast<std::uint8_t>(c);
  }
}
// Writes from the last digit backwards, with leading zeros: 7 in width 2 gives "07". Digits beyond
// the width are dropped, which is why put_long_date clamps its values first.
void put_digits(std::uint8_t* p, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<std::uint8_t>('0' + value % 10);
    value /= 10;
  }
}
// 16 digits "YYYYMMDDHHMMSScc" and the offset from GMT; no date means all digits '0'.
void put_long_date(std::uint8_t* p, const DiscDate* d) {
  // The two digits for hundredths of a second are never overwritten, so they stay "00" even when a
  // date is given.
  std::fill_n(p, 16, std::uint8_t{'0'});
  if (d) {
    put_digits(p, std::clamp(d->year, 0, 9999), 4);
    put_digits(p + 4, std::clamp(d->month, 0, 99), 2);
    put_digits(p + 6, std::clamp(d->day, 0, 99), 2);
    put_digits(p + 8, std::clamp(d->hour, 0, 99), 2);
    put_digits(p + 10, std::clamp(d->minute, 0, 99), 2);
    put_digits(p + 12, std::clamp(d->second, 0, 99), 2);
  }
  p[16] = 0;
}

// Sizing in directory_sectors and writing in directory_bytes both go through this, so they agree
// on where each record ends.
std::size_t record_length(std::size_t identifier_length, bool xa) {
  return iso9660::record_length(identifier_length, xa ? kXaFieldSize : 0);
}

}  // namespace

const char* disc_build_error_text(DiscBuildError e) {
  switch (e) {
    case DiscBuildError::None: return "no error";
    case DiscBuildError::BadPath: return "bad path on the disc";
    case DiscBuildError::BadName: return "name with a character a disc cannot hold";
    case DiscBuildError::NameTooLong: return "name too long for a directory record";
    case DiscBuildError::DuplicateName: return "a file or directory of that name already exists";
    case DiscBuildError::NotADirectory: return "a path component is a file";
    case DiscBuildError::EmptyXaFile: return "XA file without sectors";
    case DiscBuildError::XaFileInIso: return "XA files need a BIN/CUE image";
    case DiscBuildError::TooLarge: return "file or image too large";
    case DiscBuildError::WriteFailed: return "cannot write the image";
    case DiscBuildError::ReadFailed: return "cannot read an XA file's sectors";
  }
  // Reached only by a value that is not one of the enumerators.
  return "unknown error";
}

// Needs the exact recorded path, in upper case and with ";1" for a file. The pointer refers into
// extents and is lost when that vector changes; null means not found.
const DiscExtent* DiscLayout::find(std::string_view iso_path) const {
  for (const auto& e : extents)
    if (e.path == iso_path) return &e;
  return nullptr;
}

// Holds the volume info and the tree. The root is recognised by its address, not by a name, so an
// Impl has to stay where it was created.
struct DiscImageBuilder::Impl {
  DiscVolumeInfo info;
  Node root;

  // Layout state of the last plan, reused by the emitter.
  struct Plan {
    // True for BinCue: directory records then carry the XA field, which makes them longer and can
    // change directory sizes and all later addresses.
    bool xa_fields = false;
    std::vector<Node*> dirs;  // path-table order
    std::vector<Node*> files;
    std::uint32_t path_table_size = 0;
    std::uint32_t path_table_sectors = 0;
    std::uint32_t total = 0;
  };

  // Walks down from the root, creating missing directories, and hangs the leaf in the last one. A
  // failed add leaves the tree unchanged: once one directory is created, everything below it is
  // new, so neither NotADirectory nor DuplicateName can follow.
  DiscBuildError add(std::string_view path, std::unique_ptr<Node> leaf) {
    std::vector<std::string> parts;
    if (auto e = split_path(path, !leaf->directory, parts); e != DiscBuildError::None) return e;
    Node* dir = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      Node* next = find_child(*dir, parts[i]);
      if (!next) {
        auto made = std::make_unique<Node>();
        made->name = parts[i];
        made->directory = true;
        made->parent = dir;
        // The raw pointer is taken before ownership moves into the parent's list.
        next = made.get();
        dir->children.push_back(std::move(made));
      } else if (!next->directory) {
        return DiscBuildError::NotADirectory;
      }
      dir = next;
    }
    if (Node* existing = find_child(*dir, parts.back())) {
      // Asking again for a directory that exists is harmless.
      if (leaf->directory && existing->directory) return DiscBuildError::None;
      // Files and directories share one set of names, so a file cannot take a directory's name or
      // the other way round.
      return DiscBuildError::DuplicateName;
    }
    leaf->name = parts.back();
    leaf->parent = dir;
    dir->children.push_back(std::move(leaf));
    return DiscBuildError::None;
  }

  // Both directory records and path tables take their order from here, so it has to run before
  // either is laid out.
  static void sort_tree(Node& n) {
    std::stable_sort(n.children.begin(), n.children.end(),
                     [](const auto& a, const auto& b) { return identifier_less(*a, *b); });
    for (auto& c : n.children)
      if (c->directory) sort_tree(*c);
  }

  // Counts sectors by the rule that a record may not cross a block boundary. With 2040 bytes used,
  // a 60-byte record starts a new sector. It has to match the placing in directory_bytes, whose
  // buffer has exactly this size.
  std::uint32_t directory_sectors(const Node& dir, bool xa) const {
    std::size_t sectors = 1;
    std::size_t used = 2 * record_length(1, xa);  // "." and ".."
    for (const auto& c : dir.children) {
      const std::size_t len = record_length(c->identifier().size(), xa);
      if (used + len > kBlock) {
        ++sectors;
        used = 0;
      }
      used += len;
    }
    return static_cast<std::uint32_t>(sectors);
  }

  // Assigns all addresses: path tables first, then all directories, then the files. Results go
  // both into p and into the nodes, so the nodes hold only the latest plan, and the lists in p
  // point into the tree.
  DiscBuildError make_plan(DiscImageFormat format, Plan& p) {
    sort_tree(root);
    p = Plan{};
    p.xa_fields = format == DiscImageFormat::BinCue;
    p.dirs.push_back(&root);
    // Goes through the tree breadth first, the list growing as it is read, hence the index instead
    // of iterators. With sorted children this gives path-table order: by level, then by parent's
    // number, then by name.
    for (std::size_t i = 0; i < p.dirs.size(); ++i) {
      // Directory numbers are 16 bits wide and start at 1, so 65535 directories is the limit.
      if (i >= 0xFFFF) return DiscBuildError::TooLarge;
      p.dirs[i]->number = static_cast<std::uint16_t>(i + 1);
      for (auto& c : p.dirs[i]->children)
        if (c->directory) p.dirs.push_back(c.get());
    }
    std::uint64_t pt_size = 0;
    for (const Node* d : p.dirs) {
      const std::size_t len = d == &root ? 1 : d->name.size();
      // Eight fixed bytes, the name and a pad byte if its length is odd: "DATA" and "ABC" both
      // take 12 bytes, the root 10. path_table_bytes advances by the same sum.
      pt_size += 8 + len + (len % 2);
    }
    p.path_table_size = static_cast<std::uint32_t>(pt_size);
    p.path_table_sectors = static_cast<std::uint32_t>((pt_size + kBlock - 1) / kBlock);

    // Leaves room for the little-endian and the big-endian table. With one sector each, the root
    // directory lies at sector 20.
    std::uint64_t next = kFirstPathTableLba + 2ull * p.path_table_sectors;
    for (Node* d : p.dirs) {
      d->lba = static_cast<std::uint32_t>(next);
      // A directory's size depends only on its children's names, so it can be fixed before the
      // files have addresses.
      d->sectors = directory_sectors(*d, p.xa_fields);
      d->data_length = d->sectors * std::uint32_t{kBlock};
      next += d->sectors;
    }
    for (const Node* d : p.dirs) {
      for (auto& c : d->children) {
        if (c->directory) continue;
        if (c->xa && format == DiscImageFormat::Iso) return DiscBuildError::XaFileInIso;
        // An XA sector counts as 2048 bytes even in Form 2, where it holds more user data.
        const std::uint64_t length = c->xa ? std::uint64_t{c->xa_count} * kBlock : c->contents.size();
        if (length > std::numeric_limits<std::uint32_t>::max()) return DiscBuildError::TooLarge;
        c->data_length = static_cast<std::uint32_t>(length);
        // Rounds up: 5000 bytes take 3 sectors. An empty file takes none and shares its address
        // with whatever comes next.
        c->sectors = c->xa ? c->xa_count : static_cast<std::uint32_t>((length + kBlock - 1) / kBlock);
        c->lba = static_cast<std::uint32_t>(next);
        next += c->sectors;
        p.files.push_back(c.get());
      }
    }
    // The sum is kept in 64 bits, so an image that is too large is caught here, even though some
    // node addresses may already have been truncated; the plan is then refused.
    if (next > std::numeric_limits<std::uint32_t>::max()) return DiscBuildError::TooLarge;
    p.total = static_cast<std::uint32_t>(next);
    return DiscBuildError::None;
  }

  std::string iso_path(const Node& n) const {
    if (&n == &root) return "/";
    std::vector<const Node*> chain;
    // Collects the nodes from leaf to root; the loop below reads them backwards to put the
    // outermost directory first.
    for (const Node* k = &n; k != &root; k = k->parent) chain.push_back(k);
    std::string p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      p += '/';
      p += (*it)->identifier();
    }
    return p;
  }

  // An XA file's attributes were worked out from its sectors when it was added; the others are
  // fixed by kind.
  static std::uint16_t xa_attributes(const Node& n) {
    if (n.directory) return kXaDirectory | kXaForm1 | kXaPermissions;
    if (!n.xa) return kXaForm1 | kXaPermissions;
    return n.xa_attributes;
  }

  // Writes one directory record at `at`, which must have room for the full record length. The node
  // must already be placed, since its address and length are copied here. The id is passed
  // separately because ".", ".." and the root use special one-byte ids.
  void put_record(std::uint8_t* at, const Node& n, std::string_view id, bool xa) const {
    const std::size_t len = record_length(id.size(), xa);
    std::fill_n(at, len, std::uint8_t{0});
    at[0] = static_cast<std::uint8_t>(len);
    namespace rec = iso9660::field;
    put_both32(at + rec::kExtentLe, n.lba);
    put_both32(at + rec::kDataLengthLe, n.data_length);
    const DiscDate& d = info.recorded;
    std::uint8_t* date = at + rec::kRecordedAt;
    // The year is a single byte counted from 1900: 2000 is stored as 100, and years outside 1900
    // to 2155 are clamped to the ends.
    date[0] = static_cast<std::uint8_t>(std::clamp(d.year - 1900, 0, 255));
    date[1] = static_cast<std::uint8_t>(d.month);
    date[2] = static_cast<std::uint8_t>(d.day);
    date[3] = static_cast<std::uint8_t>(d.hour);
    date[4] = static_cast<std::uint8_t>(d.minute);
    date[5] = static_cast<std::uint8_t>(d.second);
    at[rec::kFlags] = n.directory ? iso9660::kFlagDirectory : 0x00;
    put_both16(at + rec::kVolumeSequence, 1);
    at[rec::kNameLength] = static_cast<std::uint8_t>(id.size());
    std::copy(id.begin(), id.end(), at + rec::kName);
    if (xa) {
      // Counted from the record's end, so it is right for any name length. Bytes not set here stay
      // zero from the fill above.
      std::uint8_t* f = at + len - kXaFieldSize;
      write_be16(f + 4, xa_attributes(n));
      f[6] = 'X';
      f[7] = 'A';
      f[8] = n.xa ? n.xa_first_file : 0;
    }
  }

  std::vector<std::uint8_t> directory_bytes(const Plan& p, const Node& d) const {
    std::vector<std::uint8_t> out(std::size_t{d.sectors} * kBlock, 0);
    // The root has no parent node, so its ".." record points to itself.
    const Node& parent = &d == &root ? root : *d.parent;
    std::size_t pos = 0;
    auto place = [&](const Node& n, std::string_view id) {
      const std::size_t len = record_length(id.size(), p.xa_fields);
      // Moves to the next block if the record would cross a boundary: at 2040 a 60-byte record
      // goes to 2048, and the gap stays zero.
      if (pos % kBlock + len > kBlock) pos = (pos / kBlock + 1) * kBlock;
      put_record(out.data() + pos, n, id, p.xa_fields);
      pos += len;
    };
    // ISO 9660 names "." and ".." by the single bytes 0 and 1. The explicit length of 1 keeps the
    // zero byte from being taken as an empty string.
    const char self_id = 0, parent_id = 1;
    place(d, std::string_view(&self_id, 1));
    place(parent, std::string_view(&parent_id, 1));
    for (const auto& c : d.children) place(*c, c->identifier());
    return out;
  }

  // The root counts as its own parent, number 1. Parents come earlier in the breadth-first order,
  // so their numbers are always smaller than a child's.
  std::uint16_t parent_number(const Node& d) const { return &d == &root ? 1 : d.parent->number; }

  // Builds one of the two copies, which differ only in the byte order of address and parent
  // number. The buffer starts zeroed, which supplies the pad bytes and the root's one-byte name.
  std::vector<std::uint8_t> path_table_bytes(const Plan& p, bool big_endian) const {
    std::vector<std::uint8_t> out(std::size_t{p.path_table_sectors} * kBlock, 0);
    std::size_t pos = 0;
    for (const Node* d : p.dirs) {
      const bool is_root = d == &root;
      const std::size_t len = is_root ? 1 : d->name.size();
      std::uint8_t* r = out.data() + pos;
      r[0] = static_cast<std::uint8_t>(len);
      if (big_endian) {
        write_be32(r + 2, d->lba);
        write_be16(r + 6, parent_number(*d));
      } else {
        write_le32(r + 2, d->lba);
        write_le16(r + 6, parent_number(*d));
      }
      if (!is_root) std::copy(d->name.begin(), d->name.end(), r + 8);
      pos += 8 + len + (len % 2);
    }
    return out;
  }

  // Fills the primary volume descriptor at the offsets ISO 9660 fixes. It needs a finished plan
  // for the total size, the path tables and the root's place.
  std::vector<std::uint8_t> pvd_bytes(const Plan& p) const {
    std::vector<std::uint8_t> v(kBlock, 0);
    std::uint8_t* b = v.data();
    b[0] = 1;
    std::copy_n("CD001", 5, b + 1);
    b[6] = 1;
    put_padded(b + 8, 32, info.system_id);
    put_padded(b + 40, 32, info.volume_id);
    put_both32(b + iso9660::pvd::kVolumeSpaceSize, p.total);
    // A set of one volume, of which this is number 1, with 2048-byte logical blocks.
    put_both16(b + 120, 1);
    put_both16(b + 124, 1);
    put_both16(b + 128, static_cast<std::uint16_t>(kBlock));
    put_both32(b + 132, p.path_table_size);
    write_le32(b + 140, kFirstPathTableLba);
    // The big-endian table follows directly after the little-endian one, the order in which build
    // emits them.
    write_be32(b + 148, kFirstPathTableLba + p.path_table_sectors);
    const char root_id = 0;
    // The root record here is always 34 bytes: no system-use field.
    put_record(b + iso9660::pvd::kRootRecord, root, std::string_view(&root_id, 1), false);
    put_padded(b + 190, 128, "");
    put_padded(b + 318, 128, info.publisher_id);
    put_padded(b + 446, 128, "");
    put_padded(b + 574, 128, info.application_id);
    put_padded(b + 702, 37, "");
    put_padded(b + 739, 37, "");
    put_padded(b + 776, 37, "");
    put_long_date(b + 813, &info.recorded);
    put_long_date(b + 830, &info.recorded);
    // Expiration and effective dates are left unspecified; creation and modification both take the
    // recorded date.
    put_long_date(b + 847, nullptr);
    put_long_date(b + 864, nullptr);
    b[881] = 1;
    // Marks the volume as CD-ROM XA, in step with the XA fields in its directory records.
    if (p.xa_fields) std::copy_n("CD-XA001", 8, b + 1024);
    return v;
  }

  static std::vector<std::uint8_t> terminator_bytes() {
    std::vector<std::uint8_t> v(kBlock, 0);
    // Type 255 ends the list of volume descriptors.
    v[0] = 255;
    std::copy_n("CD001", 5, v.data() + 1);
    v[6] = 1;
    return v;
  }
};

namespace {

// Turns the image's 2048-byte blocks and XA sectors into output sectors, in LBA order.
class SectorEmitter {
 public:
  SectorEmitter(DiscImageFormat format, const DiscSectorSink& sink) : format_(format), sink_(sink) {}

  // Emits one 2048-byte block. An ISO image takes the block as it is and ignores the submode;
  // otherwise a full sector is built around it.
  bool form1(const std::uint8_t* data, std::uint8_t submode_bits) {
    if (format_ == DiscImageFormat::Iso) {
      return put(std::span<const std::uint8_t>(data, kBlock));
    }
    RawSector s;
    const XaSubheader sh{0, 0, submode_bits, 0};
    // Mode 2 sectors carry the four-byte subheader twice in a row.
    sh.store(s.bytes.data() + kSubheaderOffset);
    sh.store(s.bytes.data() + kSubheaderOffset + 4);
    std::copy_n(data, kBlock, s.user_data());
    // Comes last, since the checksums cover the subheader and data stored above. lba_ is still
    // this sector's own address, as put advances it only afterwards.
    finish_mode2_sector(s, lba_);
    return put(s.bytes);
  }

  // An extent of whole blocks; its last sector ends the record and the file.
  bool extent(const std::vector<std::uint8_t>& bytes) {
    // The size must be a multiple of 2048, since a remainder would not be emitted; the directory
    // and path-table buffers are made of whole blocks.
    const std::size_t n = bytes.size() / kBlock;
    for (std::size_t i = 0; i < n; ++i) {
      if (!form1(bytes.data() + i * kBlock, i + 1 == n ? kSubmodeLastData : kSubmodeData)) return false;
    }
    return true;
  }

  // The sector count must be the size rounded up, which keeps the subtraction below from going
  // under zero. A 5000-byte file ends with 904 bytes and 1144 zeros; an empty one emits nothing.
  bool file(const std::vector<std::uint8_t>& contents, std::uint32_t sectors) {
    std::vector<std::uint8_t> block(kBlock);
    for (std::uint32_t i = 0; i < sectors; ++i) {
      const std::size_t from = std::size_t{i} * kBlock;
      const std::size_t n = std::min(kBlock, contents.size() - from);
      std::fill(block.begin(), block.end(), std::uint8_t{0});
      std::copy_n(contents.begin() + static_cast<std::ptrdiff_t>(from), n, block.begin());
      if (!form1(block.data(), i + 1 == sectors ? kSubmodeLastData : kSubmodeData)) return false;
    }
    return true;
  }

  // False with `read_failed` set when the source fails.
  bool xa(XaSectorSource& sectors, std::uint32_t count, bool form2_edc, bool& read_failed) {
    // The assignment in the return sets the flag and yields false in one step. A refused sink also
    // returns false but leaves the flag alone, which lets build tell the two failures apart.
    if (!sectors.rewind()) return !(read_failed = true);
    RawSector s;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!sectors.next(s)) return !(read_failed = true);
      std::copy_n(s.bytes.begin() + kSubheaderOffset, 4, s.bytes.begin() + kSubheaderOffset + 4);
      // The address and checksums depend on the sector's final place, so those the source
      // delivered cannot be kept.
      finish_mode2_sector(s, lba_, form2_edc);
      if (!put(s.bytes)) return false;
    }
    return true;
  }

  std::uint32_t lba() const { return lba_; }

 private:
  bool put(std::span<const std::uint8_t> bytes) {
    ++lba_;
    return sink_(bytes);
  }

  DiscImageFormat format_;
  // Held by reference, so the sink has to outlive the emitter.
  const DiscSectorSink& sink_;
  std::uint32_t lba_ = 0;
};

DiscBuildError write_file(const std::string& path, const std::function<bool(std::FILE*)>& write_all) {
  return write_file_with(path, write_all) == WriteError::None ? DiscBuildError::None
                                                              : DiscBuildError::WriteFailed;
}

}  // namespace

DiscImageBuilder::DiscImageBuilder(DiscVolumeInfo info) : impl_(std::make_unique<Impl>()) {
  impl_->info = std::move(info);
  // The root keeps an empty name and a null parent; code that walks the tree compares against its
  // address instead.
  impl_->root.directory = true;
}
// Moving hands over the pointer and leaves the Impl where it is, so parent pointers to the root
// stay valid. A builder that was moved from has no Impl and can only be assigned to or destroyed.
DiscImageBuilder::DiscImageBuilder(DiscImageBuilder&&) noexcept = default;
DiscImageBuilder& DiscImageBuilder::operator=(DiscImageBuilder&&) noexcept = default;
DiscImageBuilder::~DiscImageBuilder() = default;

DiscBuildError DiscImageBuilder::add_directory(std::string_view path) {
  auto n = std::make_unique<Node>();
  n->directory = true;
  return impl_->add(path, std::move(n));
}

DiscBuildError DiscImageBuilder::add_file(std::string_view path, std::vector<std::uint8_t> contents) {
  if (contents.size() > std::numeric_limits<std::uint32_t>::max()) return DiscBuildError::TooLarge;
  auto n = std::make_unique<Node>();
  n->contents = std::move(contents);
  return impl_->add(path, std::move(n));
}

namespace {

// Sectors the builder holds.
class HeldXaSectors final : public XaSectorSource {
 public:
  explicit HeldXaSectors(std::vector<RawSector> sectors) : sectors_(std::move(sectors)) {}
  std::uint64_t count() const override { return sectors_.size(); }
  bool rewind() override {
    next_ = 0;
    return true;
  }
  bool next(RawSector& out) override {
    if (next_ >= sectors_.size()) return false;
    out = sectors_[next_++];
    return true;
  }

 private:
  std::vector<RawSector> sectors_;
  std::size_t next_ = 0;
};

}  // namespace

DiscBuildError DiscImageBuilder::add_xa_file(std::string_view path, std::vector<RawSector> sectors,
                                             bool form2_edc) {
  return add_xa_file(path, std::make_unique<HeldXaSectors>(std::move(sectors)), form2_edc);
}

// Reads the whole source once before adding it, so an unreadable sector shows up here. The source
// must not be null, and its sectors must be the same when build reads them again.
DiscBuildError DiscImageBuilder::add_xa_file(std::string_view path, std::unique_ptr<XaSectorSource> source,
                                             bool form2_edc) {
  if (source->count() == 0) return DiscBuildError::EmptyXaFile;
  // Keeps sectors x 2048 within the record's 32-bit length field: at most 2097151 sectors.
  if (source->count() > std::numeric_limits<std::uint32_t>::max() / kBlock) return DiscBuildError::TooLarge;
  auto n = std::make_unique<Node>();
  n->xa = true;
  n->xa_count = static_cast<std::uint32_t>(source->count());
  // The record's attributes: which forms the file holds, and its first file number.
  bool form1 = false, form2 = false;
  RawSector s;
  if (!source->rewind()) return DiscBuildError::ReadFailed;
  for (std::uint32_t i = 0; i < n->xa_count; ++i) {
    if (!source->next(s)) return DiscBuildError::ReadFailed;
    // The file number is the first byte of the subheader.
    if (i == 0) n->xa_first_file = s.bytes[kSubheaderOffset];
    (is_form2(s) ? form2 : form1) = true;
  }
  // The Form 2 bit is set whatever the sectors hold; a mix of both forms adds the interleaved bit,
  // giving 0x3555 instead of 0x1555.
  n->xa_attributes =
      static_cast<std::uint16_t>(kXaForm2 | kXaPermissions | (form1 && form2 ? kXaInterleaved : 0));
  n->xa_sectors = std::move(source);
  n->form2_edc = form2_edc;
  return impl_->add(path, std::move(n));
}

// The layout is written only after planning succeeds, so on an error the caller's copy is
// unchanged. Although const, this reorders the tree and overwrites the addresses in its nodes.
DiscBuildError DiscImageBuilder::plan(DiscImageFormat format, DiscLayout& layout) const {
  Impl::Plan p;
  if (auto e = impl_->make_plan(format, p); e != DiscBuildError::None) return e;
  layout = DiscLayout{};
  layout.total_sectors = p.total;
  layout.path_table_size = p.path_table_size;
  layout.l_path_table_lba = kFirstPathTableLba;
  layout.m_path_table_lba = kFirstPathTableLba + p.path_table_sectors;
  for (const auto* group : {&p.dirs, &p.files}) {
    for (const Node* n : *group)
      layout.extents.push_back(
          {impl_->iso_path(*n), n->lba, n->sectors, n->data_length, n->directory, n->xa});
  }
  return DiscBuildError::None;
}

// Plans afresh, so add calls made since an earlier plan are included. Each step runs only while ok
// holds, so the first failure stops all further output; sectors already sent are not taken back.
DiscBuildError DiscImageBuilder::build(DiscImageFormat format, const DiscSectorSink& sink) const {
  Impl::Plan p;
  if (auto e = impl_->make_plan(format, p); e != DiscBuildError::None) return e;
  SectorEmitter out(format, sink);
  const std::vector<std::uint8_t> zero(kBlock, 0);
  bool ok = true, read_failed = false;
  // The sectors before the volume descriptor are written as zeros.
  for (std::uint32_t i = 0; ok && i < kPvdLba; ++i) ok = out.form1(zero.data(), kSubmodeData);
  ok = ok && out.form1(impl_->pvd_bytes(p).data(), kSubmodeData | submode::kEndOfRecord);
  ok = ok && out.form1(Impl::terminator_bytes().data(), kSubmodeLastData);
  ok = ok && out.extent(impl_->path_table_bytes(p, false));
  ok = ok && out.extent(impl_->path_table_bytes(p, true));
  for (std::size_t i = 0; ok && i < p.dirs.size(); ++i)
    ok = out.extent(impl_->directory_bytes(p, *p.dirs[i]));
  for (std::size_t i = 0; ok && i < p.files.size(); ++i) {
    const Node& n = *p.files[i];
    ok = n.xa ? out.xa(*n.xa_sectors, n.xa_count, n.form2_edc, read_failed) : out.file(n.contents, n.sectors);
  }
  // Tested first, because a failed source also clears ok and would otherwise be reported as
  // WriteFailed.
  if (read_failed) return DiscBuildError::ReadFailed;
  return ok ? DiscBuildError::None : DiscBuildError::WriteFailed;
}

namespace {

DiscBuildError write_image(const DiscImageBuilder& builder, DiscImageFormat format, const std::string& path) {
  // write_file reduces any failure to WriteFailed, so the precise error from build is carried out
  // through this variable and takes precedence.
  DiscBuildError build_error = DiscBuildError::None;
  const auto e = write_file(path, [&](std::FILE* f) {
    build_error = builder.build(format, [f](std::span<const std::uint8_t> s) {
      return std::fwrite(s.data(), 1, s.size(), f) == s.size();
    });
    return build_error == DiscBuildError::None;
  });
  return build_error != DiscBuildError::None ? build_error : e;
}

}  // namespace

DiscBuildError DiscImageBuilder::write_bin_cue(const std::string& bin_path,
                                               const std::string& cue_path) const {
  const std::string bin_name = std::filesystem::path(bin_path).filename().string();
  // The name goes between quotes on one line of the CUE sheet, where a quote or line break would
  // end it early. A path ending in a separator has no file name and fails too, before anything is
  // written.
  if (bin_name.empty() || bin_name.find_first_of("\"\r\n") != std::string::npos)
    return DiscBuildError::BadPath;
  // The image comes first, so no CUE sheet is written for one that failed. If the sheet itself
  // fails, the finished BIN file remains.
  if (auto e = write_image(*this, DiscImageFormat::BinCue, bin_path); e != DiscBuildError::None) return e;
  const std::string cue = cue_sheet_text(bin_name);
  return write_file(cue_path,
                    [&](std::FILE* f) { return std::fwrite(cue.data(), 1, cue.size(), f) == cue.size(); });
}

DiscBuildError DiscImageBuilder::write_iso(const std::string& iso_path) const {
  return write_image(*this, DiscImageFormat::Iso, iso_path);
}

// Inserts the name unchanged, so the caller has to make sure it holds no quotes or line breaks, as
// write_bin_cue does.
std::string cue_sheet_text(std::string_view bin_file_name) {
  std::string s = "FILE \"";
  s += bin_file_name;
  s += "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  return s;
}

}  // namespace psx::authoring
