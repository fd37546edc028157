#pragma once
// How long one worker of `--all` may run before the parent stops it, so that
// a silent instrument cannot hold the fleet and its summary for ever.
//
// The limit is wide: a few minutes for search and identification, plus three
// times the download time the run would tell its user. Until a worker reports
// its estimate (when programming begins), the longest estimate there is
// stands in. Minutes are logical minutes: UPDATER_TIME_SCALE shortens them
// like every other wait.
#include <chrono>
#include <cstdint>
#include <string>

namespace console {

/// Search and identification before any programming.
inline constexpr int kWorkerSearchMinutes = 5;
/// Times the download estimate a worker may take.
inline constexpr int kWorkerEstimateFactor = 3;
/// A worker asked to stop for its limit gets this long to reach its safe
/// point and end; then it is killed with everything it started.
inline constexpr std::int64_t kWorkerStopGraceMs = 60000;

/// The longest download the user can be told of (a long-running kind, a long
/// first file and a newer second component above version 200).
std::uint32_t LongestDownloadMinutes();

/// The limit in minutes for a download estimated at `downloadMinutes`.
int WorkerLimitMinutes(std::uint32_t downloadMinutes);

/// Real time of `ms` logical milliseconds.
std::chrono::steady_clock::duration RealTime(std::int64_t ms);

/// "no end within 11 min": why a worker was stopped.
std::string LimitText(int minutes);

}  // namespace console
