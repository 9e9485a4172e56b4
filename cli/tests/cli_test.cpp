// Drives the real psxmedia binary: authoring in every sector form, then info, frames and
// audio on what was made, and the error lines for bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "authoring/wav_file.h"
#include "cli/tests/psxmedia_runner.h"
#include "platform/image/bmp.h"

namespace {

using psx::cli::testing::Result;
using psx::testsupport::read_text;

// Runs psxmedia commands through the shell and judges them by exit status, printed text and the
// files they leave. Where a test needs a valid stream it first authors one, then feeds it to the
// commands under test, so the steps inside a test depend on their order and setup steps use ASSERT
// to stop early. State is shared only through the fixture's temporary folder: each run overwrites
// the captured output files there, but a Result holds their text, so earlier results stay usable.
// Expected statuses are 0 for success, 1 for input or output that cannot be used and 2 for a bad
// command line.
class Cli : public psx::cli::testing::PsxmediaTest {};

TEST_F(Cli, AuthoredMovieInEveryFormDecodes) {
  struct Case {
    const char* form;
    const char* form_text;
    const char* extra;
  } cases[] = {
      {"riff", "form: RIFF/CDXA", "--version 2"},
      {"raw2352", "form: raw 2352-byte sectors", "--version 3 --marking video"},
      {"raw2336", "form: raw 2336-byte sectors", "--size 200x120 --audio-after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string movie = path(std::string("m_") + c.form + ".str");
    // The extra options ride along with the sector forms, so MDEC version, marking, picture size
    // and audio placement vary without a test for every combination.
    Result a = run("author movie " + movie + " --form " + c.form + " --frames 12 " + c.extra);
    ASSERT_EQ(a.status, 0) << a.err;
    Result info = run("info " + movie);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(c.form_text), std::string::npos) << info.out;
    // Twelve frames ending in frame number 12 also pins the numbering to start at 1.
    EXPECT_NE(info.out.find("frames: 12 (last frame number 12)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("37800 Hz stereo, 4-bit ADPCM"), std::string::npos) << info.out;
    // A 4-bit stereo sector holds 4032 / 2 = 2016 samples per side, so 37800 Hz needs 18.75
    // sectors a second; at 150 sectors a second that is one in 8.
    EXPECT_NE(info.out.find("one every 8 sectors"), std::string::npos) << info.out;

    const std::string frames = path(std::string("frames_") + c.form);
    Result f = run("frames --format bmp " + movie + " " + frames);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("12 frames"), std::string::npos) << f.out;
    psx::platform::BmpPicture pic;
    // The last picture is opened, not the first: its name exists only if output files count from 1
    // and no frame was dropped on the way.
    ASSERT_EQ(psx::platform::read_bmp(frames + "/frame_0012.bmp", pic), psx::platform::BmpReadResult::Ok);
    // 200x120 is not a whole number of 16x16 macroblocks (12.5 by 7.5), so this case shows that
    // the padding needed for coding does not reach the output picture.
    if (std::string(c.form) == "raw2336") {
      EXPECT_EQ(pic.width, 200);
      EXPECT_EQ(pic.height, 120);
    } else {
      EXPECT_EQ(pic.width, 320);
      EXPECT_EQ(pic.height, 240);
    }
  }
  // Reuses the file the loop left behind for raw2352, the case authored with --version 3, so this
  // has to come after the loop.
  Result v3 = run("info " + path("m_raw2352.str"));
  EXPECT_NE(v3.out.find("MDEC versions: 3"), std::string::npos) << v3.out;
}

TEST_F(Cli, MultiChannelXaFile) {
  const std::string xa = path("four.xa");
  Result a = run("author xa " + xa + " --channels 4 --first-channel 0 --audio 18900 --mono --seconds 2");
  ASSERT_EQ(a.status, 0) << a.err;
  Result info = run("info " + xa);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("movies: none"), std::string::npos) << info.out;
  // Four channels counted from --first-channel 0 are 0 to 3; each must be reported separately.
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_NE(info.out.find("channel " + std::to_string(ch) + ", 18900 Hz mono, 4-bit ADPCM"),
              std::string::npos)
        << info.out;
  }
  // One 4-bit mono sector lasts 4032 / 18900 s, about 0.213 s, which is 32 sectors at 150 a
  // second. The four channels fit in between without changing each other's spacing.
  EXPECT_NE(info.out.find("one every 32 sectors"), std::string::npos) << info.out;

  // The file interleaves four channels, so the sample count checked below would come out too high
  // if sectors of another channel slipped in.
  Result audio = run("audio " + xa + " " + path("ch2.wav") + " --channel 2");
  ASSERT_EQ(audio.status, 0) << audio.err;
  psx::authoring::PcmAudio pcm;
  ASSERT_EQ(psx::authoring::read_wav(path("ch2.wav"), pcm), psx::authoring::WavError::None);
  EXPECT_EQ(pcm.sample_rate, 18900);
  EXPECT_EQ(pcm.channels, 1);
  // 2 s at 18900 Hz fill ceil(37800 / 4032) = 10 sectors of 4032 samples.
  EXPECT_EQ(pcm.frames(), 10u * 4032);
  EXPECT_NE(audio.out.find("channel 2"), std::string::npos) << audio.out;

  // Channel 9 is an acceptable number that this file lacks, hence status 1; the number 300 in the
  // bad input test is refused as an argument with status 2.
  Result missing = run("audio " + xa + " " + path("ch9.wav") + " --channel 9");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no audio sector of channel 9"), std::string::npos) << missing.err;
}

TEST_F(Cli, BadInputGivesOneErrorLine) {
  {
    // The unnamed stream closes at the end of its statement and riff at the end of the block, so
    // both files are fully written before a command reads them.
    std::ofstream(path("text.str")) << "not a stream at all\n";
    std::ofstream riff(path("short.str"), std::ios::binary);
    // Going through std::string writes all 100 zero bytes. The file is 104 bytes long: more than
    // the 44-byte header, but far less than one 2352-byte sector.
    riff << "RIFF" << std::string(100, '\0');
  }
  // A movie cut in the middle of its third frame, and random bytes from there on.
  ASSERT_EQ(run("author movie " + path("whole.str") + " --frames 4").status, 0);
  const std::string whole = read_text(path("whole.str"));
  // Keeps the header, 25 whole sectors and 700 bytes of the next, 59544 bytes in all, so the file
  // ends inside a sector.
  std::ofstream(path("cut.str"), std::ios::binary) << whole.substr(0, 44 + 2352 * 25 + 700);
  // Same 25 good sectors, followed by 20 sectors' worth of noise. The length stays a whole number
  // of sectors, so only the content is broken here, not the size.
  std::string garbage = whole.substr(0, 44 + 2352 * 25);
  // A fixed seed keeps the noise the same from run to run, so a failure can be repeated.
  std::srand(7);
  for (int i = 0; i < 2352 * 20; ++i) garbage.push_back(static_cast<char>(std::rand()));
  std::ofstream(path("garbage.str"), std::ios::binary) << garbage;

  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"info " + path("nothing.str"), 1, "No such file or directory"},
      {"info " + path("text.str"), 1, "not a CD-XA sector stream"},
      {"info " + path("short.str"), 1, "truncated"},
      {"frames " + path("text.str") + " " + path("out"), 1, "not a CD-XA sector stream"},
      {"audio " + path("short.str") + " " + path("x.wav"), 1, "truncated"},
      {"frobnicate", 2, "unknown command"},
      {"info", 2, "usage"},
      {"audio " + path("whole.str") + " " + path("x.wav") + " --channel 300", 2, "--channel"},
      {"author movie " + path("x.str") + " --size 700x100", 2, "at most 640x480"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exactly one newline means one line of error: neither silence nor a page of help after the
    // message.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Broken streams still decode what they hold, without a crash.
  for (const char* name : {"cut.str", "garbage.str"}) {
    // Only the status is checked, because a file cut inside a sector still opens but puts a
    // warning on stderr.
    Result r = run(std::string("frames ") + path(name) + " " + path(std::string("f_") + name));
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(run(std::string("info ") + path(name)).status, 0) << name;
  }
}

}  // namespace

namespace {

// Sector n of a stream file, without the 44-byte header of the RIFF form.
std::string sector_bytes(const std::string& file, std::size_t n) { return file.substr(44 + n * 2352, 2352); }

// Takes one movie onto a disc image and back. The disc path with backslashes is in single quotes
// because the shell runs the line and would otherwise swallow them.
TEST_F(Cli, DiscImagesAreBuiltListedAndReadRaw) {
  ASSERT_EQ(run("author movie " + path("open.str") + " --frames 20").status, 0);
  std::ofstream(path("readme.txt")) << "hello\n";
  Result built = run("author disc " + path("game.cue") + " --add /MOVIE/OPEN.STR=" + path("open.str") +
                     " --add /README.TXT=" + path("readme.txt"));
  ASSERT_EQ(built.status, 0) << built.err;

  Result ls = run("ls " + path("game.cue"));
  ASSERT_EQ(ls.status, 0) << ls.err;
  EXPECT_NE(ls.out.find("/MOVIE/OPEN.STR;1"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("XA (STR/XA)"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("/README.TXT;1"), std::string::npos) << ls.out;

  // Lower case and a drive prefix find the same file; info reads it raw from the disc.
  Result info = run("info --disc " + path("game.cue") + " 'D:\\movie\\open.str'");
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("frames: 20"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("37800 Hz stereo"), std::string::npos) << info.out;

  // Extracted sectors equal the movie's, but for the address each sector has on the disc.
  ASSERT_EQ(run("extract --disc " + path("game.cue") + " /MOVIE/OPEN.STR " + path("back.str")).status, 0);
  const std::string original = read_text(path("open.str")), back = read_text(path("back.str"));
  // Equal sizes show that the extracted file has the 44-byte RIFF header too, which sector_bytes
  // relies on when it skips that many bytes in both.
  ASSERT_EQ(original.size(), back.size());
  for (std::size_t n = 0; n < (original.size() - 44) / 2352; ++n) {
    std::string a = sector_bytes(original, n), b = sector_bytes(back, n);
    // Bytes 12 to 14 follow the 12 sync bytes and hold the sector's minute, second and frame. They
    // are blanked in both copies; byte 15, the mode, is still compared.
    a.replace(12, 3, 3, '\0');
    b.replace(12, 3, 3, '\0');
    ASSERT_EQ(a, b) << "sector " << n;
  }
  Result frames = run("frames --disc " + path("game.cue") + " /MOVIE/OPEN.STR " + path("f"));
  EXPECT_EQ(frames.status, 0) << frames.err;
  EXPECT_NE(frames.out.find("20 frames"), std::string::npos) << frames.out;

  // A well-formed sheet whose data file does not exist, so the failure comes from opening the
  // track and not from parsing.
  std::ofstream(path("broken.cue")) << "FILE \"missing.bin\" BINARY\n  TRACK 01 MODE2/2352\n";
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"info --disc " + path("game.cue") + " /MOVIE/NONE.STR", "no such file on the disc"},
      {"ls " + path("broken.cue"), "broken.cue"},
      {"ls " + path("nothing.cue"), "nothing.cue"},
      {"author disc " + path("x.img") + " --add /A.TXT=" + path("readme.txt"), ".cue (BIN/CUE) or .iso"},
      {"author disc " + path("y.cue") + " --add /../A.TXT=" + path("readme.txt"), "A.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = run(c.args);
    // All of these end with 1, even the unsupported image extension and the path that climbs out
    // of the root, which are given on the command line.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace

namespace {

// Every program's decoder, portable and fast, gives the reference picture up to the rounding
// its own arithmetic allows.
TEST_F(Cli, EachProgramsDecoderGivesThePicture) {
  ASSERT_EQ(run("author movie " + path("m.str") + " --frames 6 --size 256x144").status, 0);
  // Without --decoder the default decoder runs, and its pictures serve as the reference for the
  // others.
  ASSERT_EQ(run("frames --format bmp " + path("m.str") + " " + path("ref")).status, 0);
  psx::platform::BmpPicture reference;
  ASSERT_EQ(psx::platform::read_bmp(path("ref/frame_0005.bmp"), reference), psx::platform::BmpReadResult::Ok);
  for (const std::string decoder : {"reelix", "vidmora", "zorvel"}) {
    for (const std::string fast : {"", " --fast"}) {
      SCOPED_TRACE(decoder + fast);
      // Each combination gets its own folder, so a run that wrote nothing cannot pass on a picture
      // left by the one before.
      const std::string dir = path("f_" + decoder + (fast.empty() ? "" : "_fast"));
      Result r = run("frames --format bmp --decoder " + decoder + fast + " " + path("m.str") + " " + dir);
      ASSERT_EQ(r.status, 0) << r.err;
      psx::platform::BmpPicture pic;
      ASSERT_EQ(psx::platform::read_bmp(dir + "/frame_0005.bmp", pic), psx::platform::BmpReadResult::Ok);
      // The sizes must match before the loop below, which indexes the reference with positions
      // taken from the other picture.
      ASSERT_EQ(pic.width, reference.width);
      ASSERT_EQ(pic.height, reference.height);
      double diff = 0;
      for (std::size_t i = 0; i < pic.bgr.size(); ++i) diff += std::abs(pic.bgr[i] - reference.bgr[i]);
      // The limit is on the mean difference per colour byte: scattered rounding passes, while a
      // shifted, blank or wrongly coloured picture would normally go well over 3.
      EXPECT_LT(diff / double(pic.bgr.size()), 3.0);
    }
  }
  EXPECT_EQ(run("frames --decoder other " + path("m.str") + " " + path("x")).status, 2);
}

// An output that is an input (by name, through a link, or a file behind a CUE sheet) is
// refused before anything is written, --overwrite or not.
TEST_F(Cli, NoCommandWritesOverItsInput) {
  ASSERT_EQ(run("author movie " + path("m.str") + " --frames 4 --size 64x48").status, 0);
  ASSERT_EQ(run("author disc " + path("d.cue") + " --add /M/M.STR=" + path("m.str")).status, 0);
  std::filesystem::create_symlink(path("m.str"), path("link.str"));
  // Contents are taken before any command runs, to be compared once all have been refused.
  const std::string movie = read_text(path("m.str")), bin = read_text(path("d.bin"));
  const std::string m = path("m.str");
  for (const std::string& args :
       {"convert " + m + " " + m + " --overwrite", "convert " + m + " " + path("link.str") + " --overwrite",
        "audio -y " + m + " " + m, "audio -y --decoder zorvel " + m + " " + m, "still -y " + m + " " + m,
        "export -y " + m + " " + path("link.str"),
        "extract -y --disc " + path("d.cue") + " /M/M.STR " + path("d.bin")}) {
    SCOPED_TRACE(args);
    const Result r = run(args);
    // The overwrite switches only give leave to replace an existing output; they must not lift
    // this refusal.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is one of the inputs"), std::string::npos) << r.err;
  }
  // The message alone is not enough: a command that truncated its output first and complained
  // afterwards would be caught here.
  EXPECT_EQ(read_text(path("m.str")), movie);
  EXPECT_EQ(read_text(path("d.bin")), bin);
}

// A FIFO or an endless device as the input: every reader refuses it at once instead of
// waiting for a writer or reading forever.
TEST_F(Cli, InputsThatNeverEndAreRefused) {
  const std::string fifo = path("pipe.str"), zero = "/dev/zero";
  // Nothing ever opens the writing end, so a command that simply opened this FIFO for reading
  // would block, and the test with it, since run waits for the child without a time limit.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Command {
    const char* name;
    bool output;
  };
  // The flag tells which commands need an output path; without one they would stop at the command
  // line and never look at the input.
  const Command commands[] = {{"info", false},
                              {"frames", true},
                              {"frames --decoder zorvel", true},
                              {"audio", true},
                              {"channels", false},
                              {"xaplay", false},
                              {"index", false},
                              {"convert", true},
                              {"play --mute", false},
                              {"play --engine zorvel --mute", false},
                              {"still", true},
                              {"export", true}};
  const std::string out = path("out");
  for (const std::string* input : {&fifo, &zero}) {
    for (const Command& c : commands) {
      std::ostringstream line;
      line << c.name << ' ' << *input;
      if (c.output) line << ' ' << out;
      const std::string args = line.str();
      SCOPED_TRACE(args);
      EXPECT_EQ(run(args).status, 1);
    }
  }
}

// The FFmpeg module loads only for a compressed output. A psxmedia that cannot find it (a
// copy away from it here) refuses those outputs, saying what is missing.
TEST_F(Cli, TheFfmpegModuleLoadsOnlyForCompressedOutputs) {
  const std::string movie = path("movie.str");
  ASSERT_EQ(run("author movie " + movie + " --seconds 1").status, 0);
  // LD_DEBUG=files makes the dynamic loader report on stderr the libraries it loads, so r.err
  // shows what was pulled in. The assignment works as a prefix because the shell runs the line.
  const std::string traced = std::string("LD_DEBUG=files ") + PSXMEDIA_PATH;
  const auto loads = [](const Result& r, const char* library) {
    return r.err.find(library) != std::string::npos;
  };
  // The raw.avi made here is needed again at the end of the test for comparison.
  for (const std::string& args :
       {std::string("help"), "info " + movie, "convert " + movie + " " + path("raw.avi")}) {
    SCOPED_TRACE(args);
    const Result r = run_program(traced, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(loads(r, "libavcodec"));
    EXPECT_FALSE(loads(r, "libpsx_avcodec"));
  }
#if PSX_AVCODEC_MODULE
  const Result compressed =
      run_program(traced, "convert " + movie + " " + path("ffv1.avi") + " --codec ffv1");
  EXPECT_EQ(compressed.status, 0);
  // Both names are checked: the module itself and the FFmpeg library it brings in.
  EXPECT_TRUE(loads(compressed, "libpsx_avcodec.so"));
  EXPECT_TRUE(loads(compressed, "libavcodec"));
  const std::filesystem::path away = path("away/psxmedia");
  std::filesystem::create_directories(away.parent_path());
  // Only the program is copied, not the module, so the copy finds none beside it. The folder has
  // to exist first, as copy_file does not create it.
  std::filesystem::copy_file(PSXMEDIA_PATH, away);
  const std::string lacking = away.string();
  const std::string refusal = "--codec/--format: the FFmpeg libraries cannot be loaded (libpsx_avcodec.so";
#else
  const std::string lacking = PSXMEDIA_PATH;
  const std::string refusal = "--codec/--format: this psxmedia was built without the FFmpeg libraries";
#endif
  // Three ways to ask for compression: the .mkv extension, a codec named for an .avi, and an
  // export to .mp4.
  for (const std::string& args : {"convert " + movie + " " + path("out.mkv"),
                                  "convert " + movie + " " + path("out.avi") + " --codec mjpeg",
                                  "export " + movie + " " + path("out.mp4")}) {
    SCOPED_TRACE(args);
    const Result r = run_program(lacking, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
#if PSX_AVCODEC_MODULE
    // ...and why, in the loader's words.
    EXPECT_NE(r.err.find("are missing): libpsx_avcodec.so: cannot open shared object file"),
              std::string::npos)
        << r.err;
#endif
  }
  const Result raw = run_program(lacking, "convert " + movie + " " + path("away.avi"));
  EXPECT_EQ(raw.status, 0) << raw.err;
  // Byte for byte the same file as before, so lacking the module changes nothing about
  // uncompressed output.
  EXPECT_EQ(read_text(path("away.avi")), read_text(path("raw.avi")));
}

}  // namespace
