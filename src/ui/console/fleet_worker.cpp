#include "ui/console/fleet_worker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"
#include "platform/spawn.h"

extern char** environ;

namespace console {
namespace {

struct FleetPipe {
  int read = -1;
  int write = -1;
  bool Open() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read = ends[0];
    write = ends[1];
    return ::fcntl(read, F_SETFL, O_NONBLOCK) == 0;
  }
  void Close() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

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
  // --yes answers every question of a run; an instrument that is current is
  // still only written again when the user said so for the whole fleet.
  if (!options.force) args.push_back("--leave-current");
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
  platform::SpawnRequest request;
  request.program = program;
  request.argv = {program};
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.environment = platform::MergeEnvironment(environ, {{"UPDATER_PORTS", WorkerPortList(port)}});
  request.descriptors = {{STDIN_FILENO, -1}, {STDOUT_FILENO, -1}, {STDERR_FILENO, errors.write},
                         {kWorkerProgressFd, progress.write}};
  request.ownProcessGroup = true;
  // A parent that dies (killed, or gone with its terminal) stops its workers
  // at their safe point, as Ctrl+C does.
  request.deathSignal = SIGTERM;
  const platform::SpawnResult started = platform::Spawn(request);
  ::close(progress.write);
  ::close(errors.write);
  if (!started) {
    error = "cannot start " + program + ": " + std::strerror(started.error);
    ::close(progress.read);
    ::close(errors.read);
    return nullptr;
  }
  const pid_t pid = started.pid;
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

void FleetWorker::Kill() const { ::kill(-pid_, SIGKILL); }

bool FleetWorker::Collect(int& exitCode, bool& bySignal) {
  int status = 0;
  const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  if (ended != pid_) return false;
  bySignal = WIFSIGNALED(status);
  exitCode = bySignal ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return true;
}

}  // namespace console
