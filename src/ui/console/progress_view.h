#pragma once
// ProgressView: the console's view with a machine-readable progress channel
// beside it (`--progress-fd N`). Every call goes on to the view it wraps;
// what a watcher of the run needs goes to descriptor N as one ProgressLine
// per event:
//   phase     "phase": search | identify | program | finish
//   identity  any of "instrument", "serial", "version", "offered" once known
//
// "minutes", with "offered" and on entering the program phase, is the
// longest download time the run could tell its user for this instrument.
//   progress  "percent" 0..100 while programming, when it changes
//   log       "text": a line of the log area or a message box
//   clear     the log area was emptied (what follows is the run's last word)
//   end       "exit": the session's exit code; "outcome" as the run's update
//             history record has it (updated, current, declined, failed,
//             interrupted; missing when the run leaves none, e.g. no
//             instrument found), "version_before", "version_after" and
//             "version_offered" as the instrument and the firmware file give
//             them, when known
// A reader that has gone away (EPIPE) silences the channel; the run goes on
// to its end, since a stopped run could strand the instrument.
#include <functional>
#include <memory>
#include <string>

#include "run/forwarding_view.h"
#include "ui/console/progress_line.h"

namespace console {

enum class RunPhase { Search, Identify, Program, Finish };

/// How a session ended: the "end" event's fields (texts UTF-8, empty when
/// unknown).
struct SessionEnd {
  int exitCode = 0;
  std::string outcome;
  std::string versionBefore;
  std::string versionAfter;
  std::string versionOffered;
};

/// "search", "identify", "program", "finish".
const char* PhaseName(RunPhase phase);

class ProgressView final : public updater::ForwardingView {
 public:
  /// A view that writes to `fd` (not owned) and forwards to `inner`.
  ProgressView(updater::UpdateView& inner, int fd);

  /// Null when `fd` is negative (no channel asked for). Ignores SIGPIPE for
  /// the process, so a reader's end cannot kill a run.
  static std::unique_ptr<ProgressView> Attach(int fd, updater::UpdateView& inner);

  /// Where the "minutes" of the program phase come from.
  void SetDownloadEstimate(std::function<int()> minutes) { downloadMinutes_ = std::move(minutes); }

  /// The "end" event.
  void End(const SessionEnd& end);

  void AddLogLine(std::string_view text) override;
  void ClearLog() override;
  void SetIdentityField(updater::IdentityField field, std::string_view text) override;
  void SetStatusPanel(int panel, std::string_view text) override;
  void AppendStatusPanel(int panel, std::string_view text) override;
  void SetProgress(int position) override;
  void SetProgressMax(int maximum) override;
  updater::BoxAnswer MessageBox(std::string_view text, std::string_view caption, updater::BoxIcon icon,
                                updater::BoxButtons buttons) override;
  void SimpleMessage(std::string_view text) override;

 private:
  void Write(const ProgressLine& line);
  void EnterPhase(RunPhase phase);
  void ReportPercent();
  void ReportLog(std::string_view text);
  void ReportOffered();
  void AddEstimate(ProgressLine& line) const;

  int fd_;
  RunPhase phase_ = RunPhase::Search;
  int progressMax_ = 0;
  int percent_ = -1;
  std::string offered_;
  std::function<int()> downloadMinutes_;
};

}  // namespace console
