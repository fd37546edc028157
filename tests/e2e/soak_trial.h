#pragma once
// One run of the soak: an update with one fault, as a user does it, and
// what the instrument holds at the end.
#include <chrono>
#include <string>

#include "soak_plan.h"

namespace soak {

enum class Outcome {
  kInPlace,         ///< the first run updated the instrument and said so
  kSecondRun,       ///< the first run failed; the run after the user's action updated it
  kSaidFailed,      ///< a run said it failed while the instrument already held the new firmware and ran it
  kFalseSuccess,    ///< a run said success, but the memory or the version disagrees
  kNotRecoverable,  ///< the run after the user's action did not update the instrument either
  kNoEnd,           ///< a run did not end within its limit and was killed
};

struct TrialResult {
  Outcome outcome = Outcome::kNotRecoverable;
  bool faultFired = false;
  std::string detail;  ///< for anything but an update: what was wrong, and the program's last words
  std::string kept;    ///< where the run's files were kept, if they were
};

struct Limits {
  std::chrono::seconds run{45};  ///< wall-clock limit of one run of the program
  std::chrono::milliseconds settle{5000};  ///< how long the new version may take to report after a success
};

struct TrialOptions {
  Limits limits;
  /// When set, a run that went wrong leaves its dump, outputs and logs in a
  /// folder of its own below this one.
  std::string keepDir;
};

TrialResult RunTrial(const Draw& draw, const TrialOptions& options);

}  // namespace soak
