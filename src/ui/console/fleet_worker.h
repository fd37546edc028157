#pragma once
// FleetWorker: one port's worker of an `--all` run, a child process that
// runs a single console session on that port:
//   instrument-updater --console --yes|--no --progress-fd 3 --dir DIR [--log FILE.COMn.log] ...
// with UPDATER_PORTS holding only its port, at the COM number the port has
// in the whole list (",,/dev/ttyUSB0" is COM3), so the run, and the tools and
// libraries it hands the port to, see that one port under its usual name.
//
// The worker runs in a process group of its own, so that Ctrl+C on the
// terminal reaches only the parent, which passes it on. It is started by
// platform::Spawn: default signal mask and dispositions whatever the parent
// blocks or ignores, SIGTERM when the parent dies (it then stops at its safe
// point), and no descriptor but these: 3 the progress channel, standard error
// a second pipe, standard output and input /dev/null.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/console/console_options.h"
#include "ui/console/fleet_port.h"

namespace console {

/// Where the worker's progress channel is in the worker.
constexpr int kWorkerProgressFd = 3;

/// "run.log" -> "run.COM3.log"; "logs/run" -> "logs/run.COM3".
std::string PortLogName(const std::string& logFile, const std::string& comName);

/// ",,/dev/ttyUSB0" for COM3.
std::string WorkerPortList(const FleetPort& port);

/// The worker's arguments (after the program name) for `port`. `dir` is the
/// absolute installation folder, or empty when none was given.
std::vector<std::string> WorkerArguments(const ConsoleOptions& options, const FleetPort& port,
                                         const std::string& dir);

class FleetWorker {
 public:
  ~FleetWorker();
  FleetWorker(const FleetWorker&) = delete;
  FleetWorker& operator=(const FleetWorker&) = delete;

  /// Starts `program` with `arguments` for `port`; null with `error` set
  /// when it cannot be started.
  static std::unique_ptr<FleetWorker> Start(const std::string& program, const std::vector<std::string>& arguments,
                                            const FleetPort& port, std::string& error);

  pid_t Pid() const { return pid_; }
  /// Read ends (non-blocking); -1 once closed.
  int ProgressFd() const { return progressFd_; }
  int ErrorFd() const { return errorFd_; }
  void CloseProgress();
  void CloseError();

  /// Sends `signal` to the worker itself (not to tools it runs: it stops them
  /// at its own safe point).
  void Signal(int signal) const;
  /// Kills the worker and everything it started (its process group) at once.
  void Kill() const;
  /// Collects the worker's end without waiting; true once it has ended, with
  /// `exitCode` as a shell reports it (128 + the signal when one ended it)
  /// and `bySignal` telling which.
  bool Collect(int& exitCode, bool& bySignal);

 private:
  FleetWorker(pid_t pid, int progressFd, int errorFd) : pid_(pid), progressFd_(progressFd), errorFd_(errorFd) {}

  pid_t pid_;
  int progressFd_;
  int errorFd_;
};

}  // namespace console
