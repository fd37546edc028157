#include "ui/console/fleet_screen.h"

#include <algorithm>
#include <cstdio>

#include "core/text_encoding.h"

namespace console {
namespace {

std::string JoinKnown(std::initializer_list<std::string> parts) {
  std::string line;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!line.empty()) line += "  ";
    line += part;
  }
  return line;
}

std::string PhaseText(const FleetPort& port) {
  if (port.outcome != PortOutcome::Running) return OutcomeName(port.outcome);
  std::string text = PhaseName(port.phase);
  if (port.phase == RunPhase::Program && port.percent >= 0) text += " " + port.PercentText();
  return text;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f s", seconds);
  return text;
}

// Cuts a UTF-8 line to at most `bytes` bytes, never inside a character.
void CutToWidth(std::string& line, std::size_t bytes) {
  line.resize(bytes);
  std::size_t keep = line.size();
  while (keep > 0 && (static_cast<unsigned char>(line[keep - 1]) & 0xC0) == 0x80) --keep;
  if (keep > 0 && static_cast<unsigned char>(line[keep - 1]) >= 0xC0) line.resize(keep - 1);
}

// Columns line up on a terminal by characters, not bytes: an umlaut is two
// bytes of UTF-8.
std::size_t ShownCharacters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

using Row = std::vector<std::string>;

// What the workers report (names, serials, failure texts) is shown as text:
// control characters are escaped before the columns are measured.
std::string Layout(std::vector<Row> rows, const std::vector<std::string>& notes) {
  for (Row& row : rows) {
    for (std::string& cell : row) cell = core::EscapeControls(cell);
  }
  std::vector<std::size_t> widths;
  for (const Row& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], ShownCharacters(row[i]));
  }
  std::string table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      line += rows[r][i];
      if (i + 1 < rows[r].size()) line += std::string(widths[i] - ShownCharacters(rows[r][i]) + 2, ' ');
    }
    table += line + "\n";
    if (r == 0 || notes[r - 1].empty()) continue;
    std::size_t start = 0;
    while (start < notes[r - 1].size()) {
      const std::size_t end = std::min(notes[r - 1].find('\n', start), notes[r - 1].size());
      table += "    " + core::EscapeControls(notes[r - 1].substr(start, end - start)) + "\n";
      start = end + 1;
    }
  }
  return table;
}

}  // namespace

std::string VersionChange(const FleetPort& port) {
  const auto known = [](const std::string& version) { return version.empty() ? std::string("?") : version; };
  if (port.outcome == PortOutcome::Updated) return known(port.versionBefore) + " -> " + known(port.versionNow);
  return port.versionBefore;
}

std::string StatusLine(const FleetPort& port, std::size_t width) {
  const std::string com = port.ComName(), device = core::EscapeControls(port.Device());
  const std::string instrument = core::EscapeControls(port.instrument), serial = core::EscapeControls(port.serial);
  const std::string phase = PhaseText(port);
  // What goes first when the terminal is narrow: the device (the COM name
  // stands for it), then the instrument, then the serial number; port, phase
  // and percent stay.
  const std::vector<std::string> candidates = {JoinKnown({com, device, instrument, serial, phase}),
                                               JoinKnown({com, instrument, serial, phase}),
                                               JoinKnown({com, serial, phase}), JoinKnown({com, phase})};
  for (const std::string& line : candidates) {
    if (width == 0 || ShownCharacters(line) <= width) return line;
  }
  return candidates.back();
}

std::string PrefixedLine(const FleetPort& port, std::string_view text) {
  return core::EscapeControls(port.ComName() + "  " + std::string(text));
}

std::string SummaryTable(const std::vector<FleetPort>& ports, FleetPort::Clock::time_point now) {
  std::vector<Row> rows{{"port", "device", "instrument", "serial", "version", "outcome", "time"}};
  std::vector<std::string> notes;
  for (const FleetPort& port : ports) {
    const bool skipped = port.outcome == PortOutcome::Skipped;
    rows.push_back({port.ComName(), port.Device(), port.instrument.empty() ? "-" : port.instrument,
                    port.serial.empty() ? "-" : port.serial, VersionChange(port).empty() ? "-" : VersionChange(port),
                    OutcomeText(port), skipped ? "-" : SecondsText(port.Seconds(now))});
    const bool wentWell = port.outcome == PortOutcome::Updated || port.outcome == PortOutcome::Current ||
                          port.outcome == PortOutcome::NotFound;
    notes.push_back(wentWell ? std::string() : port.FailureText());
  }
  return Layout(rows, notes);
}

void FleetScreen::EraseBlock() {
  if (blockLines_ == 0) return;
  out_ << "\033[" << blockLines_ << "A\r\033[J";
  blockLines_ = 0;
}

void FleetScreen::Redraw(const std::vector<FleetPort>& ports) {
  if (!terminal_) return;
  std::string block;
  if (blockLines_ > 0) block = "\033[" + std::to_string(blockLines_) + "A\r";
  // One column is left free: a line that fills the last one wraps on some terminals.
  const std::size_t width = columns_ > 1 ? columns_ - 1 : 0;
  for (const FleetPort& port : ports) {
    std::string line = StatusLine(port, width);
    if (width > 0 && line.size() > width) CutToWidth(line, width);
    block += "\033[K" + line + "\n";
  }
  out_ << block << std::flush;
  blockLines_ = ports.size();
}

void FleetScreen::Say(const FleetPort& port, std::string_view text, const std::vector<FleetPort>& ports) {
  if (!terminal_) {
    out_ << PrefixedLine(port, text) + "\n" << std::flush;
    return;
  }
  EraseBlock();
  out_ << PrefixedLine(port, text) << "\n";
  Redraw(ports);
}

// The table is where each outcome is shown: the status block, which would
// show them again right above it, goes.
void FleetScreen::Summary(const std::vector<FleetPort>& ports) {
  EraseBlock();
  out_ << "\n" << SummaryTable(ports, FleetPort::Clock::now()) << std::flush;
}

}  // namespace console
