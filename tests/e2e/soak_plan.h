#pragma once
// What the soak runs: the families with a sample installation the simulator
// can stand in for, the fault targets each of them meets in an update, and
// the random draw of one fault per run from a seed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace soak {

/// A fault target a family's update meets, the kinds of fault that mean
/// something there, and how many times an update meets it at the least (so
/// that an occurrence up to that number lands inside the run).
struct Target {
  const char* name;
  int occurrences;
  std::vector<const char*> kinds;
  bool command = false;  ///< a text command of the running firmware, not the programming itself
};

struct Family {
  const char* name;
  const char* preset;  ///< the simulator's preset and the sample installation's folder
  const char* image;   ///< the firmware file, or a comma-separated list (WinCE copies whole files)
  const char* format;  ///< how srec_cat reads the file; null for a file kept as it is
  const char* versionField;  ///< the state.json field that reports the new version
  const char* version;
  /// What "hold the PRG key while switching it on" comes to: where the update
  /// talks to the running firmware, the key would keep that from starting,
  /// so the user switches off and on without it.
  const char* keyHeldAction;
  std::vector<Target> targets;
};

const std::vector<Family>& Families();
const Family* FindFamily(const std::string& name);

/// One run of the soak: a family and one fault rule for its simulator.
struct Draw {
  const Family* family;
  std::string fault;  ///< KIND:TARGET@N with an optional "+"
};

/// `runs` draws from `seed`, the families taken in turn so that each gets
/// its share, two in three faults in the programming itself and one in a
/// text command; the same seed always gives the same draws.
std::vector<Draw> DrawRuns(std::uint64_t seed, int runs);

}  // namespace soak
