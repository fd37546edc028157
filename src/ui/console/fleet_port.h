#pragma once
// FleetPort: one port of an `--all` run as the parent knows it, from what
// its worker reported on the progress channel and how the worker ended.
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "ui/console/progress_line.h"
#include "ui/console/progress_view.h"

namespace console {

enum class PortOutcome {
  Running,
  Updated,        ///< programmed with the offered version
  Current,        ///< already had the offered version; left as it was
  NotProgrammed,  ///< left by decision (newer software, wrong instrument)
  NotFound,       ///< no instrument answered on the port
  Failed,         ///< programming failed, or the worker could not run
  Interrupted,    ///< stopped at a safe point by a signal
  Skipped,        ///< not searched: the port is held by another program or absent
};

/// "updated", "current", "not programmed", ...
const char* OutcomeName(PortOutcome outcome);
/// The outcome a worker's "end" event names ("updated", "current",
/// "declined", "failed", "interrupted"); nullopt for any other text.
std::optional<PortOutcome> OutcomeOfField(std::string_view name);

struct FleetPort;
/// The outcome's name, with the reason when the parent stopped the worker:
/// "interrupted (no end within 11 min)".
std::string OutcomeText(const FleetPort& port);

struct FleetPort {
  using Clock = std::chrono::steady_clock;

  int com = 0;           ///< 1 for COM1
  std::string path;      ///< /dev/ttyUSB0
  std::string byId;      ///< its /dev/serial/by-id/ name, when it has one
  RunPhase phase = RunPhase::Search;
  int percent = -1;      ///< -1 until programming reports progress
  int pass = 1;          ///< the transfer pass: a percent that goes down starts the next
  std::string instrument, serial;
  std::string versionBefore;  ///< the version found by the identification
  std::string versionNow;     ///< the version it reported last
  std::string offered;
  PortOutcome outcome = PortOutcome::Running;
  std::optional<PortOutcome> reported;  ///< the outcome the worker's "end" event carried
  int downloadMinutes = -1;             ///< the worker's download estimate, -1 until told
  std::string stopReason;               ///< why the parent stopped the worker ("no end within ...")
  std::string note;             ///< why a port was skipped or a worker failed to run
  std::deque<std::string> lastWords;  ///< log lines since the log was last cleared (the failure text)
  Clock::time_point started{};
  Clock::time_point ended{};

  std::string ComName() const { return "COM" + std::to_string(com); }
  /// by-id name when there is one, else the path.
  const std::string& Device() const { return byId.empty() ? path : byId; }

  /// "42%", or "pass 2 42%" from a family's second pass on, so that the
  /// figure going down reads as the next pass.
  std::string PercentText() const;
  /// Takes in one event of the worker's progress channel.
  void Apply(const ProgressLine& line);
  /// The worker ended with `exitCode` (as a shell reports it): the outcome
  /// it reported, else the one its exit code means.
  void Ended(int exitCode, Clock::time_point when);
  /// Takes in the worker's "end" event: its outcome and versions as they are.
  void TakeEnd(const ProgressLine& line);
  /// The failure text: the run's last words, one line each.
  std::string FailureText() const;
  /// Seconds from the start to the end (or to `now` while it runs).
  double Seconds(Clock::time_point now) const;
};

}  // namespace console
