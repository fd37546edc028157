#pragma once
// UpdaterProcess: instrument-updater as its own process, as a user starts it:
// its standard output and error in a file, its standard input /dev/null, and
// the test's environment (UPDATER_TIME_SCALE, XDG_DATA_HOME, ...); the test
// can signal it and collect its exit code.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../updater/temp_installation.h"
#include "image_compare.h"

extern char** environ;

namespace console::testing {

inline constexpr auto kAwaitStep = std::chrono::milliseconds(10);
inline constexpr int kAwaitSteps = 6000;  // one minute

/// Waits (bounded: one minute) until the file at `path` holds `text`.
inline bool AwaitInFile(const std::string& path, const std::string& text) {
  for (int i = 0; i < kAwaitSteps; ++i) {
    if (Slurp(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kAwaitStep);
  }
  return false;
}

class UpdaterProcess {
 public:
  static constexpr auto kPollStep = kAwaitStep;
  static constexpr int kPollSteps = kAwaitSteps;

  /// instrument-updater --console on one port, with its output and run log in
  /// `dir`; `extra` options follow, and --yes unless they hold --no.
  UpdaterProcess(const std::string& install, const std::string& port, const updater::testing::TempInstallation& dir,
                 const std::vector<std::string>& extra = {})
      : UpdaterProcess(ConsoleArgs(install, port, dir.Path() + "/run.log", extra), dir) {}

  /// instrument-updater with exactly `args`, its output and run log in `dir`.
  UpdaterProcess(std::vector<std::string> args, const updater::testing::TempInstallation& dir)
      : UpdaterProcess(std::move(args), dir.Path() + "/out.txt") {
    log_ = dir.Path() + "/run.log";
  }

  /// instrument-updater with exactly `args`; its output goes to `outFile`.
  UpdaterProcess(std::vector<std::string> args, std::string outFile) : out_(std::move(outFile)) {
    args.insert(args.begin(), INSTRUMENT_UPDATER);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (::posix_spawn(&pid_, INSTRUMENT_UPDATER, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~UpdaterProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  UpdaterProcess(const UpdaterProcess&) = delete;
  UpdaterProcess& operator=(const UpdaterProcess&) = delete;

  /// Waits (bounded) until the run log holds `text`.
  bool AwaitInLog(const std::string& text) const { return AwaitInFile(log_, text); }
  void Signal(int signal) const { ::kill(pid_, signal); }
  /// The exit code; -1 when it did not exit by itself.
  int Wait() {
    int status = 0;
    const bool ended = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
    pid_ = 0;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return Slurp(out_); }

 private:
  static std::vector<std::string> ConsoleArgs(const std::string& install, const std::string& port,
                                              const std::string& log, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--console", "--dir", install, "--ports", port, "--log", log};
    args.insert(args.end(), extra.begin(), extra.end());
    if (std::find(extra.begin(), extra.end(), "--no") == extra.end()) args.push_back("--yes");
    return args;
  }

  std::string out_;
  std::string log_;
  pid_t pid_ = 0;
};

}  // namespace console::testing
