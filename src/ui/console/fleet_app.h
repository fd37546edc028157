#pragma once
// `--all`: every instrument found on the listed ports (default: every port
// the system has) is updated at the same time, one worker process per port
// (see fleet_worker.h). This process never opens a port: it starts the
// workers, reads their progress channels and standard error, shows what they
// do, passes a signal on to them once (each stops at its safe point, as a
// single run does) and sums up.
//
// An installation that cannot be read stops it before any worker starts
// (exit code 4, the message shown once). Each worker's outcome is the one it
// reports on its progress channel, which is its update history record's; a
// worker past its limit (fleet_limit.h) is stopped like Ctrl+C. A reader of
// the output that goes away ends nothing: writing stops, supervision goes on.
//
// Exit code, first that applies: 128 + the signal when interrupted; 1 when
// any instrument failed or was stopped; 3 when none was found; 2 when any found instrument
// was left by decision (newer software, wrong instrument); 0 when every found
// instrument was updated or already had the offered version. A fleet updates
// outdated instruments and leaves current ones alone (with --yes as with
// --no; `--force` writes them again), so it also ends with 0 when that is
// all it found.
#include <ostream>
#include <vector>

#include "ui/console/console_options.h"
#include "ui/console/fleet_port.h"
#include "updater/update_form.h"

namespace console {

/// The fleet's exit code from its ports' outcomes (and the signal that
/// interrupted it, 0 when none did).
int FleetExitCode(const std::vector<FleetPort>& ports, int signal);

/// Runs an `--all` session; `installation` as ApplyInstallationOptions left
/// it (its working folder is handed to the workers when --dir was given).
int RunFleet(const ConsoleOptions& options, const updater::Installation& installation, std::ostream& out,
             bool outIsTerminal);

}  // namespace console
