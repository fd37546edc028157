#pragma once
// InterruptWatcher: turns Ctrl+C (SIGINT), SIGTERM and SIGHUP into an orderly
// stop of the run: the frame on the line is finished, the ports get their line
// settings back, and the console exits with 128 + the signal's number.
//
// Construct it on the main thread before any other thread starts (the serial
// threads inherit the blocked signals). A watcher thread reads the three
// signals from a signalfd of its own: the first posts WM_INTERRUPT with the
// signal's number to the message loop; a second one ends the process at once
// (exit code 128 + its number), for a session that cannot stop (waiting for an
// answer on the terminal). The thread is stopped through a private eventfd,
// never by a signal, so no signal from outside can switch the watcher off.
// SIGUSR1 and SIGUSR2 are ignored meanwhile: their default action would end
// the run in the middle of a frame. The destructor stops the thread and
// restores the signal mask and those two dispositions.
#include <signal.h>

#include <thread>

#include "platform/message_loop.h"

namespace console {

class InterruptWatcher {
 public:
  explicit InterruptWatcher(platform::MessageLoop& loop);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  void Watch();

  platform::MessageLoop& loop_;
  sigset_t watched_;
  sigset_t previous_;
  struct sigaction previousUser1_ {};
  struct sigaction previousUser2_ {};
  int signalFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace console
