#include "ui/console/log_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console {
namespace {

// Takes the lock on `fd` without waiting; false when another holds it.
bool TryLock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::string LogInUseText(const std::string& path) {
  return "The log file " + path +
         " is being written by another running instrument-updater: give this run another name with --log";
}

LogLock::~LogLock() { ::close(fd_); }

std::unique_ptr<LogLock> LogLock::Take(const std::string& path, std::string& error) {
  // No truncation here: the file may be another run's until the lock says otherwise.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    error = "Cannot write the log file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!TryLock(fd)) {
    ::close(fd);
    error = LogInUseText(path);
    return nullptr;
  }
  return std::unique_ptr<LogLock>(new LogLock(fd));
}

bool LogLock::Held(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool free = TryLock(fd);
  ::close(fd);  // closing gives a lock taken here back
  return !free;
}

}  // namespace console
