#include "ui/console/console_app.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "history/history_record.h"
#include "platform/environment.h"
#include "platform/plain_message_loop.h"
#include "platform/serial_port_map.h"
#include "ui/console/interrupt_watcher.h"
#include "ui/console/log_lock.h"
#include "ui/console/progress_view.h"
#include "updater/app_texts.h"
#include "run/bilingual_text.h"
#include "updater/port_table.h"
#include "updater/workflow/download_time.h"
#include "updater/workflow/workflow.h"

namespace console {
namespace {

constexpr platform::Tick kIdleWaitMs = 60000;

constexpr updater::BiText<80> kStartAgain{{"Update erneut starten?", "Start the update again?"}};
constexpr updater::BiText<140> kItemNotAvailable{
    {"Dieser Men\xFC" "punkt ist nicht verf\xFC" "gbar: keine passende Firmware-Datei.",
     "This menu item is not available: no matching firmware file."}};

constexpr updater::MenuItem kModelItems[4] = {updater::MenuItem::Multi77x, updater::MenuItem::PH77x,
                                              updater::MenuItem::Oxi77x, updater::MenuItem::Cond77x};

// Starts the run as the options say: a model item or "Lab XXX" when given and
// enabled, OK otherwise. False when the chosen item is not available.
bool StartRun(const ConsoleOptions& options, updater::TUpdateForm& form, ConsoleView& view) {
  if (options.model >= 0) {
    const bool available = view.MenuVisible(updater::MenuItem::Programming) &&
                           view.MenuEnabled(kModelItems[options.model]);
    if (available) form.TG77xProgrammingClick(options.model);
    return available;
  }
  if (options.lab) {
    // The click disables the item, so whether it was there is asked first.
    const bool available = view.MenuEnabled(updater::MenuItem::LabXXX);
    if (available) form.LabXXXClick();
    return available;
  }
  form.OkBitBtnClick();
  return true;
}

// When no port of the map can be opened there is nothing to search on: says
// why for each port and returns true. The installation's language is not
// known yet, so the text is English, as the console's own messages are.
bool NoUsablePort(platform::MessageLoop& loop, updater::UpdateView& view) {
  updater::TPortTable ports(loop, [](const char*) {});
  ports.SetLanguage(updater::kEnglish);
  ports.Scan();
  if (ports.UsableCount() > 0) return false;
  view.AddLogLine(updater::texts::kNoUsablePort.Pick(updater::kEnglish));
  for (const std::string& reason : ports.UnusableReasons()) view.AddLogLine(reason);
  return true;
}

// Delivers messages and timers until the window closes or a run has ended.
void RunUntilRunEnds(platform::MessageLoop& loop, updater::TUpdateForm& form) {
  while (!form.Closed() && form.Outcome() == updater::RunOutcome::None) {
    loop.WaitForMessage(loop.GetClock().Now() + kIdleWaitMs);
    loop.ProcessPendingMessages();
  }
}

// A session that ended before a run could: only the exit code is known.
SessionEnd ExitOnly(int code) {
  SessionEnd end;
  end.exitCode = code;
  return end;
}

// How the run ended as its update history record tells it: the same outcome
// and versions, so that a watcher of the progress channel agrees with the history.
SessionEnd EndOfRun(updater::TUpdateForm& form, updater::RunOutcome outcome) {
  SessionEnd end;
  // A run the window's closing cut short is recorded as interrupted.
  const updater::RunOutcome recorded = outcome == updater::RunOutcome::None ? updater::RunOutcome::Interrupted : outcome;
  const std::optional<history::Outcome> kind = updater::HistoryOutcome(recorded, form.History().NothingWasToDo());
  if (!kind) return end;
  const history::HistoryRecord& record = form.History().Record();
  end.outcome = history::OutcomeName(*kind);
  end.versionBefore = record.versionBefore;
  end.versionAfter = record.versionAfter;
  end.versionOffered = record.versionOffered;
  return end;
}

// Start-up, the run and, on a terminal, the runs after it; the exit code.
SessionEnd RunSession(const ConsoleOptions& options, updater::TUpdateForm& form, ConsoleView& view) {
  if (!form.Start()) return ExitOnly(kExitConfig);
  // A configured fixed port that cannot be opened leaves nothing to search on.
  if (form.Ports().OpenCount() == 0) {
    form.Close();
    return ExitOnly(kExitNotFound);
  }
  if (options.debug) form.FormKeyUp(updater::HiddenKey::ToggleDebug);
  if (options.noVersionCheck) form.FormKeyUp(updater::HiddenKey::ToggleVersionCheck);
  form.SetIdentifyOnly(options.identify);
  form.SetLeaveCurrent(options.leaveCurrent);
  if (!StartRun(options, form, view)) {
    view.AddLogLine(kItemNotAvailable.Pick(form.Language()));
    form.Close();
    return ExitOnly(kExitConfig);
  }
  for (;;) {
    RunUntilRunEnds(form.Loop(), form);
    if (options.identify || form.Closed() || form.InterruptSignal() != 0 || !view.OkEnabled() ||
        !view.AskOnTerminal(kStartAgain.Pick(form.Language()))) {
      break;
    }
    form.SetOutcome(updater::RunOutcome::None);
    form.OkBitBtnClick();
  }
  const updater::RunOutcome outcome = form.Outcome();
  form.Close();
  SessionEnd end = EndOfRun(form, outcome);
  end.exitCode = form.InterruptSignal() != 0 ? ExitCodeOfSignal(form.InterruptSignal()) : ExitCodeOf(outcome);
  return end;
}

}  // namespace

ExitCode ExitCodeOf(updater::RunOutcome outcome) {
  switch (outcome) {
    case updater::RunOutcome::Succeeded: return kExitSuccess;
    case updater::RunOutcome::NotProgrammed: return kExitNotProgrammed;
    case updater::RunOutcome::NotFound: return kExitNotFound;
    case updater::RunOutcome::Identified: return kExitSuccess;
    case updater::RunOutcome::ConfigError: return kExitConfig;
    case updater::RunOutcome::Failed:
    case updater::RunOutcome::Interrupted:
    case updater::RunOutcome::None: break;
  }
  return kExitFailed;
}

int ExitCodeOfSignal(int signal) { return kExitSignalBase + signal; }

bool ApplyInstallationOptions(ConsoleOptions& options, updater::Installation& installation,
                              std::string& error) {
  // The user typed a relative log name where the program started, not where --dir leads.
  if (!options.logFile.empty() && options.logFile.front() != '/')
    options.logFile = platform::CurrentDirectory() + "/" + options.logFile;
  if (!options.ports.empty()) {
    std::string list;
    for (std::size_t i = 0; i < options.ports.size(); ++i) list += (i == 0 ? "" : ",") + options.ports[i];
    ::setenv("UPDATER_PORTS", list.c_str(), 1);
  }
  // One device at two COM numbers would have two readers of its replies.
  if (const char* list = std::getenv("UPDATER_PORTS"); list != nullptr) {
    const std::string twice = platform::DuplicatePort(platform::ParsePortList(list));
    if (!twice.empty()) {
      error = twice + ": each serial device may be given only once (--ports or UPDATER_PORTS)";
      return false;
    }
  }
  if (!options.dir.empty()) {
    if (::chdir(options.dir.c_str()) != 0) {
      error = "cannot change into the directory " + options.dir;
      return false;
    }
    installation.workDir = platform::CurrentDirectory();
    installation.programDir = installation.workDir;
    return true;
  }
  installation.workDir = platform::CurrentDirectory();
  installation.programDir = platform::ExecutableDirectory();
  return true;
}

int RunConsole(const ConsoleOptions& options, const updater::Installation& installation, ConsoleIo io) {
  // A session always runs the whole workflow; a program that registered no
  // programming back-ends gets runs that fail clearly when they reach programming.
  static const loaders::LoaderRegistry none;
  if (!updater::CurrentWorkflowMaker()) updater::SetWorkflowMaker(updater::WorkflowWith(none));
  platform::PlainMessageLoop loop;
  const InterruptWatcher interrupts(loop);
  ConsoleView view(io, options.answers, installation.workDir);
  // With --progress-fd, everything the run shows is also reported on that channel.
  const std::unique_ptr<ProgressView> progress = ProgressView::Attach(options.progressFd, view);
  updater::UpdateView& shown = progress ? static_cast<updater::UpdateView&>(*progress) : view;
  const auto ended = [&progress](const SessionEnd& end) {
    if (progress) progress->End(end);
    return end.exitCode;
  };
  if (NoUsablePort(loop, shown)) return ended(ExitOnly(kExitNotFound));
  // Held until the form has closed the log it writes.
  std::unique_ptr<LogLock> logLock;
  updater::TUpdateForm form(loop, shown, installation);
  // The upper bound of the estimate whatever way the run programs: a watcher
  // derives its limit from it.
  if (progress) {
    progress->SetDownloadEstimate(
        [&form] { return static_cast<int>(updater::DownloadMinutes(updater::DK_LONG, form.Record(), true)); });
  }
  if (!options.logFile.empty()) {
    std::string why;
    logLock = LogLock::Take(options.logFile, why);
    if (!logLock || !form.Trace().OpenFile(options.logFile)) {
      shown.AddLogLine(why.empty() ? "Cannot write the log file " + options.logFile : why);
      return ended(ExitOnly(kExitUsage));
    }
  }
  const SessionEnd end = RunSession(options, form, view);
  view.EndOutput();
  form.Trace().Note("exit code " + std::to_string(end.exitCode));
  return ended(end);
}

}  // namespace console
