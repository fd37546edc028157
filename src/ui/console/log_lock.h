#pragma once
// LogLock: a run's claim on its --log file for as long as it writes it.
//
// Two runs started with the same --log name (two `--all` runs side by side,
// whose workers write NAME.COM1.log, ...) would overwrite each other's log.
// The run that writes a log holds an advisory lock on it; a second run finds
// the lock and refuses instead of truncating the file under the first.
#include <memory>
#include <string>

namespace console {

class LogLock {
 public:
  ~LogLock();
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;

  /// Claims `path` (creating it when missing). Null, with `error` saying why,
  /// when another running process holds it or it cannot be opened.
  static std::unique_ptr<LogLock> Take(const std::string& path, std::string& error);

  /// True when another running process holds `path`; a missing file is free.
  /// Nothing is created.
  static bool Held(const std::string& path);

 private:
  explicit LogLock(int fd) : fd_(fd) {}
  int fd_;
};

/// "The log file P is being written by another running program: ..."
std::string LogInUseText(const std::string& path);

}  // namespace console
