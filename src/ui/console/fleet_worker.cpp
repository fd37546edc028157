#include "ui/console/fleet_worker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

extern char** environ;

namespace console {
namespace {

// Descriptors that hold a worker's end of a pipe until it has started; kept
// above the standard ones and the progress descriptor, so that placing them
// there in the worker is always a real move (which clears close-on-exec).
constexpr int kFleetLowestSpareFd = 10;

struct FleetPipe {
  int read = -1;
  int write = -1;
  bool Open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read = ends[0];
    write = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kFleetLowestSpareFd);
    ::close(ends[1]);
    if (write < 0) return false;
    return ::fcntl(read, F_SETFL, O_NONBLOCK) == 0;
  }
  void Close() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

// Spawn attributes: own process group, default mask and dispositions.
class FleetSpawnSetup {
 public:
  FleetSpawnSetup(const FleetPipe& progress, const FleetPipe& errors) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, errors.write, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, progress.write, kWorkerProgressFd);
    posix_spawnattr_init(&attributes_);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~FleetSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  FleetSpawnSetup(const FleetSpawnSetup&) = delete;
  FleetSpawnSetup& operator=(const FleetSpawnSetup&) = delete;

  const posix_spawn_file_actions_t* Actions() const { return &actions_; }
  const posix_spawnattr_t* Attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string PortLogName(const std::string& logFile, const std::string& comName) {
  const std::size_t slash = logFile.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = logFile.rfind('.');
  // A dot that starts the name (".log") or sits in a folder is no extension.
  if (dot == std::string::npos || dot <= nameStart) return logFile + "." + comName;
  return logFile.substr(0, dot) + "." + comName + logFile.substr(dot);
}

std::string WorkerPortList(const FleetPort& port) {
  return std::string(static_cast<std::size_t>(port.com > 0 ? port.com - 1 : 0), ',') + port.path;
}

std::vector<std::string> WorkerArguments(const ConsoleOptions& options, const FleetPort& port,
                                         const std::string& dir) {
  std::vector<std::string> args = {"--console", options.answers == Answers::No ? "--no" : "--yes",
                                   "--progress-fd", std::to_string(kWorkerProgressFd)};
  if (!dir.empty()) args.insert(args.end(), {"--dir", dir});
  if (!options.logFile.empty()) args.insert(args.end(), {"--log", PortLogName(options.logFile, port.ComName())});
  if (options.debug) args.push_back("--debug");
  if (options.noVersionCheck) args.push_back("--no-version-check");
  return args;
}

FleetWorker::~FleetWorker() {
  CloseProgress();
  CloseError();
}

std::unique_ptr<FleetWorker> FleetWorker::Start(const std::string& program, const std::vector<std::string>& arguments,
                                                const FleetPort& port, std::string& error) {
  FleetPipe progress, errors;
  if (!progress.Open() || !errors.Open()) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    progress.Close();
    errors.Close();
    return nullptr;
  }
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = platform::MergeEnvironment(environ, {{"UPDATER_PORTS", WorkerPortList(port)}});
  std::vector<char*> argvPointers = PointersTo(argv);
  std::vector<char*> envPointers = PointersTo(env);
  pid_t pid = 0;
  int started = 0;
  {
    const FleetSpawnSetup setup(progress, errors);
    started = ::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argvPointers.data(),
                            envPointers.data());
  }
  ::close(progress.write);
  ::close(errors.write);
  if (started != 0) {
    error = "cannot start " + program + ": " + std::strerror(started);
    ::close(progress.read);
    ::close(errors.read);
    return nullptr;
  }
  return std::unique_ptr<FleetWorker>(new FleetWorker(pid, progress.read, errors.read));
}

void FleetWorker::CloseProgress() {
  if (progressFd_ >= 0) ::close(progressFd_);
  progressFd_ = -1;
}

void FleetWorker::CloseError() {
  if (errorFd_ >= 0) ::close(errorFd_);
  errorFd_ = -1;
}

void FleetWorker::Signal(int signal) const { ::kill(pid_, signal); }

bool FleetWorker::Collect(int& exitCode, bool& bySignal) {
  int status = 0;
  const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  if (ended != pid_) return false;
  bySignal = WIFSIGNALED(status);
  exitCode = bySignal ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return true;
}

}  // namespace console
