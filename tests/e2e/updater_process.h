#pragma once
// instrument-updater as a process of its own, as a user starts it: its
// standard output and error go to a file, its input is /dev/null, and the
// test can signal it and collect its exit code.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "image_compare.h"

extern char** environ;

namespace console::testing {

/// Waits (bounded: one minute) until the file at `path` holds `text`.
inline bool AwaitInFile(const std::string& path, const std::string& text) {
  for (int i = 0; i < 6000; ++i) {
    if (Slurp(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class UpdaterProcess {
 public:
  /// Starts INSTRUMENT_UPDATER with `args`; its output goes to `outFile`.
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
  std::string out_;
  pid_t pid_ = 0;
};

}  // namespace console::testing
