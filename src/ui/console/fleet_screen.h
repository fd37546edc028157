#pragma once
// FleetScreen: what the user sees of an `--all` run.
//
// On a terminal, one status line per port, redrawn in place (the cursor goes
// back up over the block and each line is rewritten). Piped or logged, whole
// lines with the COM name in front, one write each, so two workers' text never
// share a line. At the end a summary table, a row per port; a row that did
// not end well carries its failure text under it.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "ui/console/fleet_port.h"

namespace console {

/// "COM3  /dev/ttyUSB0  pH 3310  12345678  program 42%" (what is known so far),
/// in at most `width` characters when it can be (0: no limit): the device
/// is left out first, then the instrument, then the serial number.
std::string StatusLine(const FleetPort& port, std::size_t width = 0);
/// "1.10 -> 1.20" for an update ("?" for a version the run did not learn),
/// else the version found.
std::string VersionChange(const FleetPort& port);
/// "COM3  text".
std::string PrefixedLine(const FleetPort& port, std::string_view text);
/// The summary: a header, a row per port, failure texts indented under their row.
std::string SummaryTable(const std::vector<FleetPort>& ports, FleetPort::Clock::time_point now);

class FleetScreen {
 public:
  /// `columns`: the terminal's width; status lines are cut to it, since a
  /// line that wraps would throw the redraw off. 0 when unknown.
  FleetScreen(std::ostream& out, bool terminal, std::size_t columns = 0)
      : out_(out), terminal_(terminal), columns_(columns) {}

  bool Terminal() const { return terminal_; }
  /// On a terminal, redraws the status block; piped, nothing.
  void Redraw(const std::vector<FleetPort>& ports);
  /// A line about one port: piped, prefixed by its COM name; on a terminal,
  /// printed above the status block.
  void Say(const FleetPort& port, std::string_view text, const std::vector<FleetPort>& ports);
  /// A line about the whole run.
  void Note(std::string_view text) { out_ << std::string(text) + "\n" << std::flush; }
  /// The summary table, under the status block.
  void Summary(const std::vector<FleetPort>& ports);

 private:
  void EraseBlock();

  std::ostream& out_;
  bool terminal_;
  std::size_t columns_;
  std::size_t blockLines_ = 0;  ///< status lines drawn, on a terminal
};

}  // namespace console
