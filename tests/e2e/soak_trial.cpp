#include "soak_trial.h"

#include <filesystem>
#include <functional>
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

struct SessionEnd {
  bool ended = false;
  int code = -1;
  std::size_t questions = 0;  ///< how often it asked whether to start again
};

// Watches `session` until it ends, or kills it once it has gone on for
// `limit` since it started or was last answered. Asked the first time
// whether to start again, the user first does what the failure's text says
// (`act`, given the text shown so far) and answers yes; without `act`, or
// asked again, no.
SessionEnd Attend(Session& session, std::chrono::seconds limit, const std::function<void(const std::string&)>& act) {
  SessionEnd end;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!session.Ended(end.code)) {
    if (std::chrono::steady_clock::now() > deadline) {
      session.Kill();
      return end;
    }
    const std::string shown = session.Output();
    if (const std::size_t questions = CountStartAgainQuestions(shown); questions > end.questions) {
      const bool again = end.questions == 0 && act;
      end.questions = questions;
      if (again) act(shown);
      session.Type(again ? "y" : "n");
      deadline = std::chrono::steady_clock::now() + limit;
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
  Trial(const Draw& draw, const Limits& limits)
      : family_(*draw.family),
        limits_(limits),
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
    if (end.code == 0) return Judged(end.questions > 0 ? Outcome::kSecondRun : Outcome::kInPlace);
    if (end.questions > 0) return JudgedFailure();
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
            "--log",     dump_.Path() + "/run-" + std::to_string(run) + ".log", "--yes"};
  }

  // The planned faults are over (a pulled cable is back) and the user does what the text says.
  void Act(const std::string& shown) {
    sim_.Act("clear-faults");
    sim_.Act(ActionFor(shown, family_));
  }

  // A run said success: the memory decides whether it was one.
  TrialResult Judged(Outcome claimed) {
    const std::string verdict = MemoryVerdict(family_, install_.Path(), dump_.Path(), limits_.settle);
    return verdict.empty() ? Finish(claimed, "") : Finish(Outcome::kFalseSuccess, verdict);
  }

  // The last run failed too: the memory tells whether the instrument is lost.
  TrialResult JudgedFailure() {
    const std::string verdict = MemoryVerdict(family_, install_.Path(), dump_.Path(), limits_.settle);
    return verdict.empty() ? Finish(Outcome::kSaidFailed, "the instrument holds the new firmware")
                           : Finish(Outcome::kNotRecoverable, verdict);
  }

  TrialResult Finish(Outcome outcome, const std::string& what) {
    TrialResult result;
    result.outcome = outcome;
    result.faultFired = FaultFired(dump_.Read("state.json"));
    if (!what.empty()) result.detail = what + "; last words: " + LastLine(shown_);
    return result;
  }

  const Family& family_;
  const Limits limits_;
  TempInstallation install_;
  TempInstallation dump_;
  const std::string port_;
  Simulator sim_;
  std::string shown_;
};

}  // namespace

TrialResult RunTrial(const Draw& draw, const Limits& limits) { return Trial(draw, limits).Run(); }

}  // namespace soak
