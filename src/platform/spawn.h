#pragma once
// Spawn: the one way this program starts another. What the child inherits is
// named at the call, and everything else is reset:
//   * its signal mask is empty and every signal has its default action, whatever
//     this process blocks or ignores (the interrupt watcher blocks SIGINT,
//     SIGTERM and SIGHUP; --all ignores SIGPIPE);
//   * it holds standard input, output and error (this process's own, unless
//     `descriptors` places something else there) and the descriptors of
//     `descriptors`, nothing else: a port, a pipe or a lock file of ours never
//     leaks into it;
//   * with `deathSignal`, it receives that signal when the thread that started
//     it ends (the process dies, killed or not), so no child outlives us; a
//     child whose parent was already gone when it started ends at once;
//   * with `ownProcessGroup`, the terminal's Ctrl+C does not reach it.
//
// The program is a path (PATH is not searched) started with exactly `argv` and
// `environment`. Results, not exceptions: a child that could not be created or
// whose program could not be run is an error number (the child's own errno of
// the exec, reported back through a close-on-exec pipe), with no process left.
// Call it from the thread that owns the child's life (the main thread).
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

/// A descriptor the child is meant to have: `childFd` in the child is what
/// `parentFd` is here; parentFd -1 opens /dev/null there (read and write).
struct ChildDescriptor {
  int childFd;
  int parentFd;
};

struct SpawnRequest {
  std::string program;                   ///< path of the executable
  std::vector<std::string> argv;         ///< argv[0] first
  std::vector<std::string> environment;  ///< the whole environment: "NAME=VALUE" each
  std::vector<ChildDescriptor> descriptors;
  bool ownProcessGroup = false;
  int deathSignal = 0;  ///< 0: the child may outlive us
};

struct SpawnResult {
  pid_t pid = -1;  ///< the running child; -1 when none was started
  int error = 0;   ///< errno of fork or of the exec in the child
  explicit operator bool() const { return pid > 0; }
};

SpawnResult Spawn(const SpawnRequest& request);

}  // namespace platform
