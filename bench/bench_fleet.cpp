// `--all` at real time: 1, 2, 4 and 8 classic instruments (the paced
// simulator, a 16 KB image) updated by one `instrument-updater --console
// --all --yes`, against the time one instrument takes alone. With the
// updater's CPU time per instrument (parent and workers, from the rusage of
// the bench's children) as a share of the wall time, and the peak resident
// memory of the parent and of the largest worker (their VmHWM, read while
// they run).
//
//   bench_fleet [COUNT...]     (1 2 4 8 when none is given)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMemorySampleEvery = std::chrono::milliseconds(100);  // a bench, not product code

// Starts `args`; standard output to the file `out`, or, with `reader`, to a
// pipe read there; standard input from `input` when given, else /dev/null.
pid_t Spawn(std::vector<std::string> args, const std::string& out, FILE** reader = nullptr, int input = -1) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeEnds[2] = {-1, -1};
  if (reader != nullptr && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (input >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  if (reader != nullptr && pipeEnds[0] >= 0) {
    ::close(pipeEnds[1]);
    *reader = ::fdopen(pipeEnds[0], "r");
  }
  return pid;
}

// A paced classic instrument on its pty, running at real time. The end of
// its standard input would stop it, so that stays open until it is ended.
class PacedInstrument {
 public:
  explicit PacedInstrument(const std::string& dump) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    FILE* out = nullptr;
    pid_ = Spawn({INSTRUMENT_SIM, "--preset", "msp430-classic", "--dump-dir", dump, "--pace"}, "", &out, input[0]);
    ::close(input[0]);
    input_ = input[1];
    char line[256] = {};
    if (out != nullptr && std::fgets(line, sizeof line, out) && std::string(line).rfind("PTY ", 0) == 0) {
      pty_ = std::string(line + 4, std::strcspn(line + 4, "\r\n"));
    }
    out_ = out;
  }
  ~PacedInstrument() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (out_ != nullptr) std::fclose(out_);
  }
  PacedInstrument(const PacedInstrument&) = delete;
  PacedInstrument& operator=(const PacedInstrument&) = delete;
  const std::string& Pty() const { return pty_; }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  FILE* out_ = nullptr;
  std::string pty_;
};

long HighWaterKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (long child = 0; file >> child;) children.push_back(static_cast<pid_t>(child));
  return children;
}

double CpuOf(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct FleetFigures {
  int count = 0;
  int exitCode = -1;
  double wall = 0;
  double cpu = 0;  ///< the updater's, parent and workers
  long parentKb = 0;
  long workerKb = 0;
};

FleetFigures RunFleet(int count, const std::string& install) {
  FleetFigures f;
  f.count = count;
  const bench::ScratchDir scratch("bench-fleet");
  std::vector<std::unique_ptr<bench::ScratchDir>> dumps;
  std::vector<std::unique_ptr<PacedInstrument>> instruments;
  std::string ports;
  for (int i = 0; i < count; ++i) {
    dumps.push_back(std::make_unique<bench::ScratchDir>("bench-fleet-dump"));
    instruments.push_back(std::make_unique<PacedInstrument>(dumps.back()->Path()));
    if (instruments.back()->Pty().empty()) return f;
    ports += (ports.empty() ? "" : ",") + instruments.back()->Pty();
  }
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  const auto start = Clock::now();
  const pid_t updater = Spawn({INSTRUMENT_UPDATER, "--console", "--all", "--yes", "--dir", install, "--ports", ports},
                              scratch.Path() + "/out.txt");
  int status = 0;
  while (::waitpid(updater, &status, WNOHANG) == 0) {
    f.parentKb = std::max(f.parentKb, HighWaterKb(updater));
    for (pid_t worker : ChildrenOf(updater)) f.workerKb = std::max(f.workerKb, HighWaterKb(worker));
    std::this_thread::sleep_for(kMemorySampleEvery);
  }
  f.wall = std::chrono::duration<double>(Clock::now() - start).count();
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);  // the instruments are still running: only the updater's tree
  f.cpu = CpuOf(after) - CpuOf(before);
  f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 2, 4, 8};
  ::unsetenv("UPDATER_TIME_SCALE");
  const bench::ScratchDir install("bench-fleet-install");
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/msp430-classic", install.Path(),
                        std::filesystem::copy_options::recursive);
  const std::string image = std::string(INSTRUMENT_IMAGE) +
                            " firmware --layout msp430-classic --version 1.20 --code-size 16384 -o " +
                            install.Path() + "/MC1.TXT";
  if (std::system(image.c_str()) != 0) {
    std::fprintf(stderr, "bench_fleet: instrument-image failed\n");
    return 1;
  }
  std::printf("instruments  exit  wall s  x one  updater CPU/instrument  parent peak RSS  worker peak RSS\n");
  double one = 0;
  for (int count : counts) {
    const FleetFigures f = RunFleet(count, install.Path());
    if (one == 0) one = f.wall;
    std::printf("%11d  %4d  %6.1f  %5.2f  %21.2f %%  %12ld KB  %12ld KB\n", f.count, f.exitCode, f.wall,
                f.wall / one, 100.0 * f.cpu / f.count / f.wall, f.parentKb, f.workerKb);
    std::fflush(stdout);
  }
  return 0;
}
