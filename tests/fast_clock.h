#pragma once

#include <cstdlib>

// Runs the program's clock twenty times faster in the tests that include this:
// the pauses and time-outs of a run stay in proportion, the tests finish sooner.
inline const bool kFastClock = ::setenv("UPDATER_TIME_SCALE", "20", 1) == 0;
