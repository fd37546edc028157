#include "ui/console/fleet_port.h"

#include <utility>

#include "ui/console/console_app.h"
#include "ui/console/terminal_wording.h"

namespace console {
namespace {

// Enough for an abort text and the reason before it.
constexpr std::size_t kLastWordsKept = 8;

RunPhase PhaseOfName(const std::string& name, RunPhase otherwise) {
  for (RunPhase phase : {RunPhase::Search, RunPhase::Identify, RunPhase::Program, RunPhase::Finish}) {
    if (name == PhaseName(phase)) return phase;
  }
  return otherwise;
}

}  // namespace

const char* OutcomeName(PortOutcome outcome) {
  switch (outcome) {
    case PortOutcome::Running: return "running";
    case PortOutcome::Updated: return "updated";
    case PortOutcome::Current: return "current";
    case PortOutcome::NotProgrammed: return "not programmed";
    case PortOutcome::NotFound: return "not found";
    case PortOutcome::Failed: return "failed";
    case PortOutcome::Interrupted: return "interrupted";
    case PortOutcome::Skipped: break;
  }
  return "skipped";
}

std::optional<PortOutcome> OutcomeOfField(std::string_view name) {
  constexpr std::pair<std::string_view, PortOutcome> kNames[] = {{"updated", PortOutcome::Updated},
                                                                 {"current", PortOutcome::Current},
                                                                 {"declined", PortOutcome::NotProgrammed},
                                                                 {"failed", PortOutcome::Failed},
                                                                 {"interrupted", PortOutcome::Interrupted}};
  for (const auto& [text, outcome] : kNames) {
    if (name == text) return outcome;
  }
  return std::nullopt;
}

std::string OutcomeText(const FleetPort& port) {
  const std::string name = OutcomeName(port.outcome);
  return port.stopReason.empty() ? name : name + " (" + port.stopReason + ")";
}

void FleetPort::TakeEnd(const ProgressLine& line) {
  reported = OutcomeOfField(line.Text("outcome"));
  // For an update, the run's record is the word on its versions: one it did
  // not learn (an instrument found in its boot loader reports none before)
  // stays unknown rather than borrowed from another moment of the run.
  const bool updated = reported == PortOutcome::Updated;
  if (line.Has("version_before") || updated) versionBefore = line.Text("version_before");
  if (line.Has("version_after") || updated) versionNow = line.Text("version_after");
  if (line.Has("version_offered")) offered = line.Text("version_offered");
}

void FleetPort::Apply(const ProgressLine& line) {
  const std::string event = line.Event();
  if (const auto minutes = line.Number("minutes"); minutes && *minutes >= 0) {
    downloadMinutes = static_cast<int>(*minutes);
  }
  if (event == "end") {
    TakeEnd(line);
  } else if (event == "phase") {
    phase = PhaseOfName(line.Text("phase"), phase);
  } else if (event == "identity") {
    if (line.Has("instrument")) instrument = line.Text("instrument");
    if (line.Has("serial")) serial = line.Text("serial");
    if (line.Has("offered")) offered = line.Text("offered");
    if (line.Has("version")) {
      versionNow = line.Text("version");
      if (versionBefore.empty()) versionBefore = versionNow;
    }
  } else if (event == "progress") {
    const int now = static_cast<int>(line.Number("percent").value_or(percent));
    if (percent >= 0 && now < percent) ++pass;
    percent = now;
  } else if (event == "log") {
    lastWords.push_back(line.Text("text"));
    if (lastWords.size() > kLastWordsKept) lastWords.pop_front();
  } else if (event == "clear") {
    lastWords.clear();
  }
}

std::string FleetPort::PercentText() const {
  return (pass > 1 ? "pass " + std::to_string(pass) + " " : std::string()) + std::to_string(percent) + "%";
}

void FleetPort::Ended(int exitCode, Clock::time_point when) {
  ended = when;
  if (reported) {
    outcome = *reported;
    return;
  }
  if (exitCode > kExitSignalBase) {
    outcome = PortOutcome::Interrupted;
    return;
  }
  switch (exitCode) {
    case kExitSuccess: outcome = PortOutcome::Updated; break;
    case kExitNotProgrammed: outcome = PortOutcome::NotProgrammed; break;
    case kExitNotFound: outcome = PortOutcome::NotFound; break;
    default: outcome = PortOutcome::Failed; break;
  }
}

std::string FleetPort::FailureText() const {
  std::string text = note;
  for (const std::string& line : lastWords) {
    // A message's own line breaks, as the log area shows them.
    for (std::size_t start = 0; start <= line.size();) {
      std::size_t end = line.find_first_of("\r\n", start);
      if (end == std::string::npos) end = line.size();
      if (end > start) text += (text.empty() ? "" : "\n") + TerminalWording(line.substr(start, end - start));
      start = end + 1;
    }
  }
  return text;
}

double FleetPort::Seconds(Clock::time_point now) const {
  const Clock::time_point end = outcome == PortOutcome::Running ? now : ended;
  return std::chrono::duration<double>(end - started).count();
}

}  // namespace console
