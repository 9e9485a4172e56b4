// Writes the seed inputs of every fuzz target into <folder>/<target>/, made with the
// authoring toolkit so that each reader starts from well-formed data of its own kind.
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "authoring/disc/iso9660_builder.h"
#include "authoring/mdec_encoder.h"
#include "authoring/movie_author.h"
#include "authoring/stream_writer.h"
#include "authoring/test_signals.h"
#include "authoring/tim/tim_writer.h"
#include "fuzz/fuzz_support.h"
#include "platform/image/bmp.h"
#include "platform/settings/user_store.h"
#include "vidmora/core/analysis.h"
#include "vidmora/core/analysis_cache.h"
#include "vidmora/core/movie_input.h"
#include "zorvel/core/sif_file.h"

namespace {

using namespace psx;
using fuzz::Bytes;
namespace fs = std::filesystem;

fs::path g_root;
bool g_failed = false;

// Records the failure and lets the run go on, so that one bad seed does not stop the others; main
// turns the flag into exit code 1. A function that cannot continue has to return by itself after
// the call.
void fail(const std::string& what) {
  std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
  g_failed = true;
}

// The spans do not own their bytes. Temporaries such as Bytes{0x3F} last until the end of the full
// expression around the call, which is long enough for the copy made here.
Bytes join(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A file that cannot be opened gives an empty result and no error, so callers check the step that
// wrote it.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The target's name is the folder under g_root, which must be set before the first call. An older
// seed of the same name is replaced.
void seed(const std::string& target, const std::string& name, std::span<const std::uint8_t> bytes) {
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + (folder / name).string());
}

Bytes sector_bytes(std::span<const RawSector> sectors) {
  Bytes out;
  for (const RawSector& s : sectors) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

void movie_seeds(const std::vector<RawSector>& movie) {
  // The first dozen sectors hold whole frames and sound; more only slows the fuzzer.
  const std::span<const RawSector> head(movie.data(), std::min<std::size_t>(movie.size(), 12));
  const std::pair<SectorForm, const char*> forms[] = {{SectorForm::Riff, "riff.str"},
                                                      {SectorForm::Raw2352, "raw2352.bin"},
                                                      {SectorForm::Raw2336, "raw2336.bin"}};
  // The same sectors go out in three forms. write_sector_file takes a path and writes the file
  // itself, so these seeds bypass seed() and their folder has to be made here.
  for (const auto& [form, name] : forms) {
    const fs::path path = g_root / "sector_file" / name;
    fs::create_directories(path.parent_path());
    if (authoring::write_sector_file(path.string(), head, form) != authoring::WriteError::None)
      fail(std::string("movie ") + name);
  }
  const Bytes raw = sector_bytes(head);
  seed("frame_assembly", "movie", join({Bytes{0x3F}, raw}));
  seed("frame_assembly", "small_buffer", join({Bytes{0x00}, raw}));
}

void mdec_seeds() {
  const fuzz::PictureSize size{48, 32};
  // 48 by 32 becomes 2F 00 1F 00: each number less one, low byte first. The targets below read it
  // after their own flag bytes, and mdec_reference, which has none, reads it first.
  const Bytes prefix = fuzz::encode_picture_size(size);
  for (int version : {2, 3}) {
    const Bytes frame = authoring::encode_mdec_picture(authoring::test_picture(48, 32, 1), 6, version);
    if (frame.empty()) fail("mdec frame");
    const std::string name = "v" + std::to_string(version);
    seed("mdec_reference", name, join({prefix, frame}));
    seed("reelix_pipeline", name, join({Bytes{0x00}, prefix, frame}));
    // 0x07 sets fine, packed and mmx. Bit 3 stays clear, or the first six bytes of the frame would
    // be taken as picture settings.
    seed("reelix_pipeline", name + "_fine_packed_mmx", join({Bytes{0x07}, prefix, frame}));
    // The second byte is the gamma value, to which the target adds 1, so 99 gives 100.
    seed("vidmora_decoder", name, join({Bytes{0x00, 99}, prefix, frame}));
    seed("vidmora_decoder", name + "_mmx", join({Bytes{0x01, 99}, prefix, frame}));
    seed("zorvel_decoder", name, join({Bytes{0x00}, prefix, frame}));
    // Bit 0 picks the Mmx decoder and bit 1 the line doubling.
    seed("zorvel_decoder", name + "_mmx_doubled", join({Bytes{0x03}, prefix, frame}));
  }
}

void audio_seeds() {
  for (bool stereo : {true, false}) {
    authoring::InterleaveOptions options;
    options.audio_format = {.sample_rate = stereo ? 37800 : 18900, .stereo = stereo};
    const std::vector<authoring::PcmAudio> tone = {
        authoring::test_tone(options.audio_format.sample_rate, stereo ? 2 : 1, 8000)};
    const std::array<std::uint8_t, 1> channels = {1};
    const auto stream = authoring::author_xa(options, channels, tone);
    if (!stream.ok()) fail("xa stream");
    std::vector<RawSector> audio;
    // Byte 18 of a raw sector is the submode, after 12 bytes of sync, 4 of header, and the file
    // and channel numbers; 0x04 is its audio bit. The first three audio sectors are kept.
    for (const RawSector& s : stream.sectors)
      if (audio.size() < 3 && (s.bytes[18] & 0x04)) audio.push_back(s);
    const Bytes raw = sector_bytes(audio);
    // Bit 0 means stereo to both audio targets. The other bits stay 0, which in xa_adpcm picks the
    // reference stereo decoder.
    const std::uint8_t flags = stereo ? 1 : 0;
    seed("xa_adpcm", stereo ? "stereo" : "mono", join({Bytes{flags}, raw}));
    seed("xa_adpcm_zorvel", stereo ? "stereo" : "mono", join({Bytes{flags}, raw}));
  }
}

void picture_tool_seeds() {
  authoring::TimPicture high;
  const std::vector<std::uint16_t> colours = {0x801F, 0x03E0, 0x7C00, 0x7FFF, 1, 2, 3, 4, 5, 6, 7, 8};
  high.image = authoring::tim_image_from_colours(4, 3, colours);
  authoring::TimPicture deep;
  deep.mode = authoring::TimMode::bpp24;
  const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  deep.image = authoring::tim_image_from_rgb(3, 2, rgb);
  // The same 4 by 3 picture as above, with a four-entry colour table added.
  authoring::TimPicture with_clut = high;
  with_clut.clut = authoring::TimClut{.width = 4, .height = 1, .colours = {1, 2, 3, 4}};
  for (const auto& [name, picture] : {std::pair{"16bit", high}, {"24bit", deep}, {"clut", with_clut}}) {
    Bytes tim;
    if (authoring::encode_tim(picture, tim) != authoring::TimWriteError::none) fail("tim");
    seed("tim", name, tim);
    seed("glimvex", std::string("tim_") + name, join({Bytes{1}, tim}));
  }
  Bytes exe = text("PS-X EXE");
  // The resize has to come before the two writes, since 112 and 113 lie far beyond the 8 bytes of
  // the text.
  exe.resize(128, 0);
  exe[112] = ' ';
  exe[113] = 'J';
  seed("glimvex", "exe", join({Bytes{0}, exe}));
  seed("glimvex", "seq", Bytes{0, 'p', 'Q', 'E', 'S', 1, 0, 0, 0});
  seed("glimvex", "vab",
       Bytes{0, 'p', 'B', 'A', 'V', 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 9, 0});
  seed("glimvex", "str_by_name", Bytes{4, 0x60, 0x01, 0x01, 0x80});

  Bytes ramp;
  // 32 by 8 values of 16 bits, low byte first: 34 12, 35 12 and so on to 33 13, 512 bytes in all.
  for (int i = 0; i < 32 * 8; ++i) {
    const auto v = static_cast<std::uint16_t>(0x1234 + i);
    ramp.push_back(static_cast<std::uint8_t>(v));
    ramp.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  seed("raw_picture", "detect_all", join({Bytes{0, 0, 0}, ramp}));
  // 0x05 sets bits 0 and 2. The number 32 becomes -w=32, and with bit 3 clear the depth is -d=16,
  // which fits the 32 values to a row of the ramp.
  seed("raw_picture", "width_and_depth", join({Bytes{0x05, 32, 0}, ramp}));
  // 0x25 adds bit 5, so the one number serves twice, as -w=32 and as -o=32.
  seed("raw_picture", "offset", join({Bytes{0x25, 32, 0}, ramp}));
}

void text_seeds() {
  seed("cue_sheet", "one_track", text(authoring::cue_sheet_text("disc.bin")));
  seed(
      "cue_sheet", "tracks",
      text(
          "REM a disc\r\nFILE \"data.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
          "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 00 10:00:00\r\n    INDEX 01 10:02:00\r\n"
          "FILE \"more.bin\" BINARY\r\n  TRACK 03 MODE1/2048\r\n    INDEX 01 00:00:00\r\n    POSTGAP 00:01:00\r\n"));
  seed(
      "ini", "settings",
      text(
          "Reelix\nWidth\n640\n[Reelix]\r\nWidth=320\r\n; note\r\nName = \"quoted\" \r\n[FileData]\r\nA=1\r\n"));
  // The seed above leads with a section and a key that its text holds; here the text has no
  // section called Zorvel.
  seed("ini", "new_section", text("Zorvel\nVZoom\n1\n[Other]\nx=y\n"));

  const fs::path folder = fuzz::scratch_dir() + "/store";
  platform::UserStore store(folder);
  const std::array<std::uint8_t, 3> blob = {0x00, 0xFF, 0x10};
  // The key paths use both kinds of slash. The chain stops at the first write that fails, leaving
  // the later values out of the store.
  if (store.write_dword("Software\\Vidmora", "Gamma", 120) != platform::StoreResult::Ok ||
      store.write_string("Software\\Vidmora", "Folder", "/tmp/out") != platform::StoreResult::Ok ||
      store.write_binary("Software/Vidmora/Codec", "State", blob) != platform::StoreResult::Ok)
    fail("user store");
  // Read after all three writes, so both seeds carry the same store and differ in the key path and
  // value name ahead of it.
  const Bytes file = read_file(folder / std::string(platform::UserStore::kFileName));
  seed("user_store", "dword", join({text("Software\\Vidmora\nGamma\n"), file}));
  seed("user_store", "binary", join({text("Software/Vidmora/Codec\nState\n"), file}));
}

// The cache is made from the same sectors, RIFF form and Normal mode as the movie that the krz
// target opens. Change one side and the other has to follow, or the seed describes a different
// movie.
void index_seeds(const std::vector<RawSector>& movie) {
  const std::string path = fuzz::scratch_dir() + "/movie.str";
  if (authoring::write_sector_file(path, movie, SectorForm::Riff) != authoring::WriteError::None)
    fail("movie");
  vidmora::MovieInput input;
  vidmora::MovieAnalysis analysis;
  const std::atomic<bool> cancel{false};
  // Each step needs the result of the one before it, and the chain stops at the first that fails.
  if (input.open_source(path, vidmora::ConvertMode::Normal) != 1 ||
      vidmora::analyze_movie(input, cancel, {}, analysis) != vidmora::AnalysisOutcome::Done ||
      !vidmora::write_cache(fuzz::scratch_dir() + "/movie.krz", input, analysis))
    fail("krz");
  seed("krz", "movie.krz", read_file(fuzz::scratch_dir() + "/movie.krz"));

  zorvel::FrameIndex index;
  for (std::uint32_t sector : {0u, 10u, 20u}) index.add_frame(sector);
  index.audio_sectors = 4;
  if (!zorvel::write_sif(fuzz::scratch_dir() + "/movie.SIF", index)) fail("sif");
  seed("sif", "three_frames", read_file(fuzz::scratch_dir() + "/movie.SIF"));
}

void bmp_seeds() {
  const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  // Three pixels of 3 bytes make a stride of 9 with no padding, and two such rows use up the 18
  // bytes.
  const platform::PictureView view{.bytes = bgr,
                                   .width = 3,
                                   .height = 2,
                                   .stride = 9,
                                   .layout = platform::PixelLayout::Bgr24,
                                   .order = platform::RowOrder::TopDown};
  Bytes file;
  if (platform::encode_bmp24(view, file) != platform::BmpWriteResult::Ok) fail("bmp");
  seed("bmp", "3x2", file);
}

// A disc with a folder and two files: its descriptor, then its root directory as sectors
// 0 and 1 of the input, the walk over the root's extent.
void iso9660_seeds() {
  authoring::DiscImageBuilder builder;
  builder.add_file("/SYSTEM.CNF;1", text("BOOT = cdrom:\\MAIN.EXE;1\n"));
  // 5000 bytes need three sectors of 2048, so this file spans more than one.
  builder.add_file("/MOVIE/OPEN.STR;1", Bytes(5000, 7));
  std::vector<Bytes> image;
  builder.build(authoring::DiscImageFormat::Iso, [&](std::span<const std::uint8_t> s) {
    image.emplace_back(s.begin(), s.end());
    return true;
  });
  authoring::DiscLayout layout;
  // The size is tested first because image[16] is read below: ISO 9660 volume descriptors start at
  // sector 16.
  if (image.size() < 18 ||
      builder.plan(authoring::DiscImageFormat::Iso, layout) != authoring::DiscBuildError::None)
    return fail("iso9660");
  const authoring::DiscExtent* root = layout.find("/");
  if (!root || root->lba >= image.size()) return fail("iso9660 root");
  // The two lead bytes are the walk's first sector and its count, so it covers sector 1, the root
  // directory. Sector 0 is the descriptor that gives the root record.
  seed("iso9660", "descriptor_and_root", join({Bytes{1, 1}, image[16], image[root->lba]}));
  // Here the folder itself is sector 0, so the walk starts at 0. If the layout has no such folder,
  // the seed is left out without counting as a failure.
  if (const authoring::DiscExtent* movie = layout.find("/MOVIE"); movie && movie->lba < image.size())
    seed("iso9660", "folder", join({Bytes{0, 1}, image[movie->lba]}));
}

// INQUIRY, TEST UNIT READY, READ CAPACITY, MODE SELECT to 2352, READ(10), READ CD and
// REQUEST SENSE, as the bridge sends them.
void emulated_drive_seeds() {
  // A command is stored as its shape byte, the CDB, the transfer length with its low byte first,
  // and then the data to send, if there is some. A length of 2 * 2352 = 4704 becomes 60 12.
  const auto command = [](std::uint8_t shape, Bytes cdb, std::uint16_t length, Bytes out = {}) {
    Bytes b{shape};
    b.insert(b.end(), cdb.begin(), cdb.end());
    b.push_back(static_cast<std::uint8_t>(length));
    b.push_back(static_cast<std::uint8_t>(length >> 8));
    b.insert(b.end(), out.begin(), out.end());
    return b;
  };
  // The low bits 0, 1 and 2 go with CDBs of 6, 10 and 12 bytes, and 1 << 2 goes with data coming
  // in; in6 is 0 + 4 + 144 = 148.
  const std::uint8_t in6 = 0 | (1 << 2) | (18 << 3), in10 = 1 | (1 << 2) | (18 << 3),
                     in12 = 2 | (1 << 2) | (18 << 3);
  const std::uint8_t none6 = 0 | (18 << 3), out6 = 0 | (2 << 2) | (18 << 3);
  // MODE SELECT has to come before READ(10): its data ends in 0x0930 = 2352, the block length that
  // the read's 2 * 2352 bytes for two blocks count on.
  seed("emulated_drive", "session",
       join({Bytes{0}, command(in6, {0x12, 0, 0, 0, 36, 0}, 36), command(none6, {0x00, 0, 0, 0, 0, 0}, 0),
             command(in10, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8),
             command(out6, {0x15, 0x10, 0, 0, 12, 0}, 12, {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30}),
             command(in10, {0x28, 0, 0, 0, 0, 16, 0, 0, 2, 0}, 2 * 2352),
             command(in12, {0xBE, 0, 0, 0, 0, 20, 0, 0, 1, 0xF8, 0, 0}, 2352),
             command(in6, {0x03, 0, 0, 0, 18, 0}, 18)}));
  // REQUEST SENSE directly follows TEST UNIT READY because sense data tells about the command
  // before it.
  seed("emulated_drive", "no_disc",
       join({Bytes{0x02}, command(none6, {0x00, 0, 0, 0, 0, 0}, 0),
             command(in6, {0x03, 0, 0, 0, 18, 0}, 18)}));
}

// The head of the movie as a RIFF file, for both movie inputs.
void movie_input_seeds(const std::vector<RawSector>& movie) {
  const std::string path = fuzz::scratch_dir() + "/head.str";
  const std::span<const RawSector> head(movie.data(), std::min<std::size_t>(movie.size(), 40));
  if (authoring::write_sector_file(path, head, SectorForm::Riff) != authoring::WriteError::None)
    return fail("movie head");
  const Bytes riff = read_file(path);
  seed("vidmora_movie_input", "normal", join({Bytes{0}, riff}));
  seed("vidmora_movie_input", "ff7", join({Bytes{1}, riff}));
  // 0x30 leaves bits 0 to 2 clear, so the file is named movie.str and no start or end bytes
  // follow; its upper half makes the later seek go to 3.
  seed("reelix_movie_source", "riff", join({Bytes{0x30}, riff}));
  // 0x26 sets bits 1 and 2, so the next two bytes are read as start 2 and end 30, and the seek
  // goes to 2.
  seed("reelix_movie_source", "riff_bounded", join({Bytes{0x26, 2, 30}, riff}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  // Set before the seed functions run, since they build their paths from it.
  g_root = argv[1];
  const std::vector<RawSector> movie = fuzz::reference_movie();
  movie_seeds(movie);
  mdec_seeds();
  audio_seeds();
  picture_tool_seeds();
  text_seeds();
  index_seeds(movie);
  bmp_seeds();
  iso9660_seeds();
  emulated_drive_seeds();
  movie_input_seeds(movie);
  // 1 tells that at least one seed failed, though the others may have been written; 2 is kept for
  // wrong usage.
  return g_failed ? 1 : 0;
}
