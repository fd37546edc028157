#include "ui/console/interrupt_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "ui/console/console_app.h"
#include "updater/update_form.h"

namespace console {
namespace {

void Ignore(int signal, struct sigaction& previous) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(signal, &ignore, &previous);
}

// The next watched signal, 0 when none was there.
int ReadSignal(int fd) {
  signalfd_siginfo info{};
  ssize_t n = 0;
  do {
    n = ::read(fd, &info, sizeof info);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace

InterruptWatcher::InterruptWatcher(platform::MessageLoop& loop) : loop_(loop) {
  sigemptyset(&watched_);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched_, signal);
  pthread_sigmask(SIG_BLOCK, &watched_, &previous_);
  Ignore(SIGUSR1, previousUser1_);
  Ignore(SIGUSR2, previousUser2_);
  signalFd_ = ::signalfd(-1, &watched_, SFD_CLOEXEC);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
  // Without either descriptor the thread has ended already (see Watch).
  const std::uint64_t one = 1;
  if (stopFd_ >= 0 && signalFd_ >= 0) {
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  thread_.join();
  if (signalFd_ >= 0) ::close(signalFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
  ::sigaction(SIGUSR1, &previousUser1_, nullptr);
  ::sigaction(SIGUSR2, &previousUser2_, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptWatcher::Watch() {
  // Without descriptors (none left to the process) the signals stay blocked.
  if (signalFd_ < 0 || stopFd_ < 0) return;
  bool interrupted = false;
  for (;;) {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) return;
    const int signal = fds[1].revents != 0 ? ReadSignal(signalFd_) : 0;
    if (signal == 0) continue;
    if (interrupted) ::_exit(ExitCodeOfSignal(signal));
    interrupted = true;
    loop_.Post({updater::WM_INTERRUPT, signal});
  }
}

}  // namespace console
