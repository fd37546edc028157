// TUpdateForm: the run's record in the update history, begun by the workflow
// and ended with the run's outcome.
#include "updater/update_form.h"

namespace updater {
namespace {

constexpr BiText<100> kHistoryNotWritten{
    {"Warnung: Der Verlauf der Updates konnte nicht geschrieben werden: ",
     "Warning: the update history could not be written: "}};
constexpr BiText<120> kHistoryNotSynced{
    {"Warnung: Der Verlauf der Updates ist geschrieben, aber vielleicht noch nicht auf dem Datentr\xE4ger: ",
     "Warning: the update history was written but may not be on disk yet: "}};

}  // namespace

std::optional<history::Outcome> HistoryOutcome(RunOutcome outcome, bool nothingToDo) {
  switch (outcome) {
    case RunOutcome::Succeeded: return history::Outcome::Updated;
    case RunOutcome::NotProgrammed: return nothingToDo ? history::Outcome::Current : history::Outcome::Declined;
    case RunOutcome::Failed:
    case RunOutcome::ConfigError: return history::Outcome::Failed;
    case RunOutcome::Interrupted: return history::Outcome::Interrupted;
    case RunOutcome::NotFound:
    case RunOutcome::Identified:
    case RunOutcome::None: break;
  }
  return std::nullopt;
}

void TUpdateForm::BeginRunRecord() {
  shown_.NewRun();
  history_.Begin();
}

void TUpdateForm::BeginRetryRecord() {
  shown_.NewRun();
  history_.BeginRetry();
}

// What the user was told when the run failed: the error boxes, then what the
// log area shows at the end. An interrupted run's word is the interruption
// (and the abort text), which the run shows on a cleared log area; an error
// box it showed earlier did not end it.
std::string TUpdateForm::FailureText(bool interrupted) const {
  std::string text;
  if (!interrupted) {
    for (const std::string& box : shown_.ErrorBoxes()) text += (text.empty() ? "" : "\n") + box;
  }
  for (const std::string& line : shown_.LogLines()) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void TUpdateForm::EndHistoryRecord(RunOutcome outcome) {
  const std::optional<history::Outcome> kind = HistoryOutcome(outcome, history_.NothingWasToDo());
  if (!kind) {
    history_.Drop();
    return;
  }
  const bool interrupted = *kind == history::Outcome::Interrupted;
  const bool failure = *kind == history::Outcome::Failed || interrupted;
  const history::AppendResult appended =
      history_.End(*kind, record_->OfferedVersionText.view(), failure ? FailureText(interrupted) : "");
  if (appended.state == history::AppendResult::State::Stored) return;
  const bool written = appended.state == history::AppendResult::State::NotSynced;
  runLog_.Note(std::string(written ? "the update history was written, not known to be on disk: "
                                   : "the update history could not be written: ") +
               appended.reason);
  const std::string_view warning =
      written ? kHistoryNotSynced.Pick(Language()) : kHistoryNotWritten.Pick(Language());
  view_.AddLogLine(std::string(warning) + appended.reason);
}

}  // namespace updater
