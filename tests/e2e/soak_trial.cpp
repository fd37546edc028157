#include "soak_trial.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "../updater/simulator_process.h"
#include "../updater/temp_installation.h"
#include "soak_judge.h"
#include "soak_operator.h"
#include "soak_session.h"

namespace soak {
namespace {

using updater::testing::Simulator;
using updater::testing::TempInstallation;

constexpr auto kWatchStep = std::chrono::milliseconds(20);
constexpr const char* kUpdatedWhenFailed = "the first run said it failed, but the instrument ran the new firmware";

struct SessionEnd {
  bool ended = false;
  int code = -1;
  bool retried = false;  ///< the user did what a failure asked and let the program go on
};

// Watches `session` until it ends, or kills it once it has gone on for
// `limit` since it started or was last answered, and answers its questions
// as the user does. His one retry after a failure, when `act` is given, first
// does what the failure's text says (`act` gets the text shown so far).
SessionEnd Attend(Session& session, std::chrono::seconds limit, const std::function<void(const std::string&)>& act) {
  SessionEnd end;
  std::size_t answered = 0;
  std::size_t asked = 0;  // where the text of the next question begins
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!session.Ended(end.code)) {
    if (std::chrono::steady_clock::now() > deadline) {
      session.Kill();
      return end;
    }
    const std::string shown = session.Output();
    if (CountQuestions(shown) > answered) {
      const std::size_t question = shown.find("[y/n]", asked);
      const std::string text = shown.substr(asked, question - asked);
      asked = question + std::string_view("[y/n]").size();
      ++answered;
      const Answer answer = AnswerTo(text, act && !end.retried);
      if (answer == Answer::kActThenYes) {
        act(shown);
        end.retried = true;
      }
      session.Type(answer == Answer::kNo ? "n" : "y");
      deadline = std::chrono::steady_clock::now() + limit;
      continue;
    }
    std::this_thread::sleep_for(kWatchStep);
  }
  end.ended = true;
  return end;
}

void Install(const Family& family, const TempInstallation& install) {
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/" + family.preset, install.Path(),
                        std::filesystem::copy_options::recursive);
  // The program looks for the maker's library and tools in its installation.
  for (const char* standIn : {"libVorloM16Updater.so", "HEXLoad_8N1", "PIC32_Serial_Bootloader"}) {
    std::filesystem::copy(std::string(STANDIN_DIR) + "/" + standIn, install.Path());
  }
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of("\r\n ");
  if (end == std::string::npos) return "";
  const std::size_t start = text.find_last_of('\n', end);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  return text.substr(from, end - from + 1);
}

class Trial {
 public:
  Trial(const Draw& draw, const TrialOptions& options)
      : draw_(draw),
        family_(*draw.family),
        limits_(options.limits),
        keepDir_(options.keepDir),
        port_(dump_.Path() + "/port"),
        sim_(dump_.Path(), {}, {draw.fault}, family_.preset, port_) {
    Install(family_, install_);
  }

  TrialResult Run() {
    if (sim_.Pty().empty()) return Finish(Outcome::kNotRecoverable, "the simulator did not start");
    Session first(Arguments(1), dump_.Path() + "/out-1.txt");
    const SessionEnd end = Attend(first, limits_.run, [this](const std::string& shown) { Act(shown); });
    shown_ = first.Output();
    if (!end.ended) return Finish(Outcome::kNoEnd, "the first run did not end");
    if (end.code == 0) return Judged(end.retried ? Outcome::kSecondRun : Outcome::kInPlace);
    if (end.retried) return JudgedFailure();
    // The program ended: the user does what its text says and starts it again.
    Act(shown_);
    Session second(Arguments(2), dump_.Path() + "/out-2.txt");
    const SessionEnd again = Attend(second, limits_.run, {});
    shown_ = second.Output();
    if (!again.ended) return Finish(Outcome::kNoEnd, "the program started anew did not end");
    return again.code == 0 ? Judged(Outcome::kSecondRun) : JudgedFailure();
  }

 private:
  std::vector<std::string> Arguments(int run) const {
    return {"--console", "--dir", install_.Path(), "--ports", port_,
            "--log",     dump_.Path() + "/run-" + std::to_string(run) + ".log"};
  }

  // The planned faults are over (a pulled cable is back) and the user does what the text says.
  void Act(const std::string& shown) {
    updatedWhenFailed_ = MemoryVerdict(family_, install_.Path(), dump_.Path(), std::chrono::milliseconds(0)).empty();
    for (const std::string& action : {std::string("clear-faults"), ActionFor(shown, family_)}) {
      if (!sim_.Act(action)) unconfirmed_ += " (the simulator did not confirm " + action + ")";
    }
  }

  // A run said success: the memory decides whether it was one.
  TrialResult Judged(Outcome claimed) {
    const std::string verdict = MemoryVerdict(family_, install_.Path(), dump_.Path(), limits_.settle);
    if (!verdict.empty()) return Finish(Outcome::kFalseSuccess, verdict);
    return updatedWhenFailed_ ? Finish(Outcome::kSaidFailed, kUpdatedWhenFailed) : Finish(claimed, "");
  }

  // The last run failed too: the memory tells whether the instrument is lost.
  TrialResult JudgedFailure() {
    const std::string verdict = MemoryVerdict(family_, install_.Path(), dump_.Path(), limits_.settle);
    return verdict.empty() ? Finish(Outcome::kSaidFailed, kUpdatedWhenFailed) : Finish(Outcome::kNotRecoverable, verdict);
  }

  TrialResult Finish(Outcome outcome, const std::string& what) {
    TrialResult result;
    result.outcome = outcome;
    result.faultFired = FaultFired(dump_.Read("state.json"));
    if (!what.empty()) result.detail = what + unconfirmed_ + "; last words: " + LastLine(shown_);
    if (!what.empty() && !keepDir_.empty()) result.kept = Keep();
    return result;
  }

  // Copies the dump folder (with the outputs and logs of the program's runs) where it stays.
  std::string Keep() const {
    std::string name = std::string(family_.name) + "-" + draw_.fault;
    for (char& c : name) {
      if (c == ':' || c == '@' || c == '+') c = '_';
    }
    const std::filesystem::path kept = std::filesystem::path(keepDir_) / name;
    std::error_code error;
    std::filesystem::create_directories(kept, error);
    std::filesystem::copy(dump_.Path(), kept,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::skip_symlinks,
                          error);
    return error ? "" : kept.string();
  }

  const Draw draw_;
  const Family& family_;
  const Limits limits_;
  const std::string keepDir_;
  TempInstallation install_;
  TempInstallation dump_;
  const std::string port_;
  Simulator sim_;
  std::string shown_;
  bool updatedWhenFailed_ = false;  ///< the instrument held the new firmware when the first run failed
  std::string unconfirmed_;  ///< operator actions the simulator did not confirm: the verdict may be the harness's
};

}  // namespace

TrialResult RunTrial(const Draw& draw, const TrialOptions& options) { return Trial(draw, options).Run(); }

}  // namespace soak
