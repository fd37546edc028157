#pragma once
// The soak's verdict on an instrument, from the simulator's memory alone:
// its dump must hold the family's firmware exactly, and its state must
// report the new version.
#include <chrono>
#include <string>

#include "soak_plan.h"

namespace soak {

/// Empty when the simulator whose dump is in `dumpDir` holds the firmware of
/// the installation in `installDir` and reports its version; otherwise what
/// differs. The new firmware reports a while after the end of programming:
/// the version is awaited up to `settle`.
std::string MemoryVerdict(const Family& family, const std::string& installDir, const std::string& dumpDir,
                          std::chrono::milliseconds settle);

/// True when the simulator's state counts a fault that fired.
bool FaultFired(const std::string& state);

}  // namespace soak
