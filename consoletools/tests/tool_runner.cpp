/*
 * Starts a tool as a child process in a scratch folder, waits for it with a time limit and returns
 * its exit status and standard output. The output goes through a file in that folder rather than a
 * pipe, so the child cannot block on a full pipe while the parent is only polling. The remaining
 * functions read files, encode test pictures and run shell commands.
 */
#include "consoletools/tests/tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace psx::consoletools::testing {

ScratchDir::ScratchDir() {
  // The process id separates test programs running at once, and the counter separates folders
  // within one. Clearing the folder first drops leftovers from an earlier process with the same
  // id.
  static std::atomic<int> counter{0};
  root_ = std::filesystem::temp_directory_path() /
          ("consoletools-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string ScratchDir::write(const std::string& name, const Bytes& bytes) const {
  const std::string file = path(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file;
}

ToolResult run_tool(const std::string& binary, const std::vector<std::string>& args, const ScratchDir& dir) {
  ToolResult result;
  const std::string captured = dir.path(".stdout");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The tools resolve relative names against the scratch folder.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path("").c_str());

  std::vector<std::string> storage{binary};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `storage`, so that vector must be complete before this loop
  // and must outlive the spawn.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;

  // A tool stuck on its input is killed so that the test fails instead of hanging.
  constexpr auto kPatience = std::chrono::seconds(30);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int wait_status = 0;
  pid_t waited = 0;
  while ((waited = waitpid(pid, &wait_status, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      // Collects the killed child so that no zombie stays behind. `waited` is still 0, so the
      // status keeps its -1.
      waitpid(pid, &wait_status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (waited == pid && WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  const Bytes out = read_file(captured);
  result.out.assign(out.begin(), out.end());
  std::filesystem::remove(captured);
  return result;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes tim_bytes(const authoring::TimPicture& picture) {
  Bytes out;
  // A refused picture gives an empty vector, not a partly written one.
  if (authoring::encode_tim(picture, out) != authoring::TimWriteError::none) out.clear();
  return out;
}

bool capture_command(const std::string& command, Bytes& out) {
  out.clear();
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + got);
  // A command that exits with an error gives false, though `out` still holds what it printed.
  return ::pclose(pipe) == 0;
}

bool on_path(const std::string& program) {
  Bytes ignored;
  return capture_command("command -v " + program + " >/dev/null 2>&1", ignored);
}

}  // namespace psx::consoletools::testing
