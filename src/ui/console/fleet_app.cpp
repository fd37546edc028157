#include "ui/console/fleet_app.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "platform/port_diagnosis.h"
#include "platform/plain_message_loop.h"
#include "platform/port_identity.h"
#include "platform/serial_driver.h"
#include "run/forwarding_view.h"
#include "ui/console/console_app.h"
#include "ui/console/console_view.h"
#include "ui/console/fleet_limit.h"
#include "ui/console/fleet_screen.h"
#include "ui/console/fleet_worker.h"
#include "ui/console/line_assembler.h"
#include "ui/console/log_lock.h"
#include "ui/console/terminal_wording.h"

namespace console {
namespace {

constexpr int kFleetPercentStep = 10;  // piped output reports programming in these steps

// The signals this process takes through its signalfd while workers run.
class FleetSignals {
 public:
  FleetSignals() {
    sigemptyset(&set_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set_, signal);
    ::sigprocmask(SIG_BLOCK, &set_, &previous_);
    fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~FleetSignals() {
    if (fd_ >= 0) ::close(fd_);
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  FleetSignals(const FleetSignals&) = delete;
  FleetSignals& operator=(const FleetSignals&) = delete;

  int Fd() const { return fd_; }
  /// The next pending signal, 0 when none is.
  int Next() const {
    signalfd_siginfo info{};
    return ::read(fd_, &info, sizeof info) == sizeof info ? static_cast<int>(info.ssi_signo) : 0;
  }

 private:
  sigset_t set_;
  sigset_t previous_;
  int fd_ = -1;
};

struct WorkerSlot {
  using Clock = FleetPort::Clock;
  std::unique_ptr<FleetWorker> worker;
  LineAssembler progress;
  LineAssembler errors;
  bool running = false;
  int limitMinutes = 0;
  Clock::time_point deadline = Clock::time_point::max();  ///< asked to stop from then on
  Clock::time_point killAt = Clock::time_point::max();    ///< killed from then on
  bool overdue = false;

  void SetLimit(Clock::time_point started, int minutes) {
    limitMinutes = minutes;
    deadline = started + RealTime(std::int64_t{minutes} * 60000);
  }
};

// Shows only the messages of the installation check: its log lines (a
// setting that was dropped) each worker shows on its own port.
class MessagesOnly final : public updater::ForwardingView {
 public:
  using ForwardingView::ForwardingView;
  void AddLogLine(std::string_view) override {}
};

// The installation as every worker would read it. When it cannot be used, no
// worker is started: the message is shown once, as a single run shows it.
bool InstallationReadable(const updater::Installation& installation, std::ostream& out) {
  platform::PlainMessageLoop loop;
  std::istringstream noAnswers;
  ConsoleView console({out, noAnswers, false, false}, Answers::No, installation.workDir);
  MessagesOnly view(console);
  updater::TUpdateForm form(loop, view, installation);
  return form.ReadConfiguration();
}

std::vector<std::string> SplitLogText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The mapped ports in COM order; the absent and those another program has
// locked are skipped here, without opening anything (a port held without a
// lock is found by its worker, which says so and finds nothing).
std::vector<FleetPort> MappedPorts() {
  platform::SerialDriver& driver = platform::DefaultSerialDriver();
  driver.RefreshPortMap();
  std::vector<FleetPort> ports;
  for (int index = 0; index < platform::SerialDriver::kMaxPorts; ++index) {
    FleetPort port;
    port.path = driver.PortPath(index);
    if (port.path.empty()) continue;
    port.com = index + 1;
    port.byId = platform::IdentifyPort(port.path).byId;
    port.started = port.ended = FleetPort::Clock::now();
    struct stat info {};
    if (::stat(port.path.c_str(), &info) != 0) {
      port.outcome = PortOutcome::Skipped;
      port.note = "absent";
    } else if (const std::string holder = platform::FindLockHolder(port.path); !holder.empty()) {
      port.outcome = PortOutcome::Skipped;
      port.note = "held by " + holder;
    }
    ports.push_back(std::move(port));
  }
  return ports;
}

class FleetRun {
 public:
  FleetRun(const ConsoleOptions& options, std::string dir, FleetScreen& screen)
      : options_(options), dir_(std::move(dir)), screen_(screen), ports_(MappedPorts()), slots_(ports_.size()) {}

  int Run() {
    if (ports_.empty()) {
      screen_.Note("No serial port found.");
      return kExitNotFound;
    }
    if (const std::string held = LogHeldByAnother(); !held.empty()) {
      screen_.Note(LogInUseText(held));
      return kExitUsage;
    }
    StartWorkers();
    screen_.Redraw(ports_);
    while (AnyRunning()) Wait();
    screen_.Summary(ports_);
    return FleetExitCode(ports_, signal_);
  }

 private:
  void StartWorkers() {
    const int unknownLimit = WorkerLimitMinutes(LongestDownloadMinutes());
    for (std::size_t i = 0; i < ports_.size(); ++i) {
      FleetPort& port = ports_[i];
      if (port.outcome == PortOutcome::Skipped) {
        screen_.Say(port, "skipped: " + port.note, ports_);
        continue;
      }
      std::string error;
      port.started = FleetPort::Clock::now();
      slots_[i].worker = FleetWorker::Start("/proc/self/exe", WorkerArguments(options_, port, dir_), port, error);
      slots_[i].running = slots_[i].worker != nullptr;
      slots_[i].SetLimit(port.started, unknownLimit);
      if (slots_[i].running) continue;
      port.note = error;
      port.Ended(kExitFailed, FleetPort::Clock::now());
      screen_.Say(port, error, ports_);
    }
  }

  // Another run writing a port's log (the same --log given to two fleets):
  // none of this run's workers starts, rather than some failing halfway.
  std::string LogHeldByAnother() const {
    if (options_.logFile.empty()) return {};
    for (const FleetPort& port : ports_) {
      const std::string log = PortLogName(options_.logFile, port.ComName());
      if (port.outcome != PortOutcome::Skipped && LogLock::Held(log)) return log;
    }
    return {};
  }

  bool AnyRunning() const {
    for (const WorkerSlot& slot : slots_) {
      if (slot.running) return true;
    }
    return false;
  }

  // Blocks until a worker writes, ends or a signal comes, and handles it.
  void Wait() {
    std::vector<pollfd> fds{{signals_.Fd(), POLLIN, 0}};
    std::vector<std::pair<std::size_t, bool>> owners{{0, false}};  // slot, progress (else errors)
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].worker) continue;
      if (slots_[i].worker->ProgressFd() >= 0) {
        fds.push_back({slots_[i].worker->ProgressFd(), POLLIN, 0});
        owners.emplace_back(i, true);
      }
      if (slots_[i].worker->ErrorFd() >= 0) {
        fds.push_back({slots_[i].worker->ErrorFd(), POLLIN, 0});
        owners.emplace_back(i, false);
      }
    }
    if (::poll(fds.data(), fds.size(), MillisecondsToNextLimit()) < 0) return;  // EINTR: look again
    for (std::size_t k = 1; k < fds.size(); ++k) {
      if (fds[k].revents != 0) Drain(owners[k].first, owners[k].second);
    }
    if (fds[0].revents != 0) TakeSignals();
    EnforceLimits();
  }

  // Until the earliest moment a running worker is due to be stopped or
  // killed; -1 (no limit) when none is running.
  int MillisecondsToNextLimit() const {
    auto next = WorkerSlot::Clock::time_point::max();
    for (const WorkerSlot& slot : slots_) {
      if (slot.running) next = std::min(next, slot.overdue ? slot.killAt : slot.deadline);
    }
    if (next == WorkerSlot::Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - WorkerSlot::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
  }

  // A worker past its limit is stopped at its safe point, as Ctrl+C stops it;
  // one that has not ended within the grace is killed with what it started.
  void EnforceLimits() {
    const auto now = WorkerSlot::Clock::now();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      WorkerSlot& slot = slots_[i];
      if (!slot.running) continue;
      if (!slot.overdue && now >= slot.deadline) {
        slot.overdue = true;
        slot.killAt = now + RealTime(kWorkerStopGraceMs);
        ports_[i].stopReason = LimitText(slot.limitMinutes);
        slot.worker->Signal(SIGTERM);
        screen_.Say(ports_[i], ports_[i].stopReason + ": stopping", ports_);
      } else if (slot.overdue && now >= slot.killAt) {
        slot.killAt = WorkerSlot::Clock::time_point::max();
        slot.worker->Kill();
      }
    }
  }

  void TakeSignals() {
    for (int signal = signals_.Next(); signal != 0; signal = signals_.Next()) {
      if (signal == SIGCHLD) {
        CollectEnded();
        continue;
      }
      // The first stops every worker at its safe point; a second ends them
      // at once, as it does a single run.
      if (signal_ == 0) signal_ = signal;
      for (WorkerSlot& slot : slots_) {
        if (slot.running) slot.worker->Signal(signal);
      }
    }
  }

  void CollectEnded() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      int code = 0;
      bool bySignal = false;
      if (!slots_[i].running || !slots_[i].worker->Collect(code, bySignal)) continue;
      slots_[i].running = false;
      // What the worker wrote before it ended is all in the pipes now.
      Drain(i, true);
      Drain(i, false);
      FleetPort& port = ports_[i];
      // Only the signal passed on counts as an interruption; another one
      // that ended a worker (a crash) is a failure.
      const bool passedOn = bySignal && code - kExitSignalBase == signal_;
      if (bySignal && !passedOn && !slots_[i].overdue) {
        port.note = "the worker was ended by signal " + std::to_string(code - kExitSignalBase);
      }
      // The outcome is shown once, in the summary table at the end.
      port.Ended(bySignal && !passedOn ? kExitFailed : code, FleetPort::Clock::now());
      screen_.Redraw(ports_);
    }
  }

  // Reads what the pipe holds now; closes it at its end.
  void Drain(std::size_t index, bool progress) {
    FleetWorker& worker = *slots_[index].worker;
    const int fd = progress ? worker.ProgressFd() : worker.ErrorFd();
    if (fd < 0) return;
    LineAssembler& lines = progress ? slots_[index].progress : slots_[index].errors;
    const auto sink = [&](std::string_view line) { progress ? OnProgress(index, line) : OnError(index, line); };
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        lines.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), sink);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      lines.Finish(sink);
      progress ? worker.CloseProgress() : worker.CloseError();
      return;
    }
  }

  void OnError(std::size_t index, std::string_view line) {
    ports_[index].lastWords.emplace_back(line);
    screen_.Say(ports_[index], line, ports_);
  }

  void OnProgress(std::size_t index, std::string_view text) {
    const std::optional<ProgressLine> line = ProgressLine::Parse(text);
    if (!line) return;  // not the channel's format: nothing to learn from it
    FleetPort& port = ports_[index];
    const int percentBefore = port.percent;
    const int minutesBefore = port.downloadMinutes;
    port.Apply(*line);
    if (port.downloadMinutes != minutesBefore && !slots_[index].overdue) {
      // No estimate of a run is longer than the longest there is.
      const auto minutes = std::min(static_cast<std::uint32_t>(port.downloadMinutes), LongestDownloadMinutes());
      slots_[index].SetLimit(port.started, WorkerLimitMinutes(minutes));
    }
    if (screen_.Terminal()) {
      screen_.Redraw(ports_);
      return;
    }
    Narrate(port, *line, percentBefore);
  }

  // Piped: the event as a line of its own.
  void Narrate(const FleetPort& port, const ProgressLine& line, int percentBefore) {
    const std::string event = line.Event();
    if (event == "phase") {
      screen_.Say(port, "[" + line.Text("phase") + "]", ports_);
    } else if (event == "identity") {
      for (const char* key : {"instrument", "serial", "version", "offered"}) {
        if (line.Has(key)) screen_.Say(port, std::string(key) + ": " + line.Text(key), ports_);
      }
    } else if (event == "progress" && port.percent / kFleetPercentStep > percentBefore / kFleetPercentStep) {
      screen_.Say(port, "program " + port.PercentText(), ports_);
    } else if (event == "log") {
      for (const std::string& part : SplitLogText(line.Text("text"))) screen_.Say(port, TerminalWording(part), ports_);
    }
  }

  const ConsoleOptions& options_;
  std::string dir_;
  FleetScreen& screen_;
  FleetSignals signals_;
  std::vector<FleetPort> ports_;
  std::vector<WorkerSlot> slots_;
  int signal_ = 0;
};

}  // namespace

int FleetExitCode(const std::vector<FleetPort>& ports, int signal) {
  if (signal != 0) return ExitCodeOfSignal(signal);
  bool failed = false, found = false, left = false;
  for (const FleetPort& port : ports) {
    switch (port.outcome) {
      case PortOutcome::Updated:
      case PortOutcome::Current: found = true; break;
      case PortOutcome::NotProgrammed: found = left = true; break;
      case PortOutcome::Failed:
      case PortOutcome::Interrupted:
      case PortOutcome::Running: failed = true; break;
      case PortOutcome::NotFound:
      case PortOutcome::Skipped: break;
    }
  }
  if (failed) return kExitFailed;
  if (!found) return kExitNotFound;
  return left ? kExitNotProgrammed : kExitSuccess;
}

int RunFleet(const ConsoleOptions& options, const updater::Installation& installation, std::ostream& out,
             bool outIsTerminal) {
  // A reader that goes away (`| head`) must not end the parent: its workers
  // would be left without anyone to collect them and sum up. Writes then
  // fail and the stream stops taking them; supervising goes on.
  ::signal(SIGPIPE, SIG_IGN);
  // As in a single run, the user signals carry no meaning; their default
  // action would end the parent, and with it every worker's run.
  ::signal(SIGUSR1, SIG_IGN);
  ::signal(SIGUSR2, SIG_IGN);
  if (!InstallationReadable(installation, out)) return kExitConfig;
  winsize size{};
  const bool sized = outIsTerminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
  FleetScreen screen(out, outIsTerminal, sized ? size.ws_col : 0);
  FleetRun run(options, options.dir.empty() ? std::string() : installation.workDir, screen);
  return run.Run();
}

}  // namespace console
