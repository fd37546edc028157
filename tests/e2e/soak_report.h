#pragma once
// The soak's summary: counts per family and in total, and every run that
// went wrong with its fault and a command line that runs it again.
#include <ostream>
#include <string>
#include <vector>

#include "soak_plan.h"
#include "soak_trial.h"

namespace soak {

struct RunRecord {
  Draw draw;
  TrialResult result;
};

/// True for the outcomes that make the soak fail.
bool IsBad(Outcome outcome);

/// Writes the runs worth a look (bad ones, and updates no run owned up to),
/// then `heading` (the seed) and the table of counts.
void WriteReport(std::ostream& out, const std::string& heading, const std::vector<RunRecord>& runs);

}  // namespace soak
