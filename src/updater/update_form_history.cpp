// TUpdateForm: the run's record in the update history, begun by the workflow
// and ended with the run's outcome.
#include "updater/update_form.h"

namespace updater {
namespace {

constexpr BiText<100> kHistoryNotWritten{
    {"Warnung: Der Verlauf der Updates konnte nicht geschrieben werden: ",
     "Warning: the update history could not be written: "}};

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

}  // namespace

void TUpdateForm::BeginRunRecord() {
  shown_.NewRun();
  history_.Begin();
}

void TUpdateForm::BeginRetryRecord() {
  shown_.NewRun();
  history_.BeginRetry();
}

// What the user was told when the run failed: the error boxes, then what the
// log area shows at the end.
std::string TUpdateForm::FailureText() const {
  std::string text;
  for (const std::string& box : shown_.ErrorBoxes()) text += (text.empty() ? "" : "\n") + box;
  for (const std::string& line : shown_.LogLines()) text += (text.empty() ? "" : "\n") + line;
  return text;
}

void TUpdateForm::EndHistoryRecord(RunOutcome outcome) {
  const std::optional<history::Outcome> kind = HistoryOutcome(outcome, history_.NothingWasToDo());
  if (!kind) {
    history_.Drop();
    return;
  }
  const bool failure = *kind == history::Outcome::Failed || *kind == history::Outcome::Interrupted;
  const std::string reason = history_.End(*kind, record_->OfferedVersionText.view(), failure ? FailureText() : "");
  if (reason.empty()) return;
  runLog_.Note("the update history could not be written: " + reason);
  view_.AddLogLine(std::string(kHistoryNotWritten.Pick(Language())) + reason);
}

}  // namespace updater
