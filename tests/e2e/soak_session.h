#pragma once
// Session: instrument-updater --console as a user starts it at a terminal.
// Its standard input is a pseudo-terminal, so it asks whether to start again
// after a failed run and reads the answer there; its output goes to a file.
// It runs in a process group of its own, so that the programming tools it
// starts end with it when the soak gives up on it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace soak {

class Session {
 public:
  /// Starts the program with `args` (after its own path), output into `outFile`.
  Session(const std::vector<std::string>& args, std::string outFile);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Started() const { return pid_ > 0; }
  /// What the program has written so far.
  std::string Output() const;
  /// Types `line` and Enter at the terminal.
  void Type(const std::string& line) const;
  /// True once the program has ended; `code` is its exit code (-1 when a signal ended it).
  bool Ended(int& code);
  /// Ends the program and everything it started.
  void Kill();

 private:
  std::string outFile_;
  int terminal_ = -1;  ///< the pseudo-terminal's master side: the user's keyboard
  pid_t pid_ = 0;
};

}  // namespace soak
