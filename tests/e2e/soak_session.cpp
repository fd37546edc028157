#include "soak_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace soak {
namespace {

// A terminal that neither echoes the answers back nor needs reading: only
// the program's standard input is on it.
int OpenTerminal(std::string& slave) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    return -1;
  }
  slave = ::ptsname(master);
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(fd, TCSANOW, &settings);
    }
    ::close(fd);
  }
  return master;
}

}  // namespace

Session::Session(const std::vector<std::string>& args, std::string outFile) : outFile_(std::move(outFile)) {
  std::string slave;
  terminal_ = OpenTerminal(slave);
  if (terminal_ < 0) return;
  std::vector<std::string> all{INSTRUMENT_UPDATER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  if (::posix_spawn(&pid_, INSTRUMENT_UPDATER, &actions, &attributes, argv.data(), environ) != 0) pid_ = 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

Session::~Session() {
  Kill();
  if (terminal_ >= 0) ::close(terminal_);
}

std::string Session::Output() const {
  std::ifstream in(outFile_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Session::Type(const std::string& line) const {
  const std::string typed = line + "\n";
  if (::write(terminal_, typed.data(), typed.size()) < 0) return;
}

bool Session::Ended(int& code) {
  if (pid_ <= 0) return true;
  // Looked at without reaping: while the ended program is not reaped, its
  // group's number cannot go to another process.
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_) {
    return false;
  }
  // A tool the program left behind must not hold the port for the next run.
  ::kill(-pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

void Session::Kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

}  // namespace soak
