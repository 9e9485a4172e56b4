// Every command on every sector form and on a disc, every command on bad input, the
// overwrite rule, stopping the players by signal, help texts and standard output.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/psxmedia_runner.h"
#include "platform/image/bmp.h"

namespace {

using psx::cli::testing::Result;
using psx::testsupport::read_text;

// Runs the psxmedia commands over shared inputs and compares status, stdout, stderr and written
// files with tables of expected results. Most tests hold command templates in which IN and OUT are
// replaced by paths just before run(). The fixture's two helpers belong together: make_movies()
// must have run before input() names one of its files. Tests that need a live process, to send it
// a signal or a key, start the program themselves with fork or forkpty, since run() only returns a
// finished result.
class Commands : public psx::cli::testing::PsxmediaTest {
 protected:
  // m.riff, m.2352, m.2336 and /MOVIE/DEEP/LONGNAME1.STR on d.cue: the same one-second movie.
  void make_movies() {
    // An ASSERT in a helper leaves only the helper, not the test that called it, and it needs a
    // void return type. The disc is built last because it takes m.riff, one of the files made by
    // this loop.
    for (const char* form : {"riff", "raw2352", "raw2336"})
      ASSERT_EQ(run(std::string("author movie ") + path(std::string("m.") + form) + " --form " + form +
                    " --pattern --tone --seconds 1 --size 64x48 --fps 15")
                    .status,
                0);
    ASSERT_EQ(
        run("author disc " + path("d.cue") + " --add /MOVIE/DEEP/LONGNAME1.STR=" + path("m.riff")).status, 0);
  }
  // For "disc" this gives an option, its value and the path, so it fits wherever a single file
  // name would. The quotes are needed because an unquoted semicolon ends a command in a shell.
  std::string input(const std::string& form) {
    return form == "disc" ? "--disc " + path("d.cue") + " '/MOVIE/DEEP/LONGNAME1.STR;1'" : path("m." + form);
  }
};

// Counts line ends and not pieces of text: "a\nb" gives 1, and a message with no final newline
// gives 0.
std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(Commands, EveryCommandTakesEverySectorFormAndDiscs) {
  make_movies();
  // One expected text serves all four inputs, so a form that changes the result fails. The counts
  // belong to the command: from the same 15-frame movie the zorvel runs report 14 and convert
  // reports 16. An empty text is found at position 0, which leaves "frames -q" checked by its
  // status alone.
  struct Case {
    std::string command;  // IN stands for the input, OUT for a fresh output name
    std::string says;     // on stdout
  } cases[] = {
      {"info IN", "frames: 15"},
      {"info --json IN", "\"frames\": 15"},
      {"frames -q IN OUT", ""},
      {"frames --decoder zorvel IN OUT", "14 frames (64x48)"},
      {"frames --decoder vidmora IN OUT", "15 frames (64x48)"},
      {"audio IN OUT.wav", "37800 Hz stereo"},
      {"audio --decoder zorvel IN OUT.wav", "audio sectors by Zorvel's decoder"},
      {"channels IN", "channels: 1\ninterleave: 8\n"},
      {"xaplay --mute IN", "audio sectors played"},
      {"play --mute -q IN", "1 movie(s) played"},
      {"play --engine zorvel --mute IN", "14 frames shown"},
      {"scan --ini " + path("r.ini") + " IN", "movie 1: sectors 1 to 150"},
      {"export IN OUT.avi", "15 frames, 64x48"},
      {"still --frame 3 IN OUT.png", "frame 3 of"},
      {"index IN", "frames: 15"},
      {"convert IN OUT.avi", "16 frames, 64x48 at 15 fps"},
  };
  // Counts across both loops, so no output name comes up twice and the overwrite rule can't
  // interfere. The first command with an output gets out1 to out4, the next one starts at out5.
  int n = 0;
  for (const auto& c : cases) {
    for (const std::string form : {"riff", "raw2352", "raw2336", "disc"}) {
      std::string args = c.command;
      // Each template must contain IN, because replace throws when find returns npos. OUT is
      // optional and is tested for. Only its three letters are replaced, so "OUT.wav" keeps its
      // ending.
      args.replace(args.find("IN"), 2, input(form));
      if (const auto out = args.find("OUT"); out != std::string::npos)
        args.replace(out, 3, path("out" + std::to_string(++n)));
      SCOPED_TRACE(args);
      const Result r = run(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
  }
}

TEST_F(Commands, BadInputIsOneLineWithTheReason) {
  std::filesystem::create_directories(path("folder"));
  std::ofstream(path("text.str")) << "a line of text where a movie should be, sixty-two bytes long.\n";
  // Opening the stream is enough to create a file of zero bytes.
  std::ofstream(path("empty.str"));
  // 4 + 996 = 1000 bytes, which is less than one 2352-byte sector even before a header is taken
  // off.
  std::ofstream(path("short.str"), std::ios::binary) << "RIFF" << std::string(996, '\0');
  struct Bad {
    std::string file;
    std::string reason;
  } bad[] = {
      {"missing.str", "No such file or directory"},        {"folder", "Is a directory"},
      {"text.str", "not a CD-XA sector stream"},           {"empty.str", "the file is empty"},
      {"short.str", "truncated: shorter than one sector"},
  };
  // These 13 templates are run against the five bad files, 65 runs in all. A new reading command
  // should be added here to be held to the same error form.
  const std::string commands[] = {"info IN",
                                  "frames IN OUT",
                                  "frames --decoder zorvel IN OUT",
                                  "audio IN OUT",
                                  "channels IN",
                                  "xaplay --mute IN",
                                  "play --mute IN",
                                  "play --engine zorvel --mute IN",
                                  "scan IN",
                                  "export IN OUT",
                                  "still IN OUT",
                                  "index IN",
                                  "convert IN OUT"};
  for (const auto& command : commands) {
    for (const auto& b : bad) {
      std::string args = command;
      args.replace(args.find("IN"), 2, path(b.file));
      // One output name serves all runs, since none of them may create it; the check after the
      // loops relies on that.
      if (const auto out = args.find("OUT"); out != std::string::npos) args.replace(out, 3, path("never"));
      SCOPED_TRACE(args);
      const Result r = run(args);
      EXPECT_EQ(r.status, 1);
      // rfind with position 0 can match only at the start, so this is a prefix test. The line has
      // to begin with the program name, the path as given and the reason, and may go on after
      // that.
      EXPECT_EQ(r.err.rfind("psxmedia: " + path(b.file) + ": " + b.reason, 0), 0u) << r.err;
      EXPECT_EQ(lines(r.err), 1u) << r.err;
    }
    // An unknown option is a usage error: status 2, one line naming the command's usage.
    std::string args = command;
    // The file after --bogus is one that would itself give status 1. Getting 2 shows that options
    // are checked before the input is looked at.
    args.replace(args.find("IN"), 2, "--bogus " + path("text.str"));
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("unknown option --bogus (usage: psxmedia "), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(path("never")));
}

TEST_F(Commands, AFileCutInsideASectorIsReadToItsLastWholeSector) {
  ASSERT_EQ(run("author movie " + path("m.str") + " --seconds 2 --size 64x48").status, 0);
  const std::string whole = read_text(path("m.str"));
  // 100 whole sectors and 700 bytes of the next remain, 44 + 235200 + 700 = 235944 bytes. The 100
  // is the number that the warning below must name.
  std::ofstream(path("cut.str"), std::ios::binary) << whole.substr(0, 44 + 2352 * 100 + 700);
  int n = 0;
  for (const std::string command : {"info IN", "frames -q IN OUT", "convert IN OUT.avi", "export IN OUT.avi",
                                    "frames --decoder zorvel -q IN OUT", "channels IN"}) {
    std::string args = command;
    args.replace(args.find("IN"), 2, path("cut.str"));
    if (const auto out = args.find("OUT"); out != std::string::npos)
      args.replace(out, 3, path("o" + std::to_string(++n)));
    SCOPED_TRACE(args);
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // A file cut short is a warning and not an error, hence status 0. Only the start of stderr is
    // compared, so the warning must come first but other lines may follow it.
    EXPECT_EQ(
        r.err.rfind("psxmedia: " + path("cut.str") +
                        ": warning: the file ends inside a sector; read up to its last whole sector (100)\n",
                    0),
        0u)
        << r.err;
  }
}

TEST_F(Commands, ExistingOutputsAreKeptWithoutOverwrite) {
  make_movies();
  // The folder must exist beforehand, because the test puts the user's file inside it before the
  // command runs.
  std::filesystem::create_directories(path("frames"));
  // The part from " # OUT=" on is a note to this test and never reaches the program. It names the
  // file to protect where the command takes a folder instead of a file.
  const std::string cases[] = {
      "audio " + path("m.riff") + " OUT",
      "frames --format bmp " + path("m.riff") + " " + path("frames") + " # OUT=frames/frame_0001.bmp",
      "export " + path("m.riff") + " OUT",
      "still " + path("m.riff") + " OUT",
      "convert " + path("m.riff") + " OUT",
      "extract --disc " + path("d.cue") + " /MOVIE/DEEP/LONGNAME1.STR OUT",
      "author movie OUT --frames 2",
  };
  // Taken by value, because the template is edited in place.
  for (std::string args : cases) {
    std::string out = path("kept");
    if (const auto at = args.find(" # OUT="); at != std::string::npos) {
      // The marker " # OUT=" is 7 characters long, so the name starts at + 7. It has to be read
      // before resize cuts it off the arguments.
      out = path(args.substr(at + 7));
      args.resize(at);
    } else {
      args.replace(args.find("OUT"), 3, out);
    }
    SCOPED_TRACE(args);
    std::ofstream(out) << "the user's own file";
    Result r = run(args);
    EXPECT_EQ(r.status, 1);
    // The whole of stderr is compared, so the refusal must be this one line and nothing else.
    EXPECT_EQ(r.err, "psxmedia: " + out + ": exists (-y or --overwrite replaces it)\n");
    EXPECT_EQ(read_text(out), "the user's own file");
    // The option goes last, after the operands, so this also needs options to be accepted there.
    r = run(args + " -y");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_text(out), "the user's own file");
    std::filesystem::remove(out);
  }
}

// Starts psxmedia ARGS with stdout on a pipe, waits for its first line (playback has begun),
// sends `sig` and returns the exit status, or -1 when it did not end within a minute.
int stopped_by(const std::vector<std::string>& args, int sig) {
  int out[2];
  // Negative results can't be mistaken for an exit status: -2 means no pipe, -3 an end by signal,
  // -1 no end in time.
  if (pipe(out) != 0) return -2;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's stdout becomes the writing end of the pipe, so its first line reaches the
    // parent. The arguments go directly to execv and need no quoting.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>(PSXMEDIA_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    execv(PSXMEDIA_PATH, argv.data());
    // Reached only when execv fails. _exit leaves at once, so the forked copy of the test program
    // neither runs on into the tests nor flushes the parent's buffered output a second time.
    _exit(127);
  }
  // The parent must give up its writing end. Otherwise a player that died before printing a line
  // would leave the read below waiting forever, because the pipe would never report its end.
  close(out[1]);
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') {
  }
  kill(pid, sig);
  int status = 0;
  // A generous bound: a player that ignores the signal would play for 30 s more.
  for (int i = 0; i < 600; ++i) {
    // WNOHANG returns at once when the child is still running, so the loop can keep its own limit:
    // 600 tries of 100 ms are 60 s.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      close(out[0]);
      // A player killed by the signal itself gives -3, so the expected 130 and 143 can come only
      // from one that catches the signal and exits on its own.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // SIGKILL can't be caught, so the blocking waitpid that follows returns, and no process is left
  // over for the next case.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(out[0]);
  return -1;
}

TEST_F(Commands, SignalsStopEveryPlayer) {
  ASSERT_EQ(run("author movie " + path("long.str") + " --seconds 30 --size 64x48 --fps 15").status, 0);
  ASSERT_EQ(run("author xa " + path("long.xa") + " --seconds 30").status, 0);
  const std::vector<std::string> players[] = {
      {"play", "--mute", path("long.str")},
      {"play", "--engine", "zorvel", "--mute", "--no-prescan", path("long.str")},
      {"xaplay", "--mute", path("long.xa")},
  };
  for (const auto& player : players) {
    SCOPED_TRACE(player[0] + " " + player[1]);
    // The values follow the shell's rule of 128 plus the signal number: 128 + 2 for SIGINT and 128
    // + 15 for SIGTERM.
    EXPECT_EQ(stopped_by(player, SIGINT), 130);
    EXPECT_EQ(stopped_by(player, SIGTERM), 143);
  }
}

// The key q on the terminal the player reads stops it; the terminal is given back as it was.
TEST_F(Commands, TheKeyQStopsAPlayerOnATerminal) {
  ASSERT_EQ(run("author xa " + path("long.xa") + " --seconds 30").status, 0);
  ASSERT_EQ(run("author movie " + path("long.str") + " --seconds 30 --size 64x48").status, 0);
  const std::vector<std::string> players[] = {
      {"xaplay", "--mute", path("long.xa")},
      {"play", "--mute", path("long.str")},
      {"play", "--engine", "zorvel", "--mute", "--no-prescan", path("long.str")},
  };
  for (const auto& player : players) {
    SCOPED_TRACE(player[0]);
    int terminal = -1;
    // The child gets a new terminal as stdin, stdout and stderr, and the parent holds the other
    // side in `terminal`. A pipe would not do, since the key is to be read from a terminal.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>(PSXMEDIA_PATH)};
      for (const auto& a : player) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(PSXMEDIA_PATH, argv.data());
      _exit(127);
    }
    // Collects the output up to the first newline, so that the key is sent only after the player
    // has begun. The same string later takes the rest of the output.
    std::string seen;
    char c = 0;
    while (seen.find('\n') == std::string::npos && read(terminal, &c, 1) == 1) seen += c;
    // No newline follows the q. A terminal still in line mode would hold the key back, so this
    // works only if the player has switched that mode off.
    ASSERT_EQ(write(terminal, "q", 1), 1);
    // The start value -1 does not count as a normal exit. If 60 s pass without an end it is still
    // there, the player is killed and the check below fails.
    int status = -1;
    for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) != pid; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!WIFEXITED(status)) kill(pid, SIGKILL);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    while (read(terminal, &c, 1) == 1) seen += c;
    // The text is looked for after the exit, once the rest of the terminal's output has been read,
    // because the player prints it while stopping.
    EXPECT_NE(seen.find("stopped"), std::string::npos) << seen;
    close(terminal);
  }
}

TEST_F(Commands, PngFramesHoldTheBmpFramesPixels) {
  // The PNG files are decoded by ffmpeg, so the comparison does not rest on the project's own
  // code. Without it the test is skipped and does not fail.
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  ASSERT_EQ(run("author movie " + path("m.str") + " --frames 6 --size 80x48").status, 0);
  ASSERT_EQ(run("frames -q " + path("m.str") + " " + path("png")).status, 0);
  ASSERT_EQ(run("frames -q --format bmp " + path("m.str") + " " + path("bmp")).status, 0);
  ASSERT_EQ(run("frames -q --start 5 --count 1 " + path("m.str") + " " + path("one")).status, 0);
  // The folder must hold one file. Its name is still frame_0005, since --start keeps the movie's
  // numbering and does not count from 1 again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("one")), {}), 1);
  for (const std::string frame : {"frame_0001", "frame_0006"}) {
    // Turns a picture into bare RGB bytes, written beside it as FILE.rgb, so that PNG and BMP can
    // be compared although row order and channel order differ. It uses EXPECT because an ASSERT
    // can't be used in a function that returns a value.
    const auto rgb = [](const std::string& file) {
      const std::string decode =
          "ffmpeg -v error -i " + file + " -f rawvideo -pix_fmt rgb24 " + file + ".rgb";
      EXPECT_EQ(std::system(decode.c_str()), 0) << decode;
      return read_text(file + ".rgb");
    };
    const std::string png = rgb(path("png/" + frame + ".png"));
    // 80 * 48 * 3 = 11520 bytes. Without this check two empty results would pass as equal.
    EXPECT_EQ(png.size(), 80u * 48 * 3);
    EXPECT_TRUE(png == rgb(path("bmp/" + frame + ".bmp"))) << frame;
  }
  EXPECT_TRUE(read_text(path("one/frame_0005.png")) == read_text(path("png/frame_0005.png")));
}

TEST_F(Commands, HelpVersionDashDashAndStandardOutput) {
  const Result help = run("help still");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(run("still --help").out, help.out);
  EXPECT_EQ(run("still -h").out, help.out);
  EXPECT_EQ(help.out.rfind("usage: psxmedia still ", 0), 0u) << help.out;
  // Each option a command takes is explained in its help.
  const std::pair<const char*, std::vector<std::string>> explained[] = {
      {"play",
       {"--engine", "--ini", "--mute", "--fine", "--no-smooth", "--no-prescan", "--tmp", "--disc", "-q"}},
      {"convert",
       {"--fps", "--mode", "--gamma", "--width", "--height", "--sampling", "--speed", "--threads", "-y"}},
      {"frames", {"--decoder", "--fast", "--vzoom", "--format", "--start", "--count", "-y"}},
      {"export", {"--movie", "--fine", "--ini", "-y"}},
  };
  for (const auto& [command, options] : explained) {
    const std::string text = run(std::string("help ") + command).out;
    // The two spaces in front match an indented entry of the option list, so a mention after a
    // single space, as in the usage line, is not enough.
    for (const auto& o : options) EXPECT_NE(text.find("  " + o), std::string::npos) << command << " " << o;
  }
  const Result version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("psxmedia ", 0), 0u);
  EXPECT_EQ(run("frobnicate").status, 2);
  EXPECT_EQ(run("help frobnicate").status, 2);

  ASSERT_EQ(run("author xa " + path("-odd.xa") + " --seconds 1").status, 0);
  // The "--" ends the options, yet the single dash after it must still mean standard output and
  // not a file of that name.
  const Result wav = run("audio -- " + path("-odd.xa") + " -");
  EXPECT_EQ(wav.status, 0) << wav.err;
  EXPECT_EQ(wav.out.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.out.substr(8, 4), "WAVE");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "-"));
  // The note goes to stderr because stdout carries the WAV bytes, and a line of text among them
  // would spoil the file.
  EXPECT_NE(wav.err.find("written to standard output"), std::string::npos);

  ASSERT_EQ(run("author disc " + path("d.cue") + " --add /SOUND/ODD.XA=" + path("-odd.xa")).status, 0);
  const Result sectors = run("extract --disc " + path("d.cue") + " /SOUND/ODD.XA -");
  EXPECT_EQ(sectors.status, 0) << sectors.err;
  EXPECT_EQ(sectors.out.substr(8, 4), "CDXA");
  // After the 44-byte header there must be whole sectors only; text mixed into the stream would
  // leave a remainder.
  EXPECT_EQ((sectors.out.size() - 44) % 2352, 0u);
}

TEST_F(Commands, InfoListingsAndNumbering) {
  // Two movies one after the other; the second's sound starts after its first picture.
  ASSERT_EQ(run("author movie " + path("a.str") + " --form raw2352 --seconds 2 --size 64x48").status, 0);
  ASSERT_EQ(
      run("author movie " + path("b.str") + " --form raw2352 --seconds 1 --size 64x48 --audio-after").status,
      0);
  // The raw form has no header, so two files can simply be joined. With the RIFF form the second
  // header would land between the sectors and shift those after it.
  std::ofstream(path("two.str"), std::ios::binary) << read_text(path("a.str")) << read_text(path("b.str"));
  // scan writes the r.ini that both exports below read, so it has to come first.
  ASSERT_EQ(run("scan --ini " + path("r.ini") + " " + path("two.str")).status, 0);
  const Result second =
      run("export --ini " + path("r.ini") + " --movie 2 " + path("two.str") + " " + path("2.avi"));
  EXPECT_EQ(second.status, 0) << second.err;
  // The first movie runs for 2 s and the second for 1 s at 15 fps, so 15 frames show that the
  // second one was exported.
  EXPECT_NE(second.out.find(": 15 frames, 64x48"), std::string::npos) << second.out;
  const Result third =
      run("export --ini " + path("r.ini") + " --movie 3 " + path("two.str") + " " + path("3.avi"));
  EXPECT_EQ(third.status, 1);
  EXPECT_NE(third.err.find("has 2 movie(s), no movie 3"), std::string::npos) << third.err;
  // Movies are numbered from 1, so 0 is wrong for any file and gives 2. Movie 3 is wrong only for
  // this file and gives 1.
  EXPECT_EQ(run("export --movie 0 " + path("two.str") + " " + path("0.avi")).status, 2);

  // --frame N is the picture "frames" writes as frame_000N (up to the rounding of Reelix's
  // player against its reference steps).
  ASSERT_EQ(run("still --frame 4 " + path("a.str") + " " + path("4.bmp")).status, 0);
  ASSERT_EQ(run("frames -q --format bmp --start 3 --count 3 " + path("a.str") + " " + path("f")).status, 0);
  psx::platform::BmpPicture still;
  ASSERT_EQ(psx::platform::read_bmp(path("4.bmp"), still), psx::platform::BmpReadResult::Ok);
  // Gives the mean difference per byte between the still and one of the frames 3 to 5. The loop
  // stops at the shorter picture, so different sizes can't make it read past an end.
  const auto distance = [&](int frame) {
    psx::platform::BmpPicture pic;
    EXPECT_EQ(psx::platform::read_bmp(path("f/frame_000" + std::to_string(frame) + ".bmp"), pic),
              psx::platform::BmpReadResult::Ok);
    double sum = 0;
    for (std::size_t i = 0; i < pic.bgr.size() && i < still.bgr.size(); ++i)
      sum += std::abs(pic.bgr[i] - still.bgr[i]);
    return sum / double(still.bgr.size());
  };
  EXPECT_LT(distance(4), 3.0);
  // A small difference alone could also fit a neighbour in a slowly changing movie. Being nearer
  // to 4 than to 3 and 5 rules out a numbering that is off by one.
  EXPECT_LT(distance(4), distance(3));
  EXPECT_LT(distance(4), distance(5));

  const Result info = run("info " + path("a.str") + " " + path("b.str"));
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("file: " + path("a.str") + "\n"), std::string::npos);
  EXPECT_NE(info.out.find("file: " + path("b.str") + "\n"), std::string::npos);
  EXPECT_NE(info.out.find("  frame rate: 15 fps"), std::string::npos) << info.out;
  const auto at = info.out.find("  duration: 0:0");
  ASSERT_NE(at, std::string::npos) << info.out;
  // Takes the number after the first bracket behind "duration"; stod stops at the first character
  // that is not part of it. The first file lasts 2 s and the second 1 s, so this also shows that
  // the files are listed in the order given.
  EXPECT_NEAR(std::stod(info.out.substr(info.out.find('(', at) + 1)), 2.0, 0.05) << info.out;
  // A missing second file sets the status to 1 but must not cost the user the result for the
  // first.
  const Result json = run("info --json " + path("a.str") + " " + path("missing.str"));
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out.rfind("[{\"file\": \"" + path("a.str") + "\"", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"duration\": "), std::string::npos);

  // "ls" gives the bytes "extract" writes.
  ASSERT_EQ(run("author disc " + path("d.cue") + " --add /MOVIE/A.STR=" + path("a.str")).status, 0);
  const Result ls = run("ls " + path("d.cue"));
  ASSERT_EQ(run("extract --disc " + path("d.cue") + " /MOVIE/A.STR " + path("a.out")).status, 0);
  // The size listed must be that of the extracted file, header and full 2352-byte sectors
  // included, followed by two spaces and the type.
  EXPECT_NE(ls.out.find(" " + std::to_string(std::filesystem::file_size(path("a.out"))) + "  XA (STR/XA)"),
            std::string::npos)
      << ls.out;
}

TEST_F(Commands, DiscCopiesAndIndexesStayOutOfTheUsersFolders) {
  make_movies();
  // A bare 2352 stream's index goes to the cache, and is found there the next time.
  Result r = run("index -q " + path("m.raw2352"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string cache = path("cache") + "/psxmedia/index/";
  EXPECT_NE(r.out.find("written to " + cache), std::string::npos) << r.out;
  // This repeats the command above and depends on it: the first run writes the index, the second
  // must find it.
  EXPECT_NE(run("index -q " + path("m.raw2352")).out.find("index loaded from " + cache), std::string::npos);
  // The index must not appear beside the movie either.
  EXPECT_FALSE(std::filesystem::exists(path("m.SIF")));

  // A disc stream's copy goes to the cache folder by default, and never over a user's file.
  ASSERT_EQ(run("author disc " + path("open.cue") + " --add /MOVIE/OPEN.STR=" + path("m.riff")).status, 0);
  r = run("index -q --disc " + path("open.cue") + " /MOVIE/OPEN.STR");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("sectors copied to " + path("cache") + "/psxmedia/copies/OPEN.STR"), std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "OPEN.STR"));
  std::filesystem::create_directories(path("tmp"));
  // Puts a file where the copy would go, under the same name as the stream on the disc. The run
  // that follows must stop with status 1 and leave its text as it is.
  std::ofstream(path("tmp/OPEN.STR")) << "the user's own file";
  r = run("index -q --disc " + path("open.cue") + " --tmp " + path("tmp") + " /MOVIE/OPEN.STR");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists; the disc stream's copy is not written over it"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(path("tmp/OPEN.STR")), "the user's own file");
}

}  // namespace
