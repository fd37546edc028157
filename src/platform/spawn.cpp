#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// Where close_range is missing, descriptors are closed one by one up to this
// many (or the process's own limit, when lower).
constexpr long kCloseLoopLimit = 65536;

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
  out.push_back(nullptr);
  return out;
}

// Everything the child needs, made before the fork: between fork and exec a
// child of a threaded process may only make async-signal-safe calls, so it
// neither allocates nor formats anything.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const ChildDescriptor* descriptors;
  std::size_t count;
  int* temporaries;  ///< one slot per descriptor
  int highestTarget;
  long closeLimit;
  bool ownProcessGroup;
  int deathSignal;
  pid_t parent;
  int report;  ///< write end of the pipe that carries the exec's errno back
};

[[noreturn]] void ChildFail(int report, int error) {
  ssize_t ignored = ::write(report, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

void CloseRange(int first, long last, long limit) {
  if (first > last) return;
  if (::syscall(SYS_close_range, static_cast<unsigned>(first),
                static_cast<unsigned>(std::min<long>(last, ~0U)), 0) == 0)
    return;
  for (long fd = first; fd <= std::min(last, limit); ++fd) ::close(static_cast<int>(fd));
}

bool IsTarget(const ChildPlan& plan, int fd) {
  for (std::size_t i = 0; i < plan.count; ++i) {
    if (plan.descriptors[i].childFd == fd) return true;
  }
  return false;
}

// Dispositions first, then the mask: a signal unblocked while a handler of
// ours were still set would run our handler in the child. The system call
// itself, because the C library refuses its own reserved signals, and one of
// those ignored here would stay ignored in the program. An all-zero kernel
// sigaction is SIG_DFL without flags or mask on every architecture.
void ResetSignals() {
  constexpr int kHighestSignal = 64;
  constexpr unsigned long kKernelSigsetBytes = 8;
  const unsigned char defaults[64] = {};
  for (int signal = 1; signal <= kHighestSignal; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP)
      ::syscall(SYS_rt_sigaction, signal, defaults, nullptr, kKernelSigsetBytes);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Every source is first moved above all targets, so that placing one never
// overwrites another's source; then everything but the targets is closed.
void PlaceDescriptors(const ChildPlan& plan, int& report) {
  const int above = plan.highestTarget + 1;
  const int movedReport = ::fcntl(report, F_DUPFD_CLOEXEC, above);
  if (movedReport < 0) ChildFail(report, errno);
  report = movedReport;
  for (std::size_t i = 0; i < plan.count; ++i) {
    int source = plan.descriptors[i].parentFd;
    int opened = -1;
    if (source < 0) source = opened = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int moved = source < 0 ? -1 : ::fcntl(source, F_DUPFD_CLOEXEC, above);
    if (moved < 0) ChildFail(report, errno);
    if (opened >= 0) ::close(opened);
    plan.temporaries[i] = moved;
  }
  for (std::size_t i = 0; i < plan.count; ++i) {
    if (::dup2(plan.temporaries[i], plan.descriptors[i].childFd) < 0) ChildFail(report, errno);
  }
  for (int fd = STDERR_FILENO + 1; fd <= plan.highestTarget; ++fd) {
    if (!IsTarget(plan, fd)) ::close(fd);
  }
  CloseRange(above, report - 1L, plan.closeLimit);
  CloseRange(report + 1, ~0U, plan.closeLimit);
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
  int report = plan.report;
  ResetSignals();
  if (plan.deathSignal != 0) {
    ::prctl(PR_SET_PDEATHSIG, plan.deathSignal);
    // The parent may have died between the fork and the call: then nobody
    // would ever send the signal.
    if (::getppid() != plan.parent) ::_exit(127);
  }
  if (plan.ownProcessGroup) ::setpgid(0, 0);
  PlaceDescriptors(plan, report);
  ::execve(plan.program, plan.argv, plan.envp);
  ChildFail(report, errno);
}

long CloseLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kCloseLoopLimit;
  return std::min<long>(static_cast<long>(limit.rlim_cur), kCloseLoopLimit);
}

// 0 when the exec succeeded (the pipe closed without a word), else its errno.
int ReadChildError(int fd) {
  int error = 0;
  ssize_t n = 0;
  do {
    n = ::read(fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

SpawnResult Spawn(const SpawnRequest& request) {
  SpawnResult result;
  const std::vector<char*> argv = Pointers(request.argv);
  const std::vector<char*> envp = Pointers(request.environment);
  std::vector<int> temporaries(request.descriptors.size(), -1);
  int highest = STDERR_FILENO;
  for (const ChildDescriptor& descriptor : request.descriptors)
    highest = std::max(highest, descriptor.childFd);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  ChildPlan plan{};
  plan.program = request.program.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.descriptors = request.descriptors.data();
  plan.count = request.descriptors.size();
  plan.temporaries = temporaries.data();
  plan.highestTarget = highest;
  plan.closeLimit = CloseLimit();
  plan.ownProcessGroup = request.ownProcessGroup;
  plan.deathSignal = request.deathSignal;
  plan.parent = ::getpid();
  plan.report = report[1];
  const pid_t pid = ::fork();
  if (pid == 0) RunChild(plan);
  ::close(report[1]);
  if (pid < 0) {
    result.error = errno;
    ::close(report[0]);
    return result;
  }
  result.error = ReadChildError(report[0]);
  ::close(report[0]);
  if (result.error == 0) {
    result.pid = pid;
    return result;
  }
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace platform
