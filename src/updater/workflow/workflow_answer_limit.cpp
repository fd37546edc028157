// TWorkflow: the limit on every answer the run waits for once it has decided
// to program. The instrument's firmware answers a command within
// milliseconds; one that does not answer within the limit has fallen silent,
// lost its power or refused the command, and nothing it could still send
// would move the run on. Without the limit the run would wait for good.
//
// The limit runs from each command the run sends (Send, WriteAwaited) until
// the next one. A back-end that runs, the Basic-Loader download and the wait
// for the new firmware's report have limits of their own, and a run that has
// ended waits for nothing: an expiry then does nothing.
#include <algorithm>
#include <string>

#include "core/fixed_text.h"
#include "core/text_helpers.h"
#include "loaders/basic_loader_texts.h"
#include "updater/workflow/air_pressure.h"
#include "updater/workflow/workflow.h"
#include "updater/workflow/workflow_codes.h"
#include "updater/workflow/workflow_texts.h"

namespace updater {
namespace {

// The instrument updates its sensor by itself after this command and reports
// only when done: as long as the user was told the download may last.
constexpr std::string_view kSelfUpdate = "A.2005\r\n";
constexpr platform::Tick kMsPerMinute = 60000;

std::string_view Trimmed(std::string_view command) {
  while (!command.empty() && (command.back() == '\r' || command.back() == '\n'))
    command.remove_suffix(1);
  return command;
}

}  // namespace

void TWorkflow::WriteAwaited(std::string_view command) {
  const core::FixedText<300> text(command);
  form_.WriteCommand(text.c_str());
  ArmAnswerLimit(command);
}

void TWorkflow::ArmAnswerLimit(std::string_view command) {
  if (!answerLimitOn_ || awaitingReport_) return;
  platform::Tick limit = kAnswerLimitMs;
  if (command == kSelfUpdate && !terminalPath_) {
    limit = std::max(limit, static_cast<platform::Tick>(shownMinutes_) * kMsPerMinute);
  }
  awaitedCommand_ = Trimmed(command);
  answerTimer_->SetInterval(limit);
  answerTimer_->SetEnabled(true);
}

void TWorkflow::StopAnswerLimit() { answerTimer_->SetEnabled(false); }

void TWorkflow::AnswerOverdue() {
  const platform::Tick limit = answerTimer_->Interval();
  StopAnswerLimit();
  if (form_.Outcome() != RunOutcome::None || backEndsRunning_ > 0 || awaitingReport_ ||
      interruptReported_)
    return;
  const std::string said = core::ReplaceAll(
      core::ReplaceAll(Output().Pick(texts::kNoAnswer), "COMMAND", awaitedCommand_.view()),
      "SECONDS", std::to_string(limit / 1000));
  LogText(said);
  // The steps that wait for acknowledgements stop taking them.
  form_.Events().Unsubscribe(AirPressureCallback, this);
  form_.Events().Unsubscribe(DataFileCallback, this);
  dataFile_.reset();
  sending_ = false;
  form_.SetAirPressureRow(kAirPressureNone);
  if (terminalPath_) {
    // The terminal's Basic-Loader may have begun: the instrument needs the
    // power cycle and the new start that its abort text asks for.
    LogText(Output().Pick(loaders::basic::kAborted));
    form_.SetOutcome(RunOutcome::Failed);
    return;
  }
  // A timer's expiry comes from the message loop, outside any drain.
  Post(EV_PROGRAM_FAILED);
  form_.ProcessEvents();
}

}  // namespace updater
