#pragma once
// UpdaterProcess: instrument-updater as its own process, as a user starts it:
// its standard output in a file of `dir`, its standard input /dev/null, and
// the test's environment (UPDATER_TIME_SCALE, XDG_DATA_HOME, ...).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../updater/temp_installation.h"
#include "image_compare.h"

extern char** environ;

namespace console::testing {

class UpdaterProcess {
 public:
  static constexpr auto kPollStep = std::chrono::milliseconds(10);
  static constexpr int kPollSteps = 6000;  // one minute

  /// instrument-updater --console --yes on one port, with the run log in
  /// `dir`; `extra` options follow (a later --no overrides --yes).
  UpdaterProcess(const std::string& install, const std::string& port, const updater::testing::TempInstallation& dir,
                 const std::vector<std::string>& extra = {})
      : UpdaterProcess(ConsoleArgs(install, port, dir.Path() + "/run.log", extra), dir) {}

  /// instrument-updater with exactly `args`.
  UpdaterProcess(std::vector<std::string> args, const updater::testing::TempInstallation& dir)
      : out_(dir.Path() + "/out.txt"), log_(dir.Path() + "/run.log") {
    args.insert(args.begin(), INSTRUMENT_UPDATER);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  bool AwaitInLog(const std::string& text) const {
    for (int i = 0; i < kPollSteps; ++i) {
      if (Slurp(log_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(kPollStep);
    }
    return false;
  }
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
    std::vector<std::string> args = {"--console", "--yes", "--dir", install, "--ports", port, "--log", log};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  std::string out_;
  std::string log_;
  pid_t pid_ = 0;
};

}  // namespace console::testing
