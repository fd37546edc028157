#include "ui/console/history_commands.h"

#include <string>

#include "core/text_encoding.h"
#include "history/history_file.h"
#include "history/history_reading.h"
#include "history/history_report.h"

namespace console {
namespace {

using history::HistoryReading;

// The reasons may quote the file's own text, and the path comes from the
// environment.
void PrintBreaks(const std::string& path, const HistoryReading& reading, std::ostream& to) {
  for (const history::ChainVerdict& verdict : reading.breaks)
    to << path << ": line " << verdict.line << ": " << core::EscapeControls(verdict.reason) << "\n";
}

void PrintNoHistory(const std::string& path, std::ostream& out) {
  out << "No update history yet: " << path << " holds no record\n";
}

}  // namespace

int PrintHistory(bool csv, std::ostream& out, std::ostream& err) {
  const std::string path = core::EscapeControls(history::DefaultHistoryPath());
  const HistoryReading reading = history::ReadHistory(history::DefaultHistoryPath());
  if (reading.state == HistoryReading::State::Unreadable) {
    err << "instrument-updater: " << core::EscapeControls(reading.error) << "\n";
    return kHistoryUnreadable;
  }
  if (csv) {
    out << history::FormatCsv(reading.records);
  } else if (reading.records.empty() && reading.breaks.empty()) {
    PrintNoHistory(path, out);
  } else {
    out << history::FormatTable(reading.records, reading.recordLines);
  }
  if (reading.breaks.empty()) return 0;
  PrintBreaks(path, reading, err);
  err << path << ": the chain is broken at line" << (reading.breaks.size() > 1 ? "s " : " ")
      << history::BreakLinesText(reading.breaks)
      << ": a record was changed, removed or inserted, or a run ended while writing one\n";
  return kHistoryBroken;
}

int VerifyHistory(std::ostream& out, std::ostream& err) {
  const std::string path = core::EscapeControls(history::DefaultHistoryPath());
  const HistoryReading reading = history::ReadHistory(history::DefaultHistoryPath());
  switch (reading.state) {
    case HistoryReading::State::Unreadable:
      err << "instrument-updater: " << core::EscapeControls(reading.error) << "\n";
      return kHistoryUnreadable;
    case HistoryReading::State::NoHistory:
      PrintNoHistory(path, out);
      return kNoHistoryYet;
    case HistoryReading::State::Read: break;
  }
  if (!reading.breaks.empty()) {
    PrintBreaks(path, reading, out);
    return kHistoryBroken;
  }
  out << path << ": " << reading.records.size() << " records, the chain is whole\n";
  return 0;
}

}  // namespace console
